// Line arithmetic, totals, the split columns and the checks before storing.

#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptLines.h"

#include <gtest/gtest.h>

namespace {

// Builds a line from column and text pairs, so a test names just the cells it needs. Texts are
// read as UTF-8, which the Chinese cells below rely on.
ReceiptLine line(std::initializer_list<std::pair<int, const char*>> cells)
{
    ReceiptLine l;
    for (const auto& [col, text] : cells)
        l[col] = QString::fromUtf8(text);
    return l;
}

// RecalculateLine rewrites one line and returns the sums over the whole grid. Its last argument
// picks the source of the discounted price: false derives it from price and discount, true takes
// the cell as typed.
TEST(ReceiptLines, RecalculateFromDiscountOrFromTypedDiscountedPrice)
{
    // The discount counts tenths of the price, so 8.5 means 85 percent: 120 × 0.85 = 102 each, 3 ×
    // 120 = 360.00 due and 3 × 102 = 306.00 actual. The second line has only subtotals, which
    // enter the sums unchanged: 360.00 + 10.00 and 306.00 + 9.50.
    LineGrid g{line({{ColNum, "3"}, {ColPrice, "120"}, {ColDiscount, "8.5"}}),
               line({{ColSubTotal, "10.00"}, {ColActualSubTotal, "9.50"}})};
    LineTotals t = RecalculateLine(g, 0, false);
    EXPECT_EQ(g[0][ColDiscountPrice], QStringLiteral("102"));
    EXPECT_EQ(g[0][ColSubTotal], QStringLiteral("360.00"));
    EXPECT_EQ(g[0][ColActualSubTotal], QStringLiteral("306.00"));
    EXPECT_EQ(FixedText(t.total), QStringLiteral("370.00"));
    EXPECT_EQ(FixedText(t.actual), QStringLiteral("315.50"));

    // A typed discounted price stays and the discount is not matched to it.
    g[0][ColDiscountPrice] = QStringLiteral(" 99.9 ");
    // 3 × 99.9 = 299.70: the blanks around the typed price do not stop the calculation, and the
    // cell keeps them.
    t = RecalculateLine(g, 0, true);
    EXPECT_EQ(g[0][ColActualSubTotal], QStringLiteral("299.70"));
    EXPECT_EQ(g[0][ColDiscount], QStringLiteral("8.5"));
    EXPECT_EQ(g[0][ColDiscountPrice], QStringLiteral(" 99.9 "));

    // Shortest text of an inexact product.
    LineGrid h{line({{ColNum, "1"}, {ColPrice, "33.33"}, {ColDiscount, "9"}})};
    RecalculateLine(h, 0, false);
    EXPECT_EQ(h[0][ColDiscountPrice], QStringLiteral("29.997"));
}

TEST(ReceiptLines, IncompleteLinesKeepTheirSubtotalsButTotalsAreResummed)
{
    // Three ways a line can fall short: no price, a discount that is a word, and a due subtotal
    // that is not a number. The first two must leave the existing cells alone, or amounts entered
    // without a full calculation would be lost.
    LineGrid g{line({{ColNum, "2"}, {ColSubTotal, "50.00"}, {ColActualSubTotal, "40.00"}}),
               line({{ColNum, "1"},
                     {ColPrice, "80"},
                     {ColDiscount, "打折"},
                     {ColDiscountPrice, "80.00"},
                     {ColSubTotal, "80.00"},
                     {ColActualSubTotal, "80.00"}}),
               line({{ColSubTotal, "abc"}, {ColActualSubTotal, "1.00"}})};
    LineTotals t = RecalculateLine(g, 0, false); // no price: nothing recomputed
    EXPECT_EQ(g[0][ColSubTotal], QStringLiteral("50.00"));
    t = RecalculateLine(g, 1, false); // discount not a number: nothing recomputed
    EXPECT_EQ(g[1][ColDiscountPrice], QStringLiteral("80.00"));
    EXPECT_EQ(FixedText(t.total), QStringLiteral("130.00")); // "abc" is skipped
    // 40.00 + 80.00 + 1.00: each column is summed on its own, so the third line still counts here
    // although its due subtotal was skipped.
    EXPECT_EQ(FixedText(t.actual), QStringLiteral("121.00"));
    // Clearing every line leaves both totals at 0.00.
    for (ReceiptLine& l : g)
        for (int c = 1; c < LineColumnCount; ++c)
            l[c].clear();
    t = RecalculateLine(g, 0, false);
    EXPECT_EQ(FixedText(t.total), QStringLiteral("0.00"));
    EXPECT_EQ(FixedText(t.actual), QStringLiteral("0.00"));
}

TEST(ReceiptLines, PickingAFeeItemFillsAndRecalculatesTheLine)
{
    LineGrid g(2);
    TProduct p;
    // The discounted price copied from the picker does not last when price and discount are
    // numbers: 1500.00 × 0.9 = 1350 replaces 1400.00. The quantity is set to 1.
    FillLineFromPicker(g, 1,
                       {QStringLiteral("1"), QStringLiteral("A01"), QStringLiteral("学费"),
                        QStringLiteral("学期"), QStringLiteral("1500.00"), QStringLiteral("9"),
                        QStringLiteral("1400.00"), QStringLiteral("秋季")},
                       &p);
    EXPECT_EQ(g[1][ColNum], QStringLiteral("1"));
    EXPECT_EQ(g[1][ColDiscountPrice], QStringLiteral("1350")); // recomputed from price and discount
    EXPECT_EQ(g[1][ColActualSubTotal], QStringLiteral("1350.00"));
    EXPECT_EQ(g[1][ColRemark], QStringLiteral("秋季"));
    EXPECT_EQ(p.Price, QStringLiteral("1500.00"));

    // A discount that is no number: price and discounted price stay as copied, unmultiplied.
    FillLineFromPicker(g, 0,
                       {QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("书费"),
                        QStringLiteral("本"), QStringLiteral("30"), QStringLiteral("无"),
                        QStringLiteral("28"), QString()},
                       &p);
    // The first picker field is "2" here, yet the subtotal is one times 30, so that field is not
    // the quantity.
    EXPECT_EQ(g[0][ColSubTotal], QStringLiteral("30.00"));
    EXPECT_EQ(g[0][ColActualSubTotal], QStringLiteral("28.00"));
}

TEST(ReceiptLines, SplitColumnsByPlace)
{
    AppState::Setting.MoneySymbols = QStringLiteral("¥");
    // Slot 0 is a filler that keeps index and place equal. The symbol goes just above the highest
    // digit: 1234.5 fills places 1 to 6 and puts ¥ in 7. A minus takes a place of its own below
    // the symbol. Ten integer digits use up the twelve places, so no symbol appears, and an
    // eleventh is dropped.
    const struct
    {
        const char* amount;
        const char* digits[13]; // [1] fen … [12] 10^9
    } cases[] = {
        {"1234.5", {"", "0", "5", "4", "3", "2", "1", "¥", "", "", "", "", ""}},
        {"0.5", {"", "0", "5", "0", "¥", "", "", "", "", "", "", "", ""}},
        {"-12.5", {"", "0", "5", "2", "1", "-", "¥", "", "", "", "", "", ""}},
        {"9876543210.12", {"", "2", "1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"12345678901.0",
         {"", "0", "0", "1", "0", "9", "8", "7", "6", "5", "4", "3", "2"}}, // highest digit lost
    };
    for (const auto& c : cases) {
        QString digits[13];
        SplitAmount(NineDecimalText(Decimal::parse(QString::fromLatin1(c.amount)).value()), digits);
        for (int i = 1; i <= 12; ++i)
            EXPECT_EQ(digits[i], QString::fromUtf8(c.digits[i])) << c.amount << " place " << i;
    }
    // Four integer digits and nine decimals make 13 digits, so place 14 is the first one above
    // them and gets the symbol.
    EXPECT_EQ(DigitAtPlace(QStringLiteral("1234.500000000"), 14), QStringLiteral("¥"));
    AppState::Setting.MoneySymbols = QStringLiteral("$");
    EXPECT_EQ(DigitAtPlace(QStringLiteral("1234.500000000"), 14), QStringLiteral("$"));
}

TEST(ReceiptLines, StoredTotalsAndLineForms)
{
    // A due subtotal is enough for a line's quantity to enter TotalNum, so 2.5 + 1 = 3.5 and the 4
    // of the third line stays out. IsCountedLine asks for more: the second line, with no actual
    // subtotal, is not counted.
    LineGrid g{line({{ColNum, "2.5"}, {ColSubTotal, "250.00"}, {ColActualSubTotal, "200.00"}}),
               line({{ColNum, "1"}, {ColSubTotal, "50.05"}}), // quantity counts, line does not
               line({{ColNum, "4"}})};
    const StoredTotals t = ComputeStoredTotals(g, QStringLiteral("300.05"), QStringLiteral("200.00"));
    EXPECT_EQ(t.Total, QStringLiteral("300.050000000"));
    EXPECT_EQ(t.TotalBig, QStringLiteral("叁佰元零伍分"));
    EXPECT_EQ(t.Actual, QStringLiteral("200.000000000"));
    EXPECT_EQ(t.ActualBig, QStringLiteral("贰佰元整"));
    EXPECT_EQ(t.TotalNum, QStringLiteral("3.5"));
    // The words of a quantity cover its whole part: 3.5 gives the word for three.
    EXPECT_EQ(t.TotalNumBig, QStringLiteral("叁"));
    EXPECT_TRUE(IsCountedLine(g[0]));
    EXPECT_FALSE(IsCountedLine(g[1]));

    TReceiptDetail d;
    TProduct p;
    // Each kind of cell is stored in its own form: code, name and remark lose their outer blanks,
    // prices get two decimals and subtotals nine, while quantity and discount keep their text.
    FillStoredLine(line({{ColCode, " A1 "},
                         {ColName, "学费 "},
                         {ColNum, "2.50"},
                         {ColPrice, "100"},
                         {ColDiscount, "8.8"},
                         {ColDiscountPrice, "88"},
                         {ColSubTotal, "250.00"},
                         {ColActualSubTotal, "220.00"},
                         {ColRemark, " 备注 "}}),
                   3, &d, &p);
    EXPECT_EQ(d.index, 3);
    EXPECT_EQ(p.Code, QStringLiteral("A1"));
    EXPECT_EQ(p.Name, QStringLiteral("学费"));
    EXPECT_EQ(d.Num, QStringLiteral("2.50")); // as typed
    EXPECT_EQ(p.Price, QStringLiteral("100.00"));
    EXPECT_EQ(p.Discount, QStringLiteral("8.8"));
    EXPECT_EQ(p.DiscountPrice, QStringLiteral("88.00"));
    EXPECT_EQ(d.SubTotal, QStringLiteral("250.000000000"));
    EXPECT_EQ(d.ActualSubTotal, QStringLiteral("220.000000000"));
    EXPECT_EQ(d.Remark, QStringLiteral("备注"));
}

TEST(ReceiptLines, LinesThatCannotBeStoredAreRefusedByLineAndColumn)
{
    LineGrid g{
        line({{ColNum, "1"}, {ColPrice, "10"}, {ColSubTotal, "10.00"}, {ColActualSubTotal, "10.00"}}),
        line({{ColSubTotal, "5.00"}, {ColActualSubTotal, "5.00"}}), // only subtotals: stored
        line({{ColNum, "x2"}, {ColPrice, "10"}, {ColSubTotal, "10.00"}, {ColActualSubTotal, "10.00"}})};
    EXPECT_EQ(CheckLinesForStorage(g), QStringLiteral("第 3 行的“数量”不是有效的数字：x2"));
    g[2][ColNum] = QStringLiteral("2");
    g[2][ColDiscountPrice] = QStringLiteral("九折");
    EXPECT_EQ(CheckLinesForStorage(g), QStringLiteral("第 3 行的“折后价”不是有效的数字：九折"));
    g[2][ColDiscountPrice] = QStringLiteral("9");
    // An empty result means the lines can be stored. The check asks whether the cells are numbers,
    // not whether they agree: 2 × 9 is not the 10.00 that still stands as the subtotal.
    EXPECT_EQ(CheckLinesForStorage(g), QString());
    // A line that is not counted is not checked, except its quantity when it has a due subtotal.
    g << line({{ColPrice, "abc"}});
    EXPECT_EQ(CheckLinesForStorage(g), QString());
    // This line has no actual subtotal and is not counted, but its quantity would still be added
    // to TotalNum, so it has to be a number.
    g << line({{ColNum, "many"}, {ColSubTotal, "1.00"}});
    EXPECT_EQ(CheckLinesForStorage(g), QStringLiteral("第 5 行的“数量”不是有效的数字：many"));
}

// Line amounts from the exact product, rounded half up at the fen; totals as the
// exact sum of the rounded line amounts, so digits, boxes and words agree.
TEST(ReceiptLines, MoneyIsExactAndRoundedHalfUp)
{
    // Due is num × price and actual is num × price × discount / 10, each rounded once from the
    // exact product. For 13.50 at 8.5 the discounted price stays 11.475 and the actual amount
    // becomes 11.48.
    const struct
    {
        const char *num, *price, *discount;
        const char *discountPrice, *due, *actual;
    } cases[] = {
        {"1", "13.50", "8.5", "11.475", "13.50", "11.48"}, // binary doubles gave 11.47
        {"1", "12.50", "8.5", "10.625", "12.50", "10.63"},
        {"3", "0.10", "10", "0.1", "0.30", "0.30"},
        {"1", "0.05", "9", "0.045", "0.05", "0.05"},
        {"3", "3.335", "10", "3.335", "10.01", "10.01"}, // 10.005 exactly
        {"1", "8388608.03", "10", "8388608.03", "8388608.03", "8388608.03"},
        {"1", "9999999999999.99", "10", "9999999999999.99", "9999999999999.99", "9999999999999.99"},
        {"-1", "2.345", "10", "2.345", "-2.35", "-2.35"}, // half away from zero
    };
    for (const auto& c : cases) {
        LineGrid g{line({{ColNum, c.num}, {ColPrice, c.price}, {ColDiscount, c.discount}})};
        RecalculateLine(g, 0, false);
        EXPECT_EQ(g[0][ColDiscountPrice], QString::fromLatin1(c.discountPrice)) << c.price;
        EXPECT_EQ(g[0][ColSubTotal], QString::fromLatin1(c.due)) << c.price;
        EXPECT_EQ(g[0][ColActualSubTotal], QString::fromLatin1(c.actual)) << c.price;
    }

    // A discounted price typed with three decimals: the line rounds once.
    LineGrid typed{line({{ColNum, "3"}, {ColPrice, "4"}, {ColDiscount, "10"}, {ColDiscountPrice, "3.335"}})};
    // 3 × 3.335 = 10.005 rounds to 10.01. Rounding the price to 3.34 first would give 10.02.
    RecalculateLine(typed, 0, true);
    EXPECT_EQ(typed[0][ColActualSubTotal], QStringLiteral("10.01"));

    // Three lines of 0.10: the total is 0.30, and so are its words and its stored form.
    LineGrid dimes;
    for (int i = 0; i < 3; ++i)
        dimes << line({{ColNum, "1"}, {ColPrice, "0.1"}, {ColDiscount, "10"}});
    LineTotals t;
    // The sums cover the grid as it stands, so the totals are complete only after the last line
    // has been calculated.
    for (int i = 0; i < 3; ++i)
        t = RecalculateLine(dimes, i, false);
    EXPECT_EQ(FixedText(t.total), QStringLiteral("0.30"));
    const StoredTotals stored = ComputeStoredTotals(dimes, FixedText(t.total), FixedText(t.actual));
    EXPECT_EQ(stored.Total, QStringLiteral("0.300000000"));
    EXPECT_EQ(stored.TotalBig, QStringLiteral("叁角"));
    EXPECT_EQ(stored.TotalNum, QStringLiteral("3"));

    // A subtotal typed over with more than two decimals counts, and is stored, at the fen.
    LineGrid over{line({{ColSubTotal, "1.00"}, {ColActualSubTotal, "1.005"}})};
    // 1.005 is rounded to 1.01 before it is summed, and FillStoredLine below rounds the same way,
    // so the stored line, its fen box and the total show the same amount.
    EXPECT_EQ(FixedText(SumLines(over).actual), QStringLiteral("1.01"));
    TReceiptDetail d;
    TProduct p;
    FillStoredLine(over[0], 1, &d, &p);
    EXPECT_EQ(d.ActualSubTotal, QStringLiteral("1.010000000"));
    EXPECT_EQ(d.ActualSubTotalDigits[1], QStringLiteral("1"));
}

// The fen box and the capital numerals of one amount always agree.
TEST(ReceiptLines, DigitBoxesAndWordsAgree)
{
    // The symbol is global, and the test of the split columns leaves a dollar sign in it. The
    // boxes below expect ¥.
    AppState::Setting.MoneySymbols = QStringLiteral("¥");
    // Each boxes text is twelve characters, one per place. 9999999999999.99 has 15 digits, so the
    // boxes hold its lower twelve while the words spell the whole amount. For 0.07 the boxes still
    // show the zero yuan and jiao, which the words leave out.
    const struct
    {
        const char* amount;
        const char* boxes; // 拾亿 … 分, blank for an empty box
        const char16_t* words;
    } cases[] = {
        {"8388608.03", "  ¥838860803", u"捌佰叁拾捌万捌仟陆佰零捌元零叁分"},
        {"9999999999.99", "999999999999", u"玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"9999999999999.99", "999999999999", u"玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"0.07", "        ¥007", u"柒分"},
    };
    for (const auto& c : cases) {
        const Decimal amount = Decimal::parse(QString::fromLatin1(c.amount)).value();
        QString digits[13];
        SplitAmount(NineDecimalText(amount), digits);
        QString boxes;
        for (int i = 12; i >= 1; --i)
            boxes += digits[i].isEmpty() ? QStringLiteral(" ") : digits[i];
        EXPECT_EQ(boxes, QString::fromUtf8(c.boxes)) << c.amount;
        EXPECT_EQ(AmountInWords(amount), QString::fromUtf16(c.words)) << c.amount;
    }
}

TEST(Decimal, ReadsAndWritesTextWithoutBinaryFloatingPoint)
{
    // Values are held to nine decimals: 0.0000000004 rounds to zero and 0.0000000005 up to
    // 0.000000001. Twenty integer digits are accepted and a twenty-first is refused.
    const struct
    {
        const char* text;
        const char* fixed2; // nullptr: not a number
        const char* shortest;
    } cases[] = {
        {" 120.5 ", "120.50", "120.5"},
        {"-0.005", "-0.01", "-0.005"},
        {"+.5", "0.50", "0.5"},
        {"1e3", "1000.00", "1000"},
        {"2.5E-2", "0.03", "0.025"},
        {"0.0000000004", "0.00", "0"},
        {"0.0000000005", "0.00", "0.000000001"},
        {"99999999999999999999.99", "99999999999999999999.99", "99999999999999999999.99"},
        {"100000000000000000000", nullptr, nullptr},
        {"120,5", nullptr, nullptr},
        {"", nullptr, nullptr},
        {".", nullptr, nullptr},
        {"1.2.3", nullptr, nullptr},
        {"1e", nullptr, nullptr},
        {"１２", nullptr, nullptr}, // full-width digits
        {"abc", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Decimal> d = Decimal::parse(QString::fromUtf8(c.text));
        // Stops the test on a mismatch, so a value is not read from an empty optional; rows meant
        // to fail leave at the next line.
        ASSERT_EQ(d.has_value(), c.fixed2 != nullptr) << c.text;
        if (!d) continue;
        EXPECT_EQ(d->toFixed(2), QString::fromLatin1(c.fixed2)) << c.text;
        EXPECT_EQ(d->toShortest(), QString::fromLatin1(c.shortest)) << c.text;
    }
    // Products too large to hold are no number, not a wrapped one.
    const Decimal big = Decimal::parse(QStringLiteral("99999999999999999999")).value();
    // Twenty nines times ten needs 21 integer digits, one more than parse takes. The limit is on
    // the size and not the sign: times -1 still fits.
    EXPECT_FALSE(big.times(big).has_value());
    EXPECT_FALSE(big.times(Decimal::fromInt(10)).has_value());
    EXPECT_EQ(big.times(Decimal::fromInt(-1))->toShortest(), QStringLiteral("-99999999999999999999"));
}

TEST(Decimal, MoneyTextGroupsThousandsFromTheStoredText)
{
    // Rounding to two decimals comes before grouping, so 999.995 carries to 1000.00 and then gains
    // its comma. The minus is not counted as a digit, or -999 would get a comma after it.
    const struct
    {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"0", "0.00"},
        {"999.995", "1,000.00"},
        {"1234567.5", "1,234,567.50"},
        {"-1234.5", "-1,234.50"},
        {"-999", "-999.00"},
        {"100000", "100,000.00"},
        // A value binary doubles cannot hold keeps its last cent.
        {"12345678901234567.89", "12,345,678,901,234,567.89"},
        {"n/a", "n/a"}, // no number: shown as stored
    };
    for (const auto& c : cases) EXPECT_EQ(MoneyText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown)) << c.stored;
}

} // namespace
