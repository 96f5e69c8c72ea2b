#include "core/base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

QString ShortestText(double value)
{
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");

    // to_chars writes "." whatever the desktop's locale; printf would not.
    char buf[400];
    *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 15).ptr = '\0';
    // Fifteen significant digits in fixed notation, whatever the magnitude.
    const double mag = std::fabs(value);
    if (std::strchr(buf, 'e') && mag >= 1e-15 && mag < 1e21) {
        const int exponent = static_cast<int>(std::floor(std::log10(mag)));
        const int decimals = std::max(0, 14 - exponent);
        *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, decimals).ptr = '\0';
        QString text = QString::fromLatin1(buf);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.')) text.chop(1);
        }
        return text;
    }
    return QString::fromLatin1(buf);
}
