#include "core/receipts/ReceiptLines.h"

#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"

// The order must follow LineColumn, since CheckLinesForStorage looks a title up by its column
// number.
QStringList LineColumnTitles()
{
    return {QStringLiteral("序号"),     QStringLiteral("收费编号"), QStringLiteral("收费名称"),
            QStringLiteral("单位"),     QStringLiteral("数量"),     QStringLiteral("原价"),
            QStringLiteral("折扣"),     QStringLiteral("折后价"),   QStringLiteral("应收小计"),
            QStringLiteral("实收小计"), QStringLiteral("明细备注")};
}

bool ReadLineAmount(const QString& text, Decimal* value)
{
    if (!ReadNumber(text, value)) return false;
    *value = value->rounded(2);
    return true;
}

LineTotals SumLines(const LineGrid& lines)
{
    LineTotals t;
    // Each amount is rounded before it is added, so the sum matches the amounts as shown; a cell
    // that does not read adds nothing.
    for (const ReceiptLine& line : lines) {
        Decimal v;
        if (ReadLineAmount(line[ColSubTotal], &v)) t.total = t.total + v;
        if (ReadLineAmount(line[ColActualSubTotal], &v)) t.actual = t.actual + v;
    }
    return t;
}

// The discount is in tenths. Price 200, discount 8.5 and quantity 3 give a discounted price of
// 170, then subtotals 600.00 and 510.00. With fromDiscountPrice the typed discounted price is kept
// and the discount cell is not adjusted to it. A line number outside the grid just returns the
// sums.
LineTotals RecalculateLine(LineGrid& lines, int line, bool fromDiscountPrice)
{
    if (line >= 0 && line < lines.size()) {
        ReceiptLine& l = lines[line];
        Decimal num, price, discount, dp;
        const bool priced = ReadNumber(l[ColNum], &num) && ReadNumber(l[ColPrice], &price);
        // No discount typed means none given: the line counts at once.
        if (priced && l[ColDiscount].trimmed().isEmpty()) l[ColDiscount] = QStringLiteral("10");
        if (priced && ReadNumber(l[ColDiscount], &discount)) {
            bool haveDp = true;
            if (fromDiscountPrice) {
                haveDp = ReadNumber(l[ColDiscountPrice], &dp);
            } else if (const auto computed = price.timesOver(discount, 10)) {
                dp = *computed;
                l[ColDiscountPrice] = dp.toShortest();
            } else {
                haveDp = false;
            }
            // Each subtotal rounded once, half up at the fen, from the exact product.
            const auto due = price.timesOver(num, 1, 2);
            const auto actual = haveDp ? dp.timesOver(num, 1, 2) : std::nullopt;
            // Both subtotals are written or neither, so a result that cannot be computed leaves
            // the former pair in place.
            if (due && actual) {
                l[ColSubTotal] = FixedText(*due);
                l[ColActualSubTotal] = FixedText(*actual);
            }
        }
    }
    return SumLines(lines);
}

// Tests for empty text, not for a number: a cell of blanks makes the line count too.
bool IsCountedLine(const ReceiptLine& line)
{
    return !line[ColSubTotal].isEmpty() && !line[ColActualSubTotal].isEmpty();
}

// For "123.45", place 1 is "5", place 5 is "1", place 6 is the money symbol and place 7 is empty.
QString DigitAtPlace(const QString& amount, int place)
{
    QString s = amount;
    const qsizetype dot = s.indexOf(u'.');
    if (dot >= 0) s.remove(dot, 1);
    const qsizetype len = s.size();
    if (place >= 1 && len >= place) return s.mid(len - place, 1);
    if (len + 1 == place) return AppState::Setting.MoneySymbols;
    return {};
}

// Place 1 is the ninth decimal, so the fen sits at place 8, hence the + 7. "510.000000000" puts 0,
// 1 and 5 in columns 3 to 5 and the money symbol in column 6. Column 0 is cleared and otherwise
// unused.
void SplitAmount(const QString& nineDecimal, QString digits[13])
{
    digits[0].clear();
    for (int suffix = 1; suffix <= 12; ++suffix)
        digits[suffix] = DigitAtPlace(nineDecimal, suffix + 7);
}

namespace {
// An empty cell stands for nothing typed (stored as zero); other text must be a number.
bool numberOrEmpty(const QString& text, Decimal* value)
{
    *value = Decimal();
    return text.trimmed().isEmpty() || ReadNumber(text, value);
}
} // namespace

