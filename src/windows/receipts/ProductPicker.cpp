#include "windows/receipts/ProductPicker.h"

#include "core/base/Decimal.h"
#include "core/masterdata/BaseHelper.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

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

namespace {
constexpr int kPriceColumn = 4;
constexpr int kDiscountPriceColumn = 6;
constexpr int kValueRole = Qt::UserRole; // the helper's text, which a pick passes on
} // namespace

void TProductPicker::setDecimalDigits(int digits)
{
    // Settings outside the range go to the nearest end: 12 becomes 9, -1 becomes 0.
    m_digits = std::clamp(digits, 0, 9);
    for (int r = 0; r < rowCount(); ++r)
        for (int c : {kPriceColumn, kDiscountPriceColumn})
            if (QTableWidgetItem* i = item(r, c)) i->setText(shownText(c, i->data(kValueRole).toString()));
}

QString TProductPicker::shownText(int column, const QString& value) const
{
    Decimal number;
    // A price that does not read as a number is shown as it stands.
    if ((column == kPriceColumn || column == kDiscountPriceColumn) && ReadNumber(value, &number))
        return number.toFixed(m_digits);
    return value;
}

void TProductPicker::Bind(const QString& text)
{
    const QList<QStringList> rows = SgProductRows(text);
    setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& values = rows.at(r);
        for (int c = 0; c < values.size() && c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem(shownText(c, values.at(c)));
            item->setData(kValueRole, values.at(c));
            const bool money = c == kPriceColumn || c == kDiscountPriceColumn;
            item->setTextAlignment((money ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
            setItem(r, c, item);
        }
    }
    // The first item is highlighted: Enter takes it, the arrow keys move on.
    if (rowCount() > 0) selectRow(0);
    resize(width(), rowsHeight());
}

int TProductPicker::rowsHeight() const
{
    // Ten rows, whatever the number of items.
    return 2 * frameWidth() + horizontalHeader()->height() + 10 * verticalHeader()->defaultSectionSize();
}

int TProductPicker::fullWidth() const
{
    // The scroll bar's width is counted even while it is hidden, so it covers no column once it
    // appears.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < columnCount(); ++c)
        width += columnWidth(c);
    return width;
}

QStringList TProductPicker::rowValues(int row) const
{
    QStringList values;
    // A cell without an item gives an empty text, which keeps each value at its column's position.
    for (int c = 0; c < columnCount(); ++c)
        values << (item(row, c) ? item(row, c)->data(kValueRole).toString() : QString());
    return values;
}
