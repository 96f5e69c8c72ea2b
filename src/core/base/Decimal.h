#pragma once
// Exact decimal numbers for money and quantities: an integer count of 10⁻⁹,
// read from and written to text directly, so that no amount passes through
// binary floating point. Rounding is half away from zero (四舍五入).

#include <QString>
#include <QStringView>
#include <optional>

class Decimal
{
public:
    using Rep = __int128;
    static constexpr int kScale = 9; // decimals held
    static constexpr Rep kOne = 1'000'000'000;

    constexpr Decimal() = default;
    static constexpr Decimal fromUnits(Rep units)
    {
        Decimal d;
        d.m_units = units;
        return d;
    }
    static constexpr Decimal fromInt(long long value) { return fromUnits(static_cast<Rep>(value) * kOne); }

    // A trimmed decimal text with "." as separator, whatever the locale: an
    // optional sign, digits with at most one point, an optional exponent
    // ("1e3"). Digits past the ninth decimal are rounded. Nothing else reads,
    // nor a value of 10^20 or more.
    static std::optional<Decimal> parse(QStringView text);

    constexpr Rep units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // Rounded half away from zero to the given number of decimals (0 … 9).
    Decimal rounded(int decimals) const;
    // Fixed point with the given number of decimals, rounded: "120.00".
    QString toFixed(int decimals) const;
    // No trailing zeros, no exponent: "120", "85.5", "29.997".
    QString toShortest() const;

    // Exact product rounded at the ninth decimal; nothing when it reaches 10^20.
    std::optional<Decimal> times(Decimal other) const;
    // Exact product divided by a whole divisor, rounded once at the given decimal.
    std::optional<Decimal> timesOver(Decimal other, long long divisor, int decimals = kScale) const;
    // Every value stays below 10^20, so sums of up to 10^9 values cannot overflow.
    friend constexpr Decimal operator+(Decimal a, Decimal b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Decimal operator-(Decimal a) { return fromUnits(-a.m_units); }

    friend constexpr bool operator==(Decimal a, Decimal b) { return a.m_units == b.m_units; }
    friend constexpr auto operator<=>(Decimal a, Decimal b) { return a.m_units <=> b.m_units; }

private:
    Rep m_units = 0;
};

// The trimmed text as a decimal number ("." separator); false when it is none.
bool ReadNumber(const QString& text, Decimal* value);
inline QString FixedText(Decimal value)
{
    return value.toFixed(2);
} // "%f": two decimals
// Two decimals with thousands separators, as lists show money: "1,234,567.50".
QString MoneyText(Decimal value);
// A stored number's text shown as money; a text that is no number stays as it is.
QString MoneyText(const QString& text);
inline QString NineDecimalText(Decimal value)
{
    return value.toFixed(9);
} // stored amounts
