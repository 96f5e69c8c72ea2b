/*
 * Formats a double as short decimal text of up to fifteen significant digits, naming NaN and the
 * infinities and rewriting exponent forms of moderate size in fixed notation.
 */
#include "data/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

QString ShortestText(double value)
{
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");

    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    // Fifteen significant digits in fixed notation, whatever the magnitude.
    const double mag = std::fabs(value);
    if (std::strchr(buf, 'e') && mag >= 1e-15 && mag < 1e21) {
        const int exponent = static_cast<int>(std::floor(std::log10(mag)));
        // 0.00001234 has exponent -5, so 19 decimals are printed and the zeros stripped below;
        // 1e20 has exponent 20 and gets none.
        const int decimals = std::max(0, 14 - exponent);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        QString text = QString::fromLatin1(buf);
        // Without a point, trailing zeros belong to the number: 1e20 must keep all twenty.
        if (text.contains(u'.')) {
            while (text.endsWith(u'0')) text.chop(1);
            if (text.endsWith(u'.')) text.chop(1);
        }
        return text;
    }
    return QString::fromLatin1(buf);
}