// Stops at the first bad cell. Lines without a subtotal in column 8 are passed over, as neither
// their amounts nor their quantity are used.
QString CheckLinesForStorage(const LineGrid& lines)
{
    const QStringList titles = LineColumnTitles();
    for (int i = 0; i < lines.size(); ++i) {
        const ReceiptLine& l = lines.at(i);
        QList<int> columns;
        if (IsCountedLine(l))
            // The discount too: one that is no number cannot be stored on every store.
            columns = {ColNum, ColPrice, ColDiscount, ColDiscountPrice, ColSubTotal, ColActualSubTotal};
        else if (!l[ColSubTotal].isEmpty())
            columns = {ColNum}; // still adds to the total quantity
        for (int c : columns) {
            Decimal v;
            if (!numberOrEmpty(l[c], &v))
                return QStringLiteral("第 %1 行的“%2”不是有效的数字：%3")
                    .arg(i + 1)
                    .arg(titles.at(c), l[c].trimmed());
        }
    }
    return {};
}

StoredTotals ComputeStoredTotals(const LineGrid& lines, const QString& totalText, const QString& actualText)
{
    StoredTotals t;
    Decimal total, actual, num;
    ReadNumber(totalText, &total);
    ReadNumber(actualText, &actual);
    for (const ReceiptLine& l : lines) {
        Decimal v;
        // Looser than IsCountedLine: a subtotal in column 8 alone is enough for the quantity to be
        // added.
        if (!l[ColSubTotal].isEmpty() && numberOrEmpty(l[ColNum], &v)) num = num + v;
    }
    t.Total = NineDecimalText(total);
    t.TotalBig = AmountInWords(total);
    t.Actual = NineDecimalText(actual);
    t.ActualBig = AmountInWords(actual);
    t.TotalNum = num.toShortest();
    t.TotalNumBig = QuantityInWords(num);
    return t;
}

// Quantity and discount are stored as typed, empty cells among the amounts as zero. The product
// gets its prices through FixedText, the detail record through NineDecimalText, which SplitAmount
// relies on for its places; the subtotals must therefore be set before they are split.
void FillStoredLine(const ReceiptLine& line, int index, TReceiptDetail* detail, TProduct* product)
{
    Decimal price, dp, sub, actual;
    numberOrEmpty(line[ColPrice], &price);
    numberOrEmpty(line[ColDiscountPrice], &dp);
    // Line amounts at the fen, so that the digit boxes, the totals and the words agree.
    if (numberOrEmpty(line[ColSubTotal], &sub)) sub = sub.rounded(2);
    if (numberOrEmpty(line[ColActualSubTotal], &actual)) actual = actual.rounded(2);
    product->Code = line[ColCode].trimmed();
    product->Name = line[ColName].trimmed();
    product->ProUnit = line[ColUnit].trimmed();
    product->Price = FixedText(price);
    product->Discount = line[ColDiscount];
    product->DiscountPrice = FixedText(dp);
    product->Remark = line[ColRemark].trimmed(); // a registered fee item keeps the line's remark
    detail->index = index;
    detail->Num = line[ColNum];
    detail->Price = NineDecimalText(price);
    detail->DiscountPrice = NineDecimalText(dp);
    detail->SubTotal = NineDecimalText(sub);
    detail->ActualSubTotal = NineDecimalText(actual);
    detail->Remark = line[ColRemark].trimmed();
    SplitAmount(detail->SubTotal, detail->SubTotalDigits);
    SplitAmount(detail->ActualSubTotal, detail->ActualSubTotalDigits);
}

LineTotals FillLineFromPicker(LineGrid& lines, int line, const QStringList& pickerRow, TProduct* product)
{
    // A short picker row changes neither the line nor the product.
    if (line < 0 || line >= lines.size() || pickerRow.size() < 8) return SumLines(lines);
    Decimal price, dp;
    ReadNumber(pickerRow.at(4), &price);
    ReadNumber(pickerRow.at(6), &dp);
    product->Code = pickerRow.at(1);
    product->Name = pickerRow.at(2);
    product->ProUnit = pickerRow.at(3);
    product->Price = FixedText(price);
    product->Discount = pickerRow.at(5);
    product->DiscountPrice = FixedText(dp);
    product->Remark = pickerRow.at(7);
    ReceiptLine& l = lines[line];
    l[ColCode] = product->Code;
    l[ColName] = product->Name;
    l[ColUnit] = product->ProUnit;
    // With quantity 1 the subtotals can start as the two prices. RecalculateLine then derives the
    // discounted price again from price and discount when both are numbers, while product keeps
    // the picker's figure.
    l[ColNum] = QStringLiteral("1");
    l[ColPrice] = product->Price;
    l[ColDiscount] = product->Discount;
    l[ColDiscountPrice] = product->DiscountPrice;
    l[ColSubTotal] = product->Price;
    l[ColActualSubTotal] = product->DiscountPrice;
    l[ColRemark] = product->Remark;
    return RecalculateLine(lines, line, false);
}
