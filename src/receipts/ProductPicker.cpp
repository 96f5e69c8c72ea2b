#include "receipts/ProductPicker.h"

#include "data/ADOHelper.h"
#include "receipts/ReceiptLines.h"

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
    const QString pattern = text.trimmed();
    QString sql = QStringLiteral("select * from tb_Product");
    SqlParams params;
    if (!pattern.isEmpty()) {
        sql += QStringLiteral(" where Code like ? or Name like ?");
        params << u'%' + pattern + u'%' << u'%' + pattern + u'%';
    }
    sql += QStringLiteral(" order by id desc");
    Query q;
    const bool read = GetQuery(q, sql, params);
    const int rows = read ? q.recordCount() : 0;
    setRowCount(rows);
    const auto fixed = [&q](int row, const char* field) {
        double value = 0;
        return ReadNumber(q.asString(row, QString::fromLatin1(field)), &value) ? FixedText(value) : QString();
    };
    for (int r = 0; r < rows; ++r) {
        const QStringList values{QString::number(r + 1),
                                 q.asString(r, QStringLiteral("Code")),
                                 q.asString(r, QStringLiteral("Name")),
                                 q.asString(r, QStringLiteral("ProUnit")),
                                 fixed(r, "Price"),
                                 q.asString(r, QStringLiteral("Discount")),
                                 fixed(r, "DiscountPrice"),
                                 q.asString(r, QStringLiteral("Remark"))};
        for (int c = 0; c < values.size(); ++c) {
            auto* item = new QTableWidgetItem(values.at(c));
            item->setTextAlignment((c == 6 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
            setItem(r, c, item);
        }
    }
    resize(width(), horizontalHeader()->height() + 10 * verticalHeader()->defaultSectionSize());
}

QStringList TProductPicker::rowValues(int row) const
{
    QStringList values;
    for (int c = 0; c < columnCount(); ++c)
        values << (item(row, c) ? item(row, c)->text() : QString());
    return values;
}
