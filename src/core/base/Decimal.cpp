#include "core/base/Decimal.h"

#include <algorithm>

namespace {

using Rep = Decimal::Rep;

// Every value stays below 10^20 (10^29 units).
constexpr Rep pow10(int n)
{
    Rep r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}
constexpr Rep kLimit = pow10(29);

constexpr Rep abs128(Rep v)
{
    return v < 0 ? -v : v;
}

// Divides a non-negative numerator, a half rounded up.
constexpr Rep divideRounded(Rep numerator, Rep divisor)
{
    Rep q = numerator / divisor;
    if ((numerator % divisor) * 2 >= divisor) ++q;
    return q;
}

// Divides keeping the sign, a half rounded away from zero.
constexpr Rep divideSigned(Rep numerator, Rep divisor)
{
    const Rep q = divideRounded(abs128(numerator), divisor);
    return numerator < 0 ? -q : q;
}

QString digitsOf(Rep value) // value >= 0
{
    if (value == 0) return QStringLiteral("0");
    char buf[48];
    int n = 0;
    while (value > 0) {
        buf[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    QString s;
    s.reserve(n);
    while (n > 0)
        s += QLatin1Char(buf[--n]);
    return s;
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';

    // Mantissa digits without the point; pointAt counts the digits before it.
    QString digits;
    qsizetype pointAt = -1;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            digits += QChar(c);
        else if (c == u'.' && pointAt < 0)
            pointAt = digits.size();
        else
            break;
    }
    if (digits.isEmpty()) return std::nullopt;
    if (pointAt < 0) pointAt = digits.size();

    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) expNegative = t[i++] == u'-';
        int exponent = 0, expDigits = 0;
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++expDigits) {
            if (exponent > 1000) return std::nullopt;
            exponent = exponent * 10 + (t[i].unicode() - u'0');
        }
        if (expDigits == 0) return std::nullopt;
        pointAt += expNegative ? -exponent : exponent;
    }
    if (i != t.size()) return std::nullopt;

    // Leading zeros do not count towards the size.
    qsizetype lead = 0;
    while (lead < digits.size() - 1 && lead < pointAt && digits[lead] == u'0')
        ++lead;
    digits.remove(0, lead);
    pointAt -= lead;
    if (pointAt > 20) return std::nullopt;

    // Units: the digits down to the ninth decimal; the tenth rounds.
    Rep units = 0;
    const qsizetype last = pointAt + kScale; // position just past the ninth decimal
    for (qsizetype p = std::min<qsizetype>(pointAt, 0); p < last; ++p) {
        const int d = (p >= 0 && p < digits.size()) ? digits[p].unicode() - u'0' : 0;
        units = units * 10 + d;
    }
    if (last >= 0 && last < digits.size() && digits[last].unicode() - u'0' >= 5) ++units;
    if (units >= kLimit) return std::nullopt;
    return fromUnits(negative ? -units : units);
}

Decimal Decimal::rounded(int decimals) const
{
    if (decimals >= kScale) return *this;
    const Rep step = pow10(kScale - std::max(decimals, 0));
    return fromUnits(divideSigned(m_units, step) * step);
}

QString Decimal::toFixed(int decimals) const
{
    decimals = std::clamp(decimals, 0, kScale);
    const Rep r = rounded(decimals).units();
    const Rep a = abs128(r);
    QString s = r < 0 ? QStringLiteral("-") : QString();
    s += digitsOf(a / kOne);
    if (decimals > 0) {
        s += u'.';
        s += digitsOf(a % kOne).rightJustified(kScale, u'0').left(decimals);
    }
    return s;
}

QString Decimal::toShortest() const
{
    QString s = toFixed(kScale);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

std::optional<Decimal> Decimal::times(Decimal other) const
{
    return timesOver(other, 1);
}

std::optional<Decimal> Decimal::timesOver(Decimal other, long long divisor, int decimals) const
{
    decimals = std::clamp(decimals, 0, kScale);
    if (divisor <= 0) return std::nullopt;
    Rep product = 0;
    if (__builtin_mul_overflow(m_units, other.m_units, &product)) return std::nullopt;
    Rep scale = 0;
    // One rounding, straight from the exact product to the wanted decimal.
    const Rep step = pow10(kScale - decimals);
    if (__builtin_mul_overflow(kOne * step, static_cast<Rep>(divisor), &scale)) return std::nullopt;
    const Rep result = divideSigned(product, scale) * step;
    if (abs128(result) >= kLimit) return std::nullopt;
    return fromUnits(result);
}

bool ReadNumber(const QString& text, Decimal* value)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d) return false;
    *value = *d;
    return true;
}

QString MoneyText(Decimal value)
{
    QString s = value.toFixed(2);
    const qsizetype digitsFrom = s.startsWith(u'-') ? 1 : 0;
    for (qsizetype at = s.indexOf(u'.') - 3; at > digitsFrom; at -= 3)
        s.insert(at, u',');
    return s;
}

QString MoneyText(const QString& text)
{
    const std::optional<Decimal> d = Decimal::parse(text.trimmed());
    return d ? MoneyText(*d) : text;
}
