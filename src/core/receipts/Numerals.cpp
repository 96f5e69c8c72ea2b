// Amounts and quantities in Chinese capital numerals.

#include "core/receipts/Numerals.h"

#include "core/base/Decimal.h"

namespace {

// Indexes 0 to 9 are the digits and 12 to 26 the units of the fifteen positions; the two dashes
// keep the units starting at 12.
const QString kTable = QStringLiteral("零壹贰叁肆伍陆柒捌玖--万仟佰拾亿仟佰拾万仟佰拾元角分");
constexpr int kField = 15;

QString inWords(Decimal value, int positions)
{
    // Tested first, since a minus sign has no digit value to look up in kTable.
    if (value.isNegative()) return QStringLiteral("不能为负数");
    // Cents, an exact half to the even neighbour.
    constexpr Decimal::Rep kCent = Decimal::kOne / 100;
    Decimal::Rep cents = value.units() / kCent;
    const Decimal::Rep rest = value.units() % kCent;
    if (rest * 2 > kCent || (rest * 2 == kCent && cents % 2 == 1)) ++cents;
    // A sixteenth digit would shift every digit against its unit.
    if (cents >= 1'000'000'000'000'000) return QStringLiteral("超出范围");
    const QString digits = QString::number(static_cast<qlonglong>(cents)).rightJustified(kField, u' ');

    QString s;
    for (int i = 0; i < positions; ++i) {
        const QChar c = digits.at(i);
        if (c == u' ') continue;
        s += kTable.at(c.digitValue());
        s += kTable.at(12 + i);
    }
    // Order matters: 100.00 starts as 壹佰零拾零元零角零分, 零拾 shrinks to 零, and the closing 零元 step then
    // leaves 壹佰元.
    static const char16_t* const steps[][2] = {
        {u"零元", u"元"}, {u"零拾", u"零"}, {u"零佰", u"零"},   {u"零仟", u"零"}, {u"零万", u"万"},
        {u"零亿", u"亿"}, {u"亿万", u"亿"}, {u"零零零", u"零"}, {u"零零", u"零"}, {u"零万", u"万"},
        {u"零亿", u"亿"}, {u"亿万", u"亿"}, {u"零元", u"元"}};
    for (const auto& step : steps)
        s.replace(QString::fromUtf16(step[0]), QString::fromUtf16(step[1]));
    // So 3.00 ends in 整, 3.05 reads 叁元零伍分 and 3.50 reads 叁元伍角.
    if (s.contains(QStringLiteral("零分")))
        s.replace(QStringLiteral("零角"), QStringLiteral("整"));
    else
        s.replace(QStringLiteral("零角"), QStringLiteral("零"));
    s.remove(QStringLiteral("零分"));
    return s;
}

} // namespace

QString AmountInWords(Decimal amount)
{
    return inWords(amount, kField);
}

// Stopping two positions early leaves out 角 and 分 after the rounding: 12.5 gives 壹拾贰, 12.999 gives
// 壹拾叁.
QString QuantityInWords(Decimal quantity)
{
    QString s = inWords(quantity, kField - 2);
    s.remove(u'元');
    return s;
}
