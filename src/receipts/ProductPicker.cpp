/*
 * Shows fee items in a read-only table of eight columns and hands a row back as plain texts.
 * Bind() refills it from SgProductRows, whose values must come in the order of the header
 * captions, and rowValues() returns them in that same order.
 */
#include "receipts/ProductPicker.h"

#include "masterdata/BaseHelper.h"

#include <QHeaderView>

TProductPicker::TProductPicker(QWidget* parent) : QTableWidget(0, 8, parent)
{
    setObjectName(QStringLiteral("sgProduct"));
    setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费编号"), QStringLiteral("收费名称"),
                               QStringLiteral("单位"), QStringLiteral("原价"), QStringLiteral("折扣"),
                               QStringLiteral("折后价"), QStringLiteral("明细备注")});
    setColumnWidth(0, 50);
    setColumnWidth(1, 120);
    setColumnWidth(2, 200);
    for (int c = 3; c < 8; ++c)
        setColumnWidth(c, 120);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip(QStringLiteral("按ESC: 关闭"));
}

void TProductPicker::Bind(const QString& text)
{
    const QList<QStringList> rows = SgProductRows(text);
    setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& values = rows.at(r);
        // The second bound ignores values beyond the eight columns.
        for (int c = 0; c < values.size() && c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem(values.at(c));
            // Column 6, the discounted price, is set flush right; the others are centred.
            item->setTextAlignment((c == 6 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // Bind() calls do not pile up items.
            setItem(r, c, item);
        }
    }
    // Ten rows high, whatever the number of items.
    resize(width(), horizontalHeader()->height() + 10 * verticalHeader()->defaultSectionSize());
}

QStringList TProductPicker::rowValues(int row) const
{
    QStringList values;
    for (int c = 0; c < columnCount(); ++c)
        values << (item(row, c) ? item(row, c)->text() : QString());
    return values;
}
