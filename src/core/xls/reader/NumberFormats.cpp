#include "core/xls/reader/NumberFormats.h"

#include <QDate>
#include <cmath>
#include <cstdio>

namespace xlsstream {

DateKind BuiltInFormatKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 ||
        id == 58)
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return DateKind::Time;
    if (id == 22) return DateKind::DateTime;
    return DateKind::None;
}

DateKind FormatCodeKind(QStringView code)
{
    bool y = false, m = false, d = false, h = false, s = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown, padded or repeated: no field
        } else {
            switch (c.toLower().unicode()) {
            case u'y':
                y = true;
                break;
            case u'm':
                m = true;
                break;
            case u'd':
                d = true;
                break;
            case u'h':
                h = true;
                break;
            case u's':
                s = true;
                break;
            default:
                break;
            }
        }
    }
    if (y && m && d && h) return DateKind::DateTime;
    if ((y && m) || (m && d)) return DateKind::Date;
    if ((h && m) || (m && s)) return DateKind::Time;
    return DateKind::None;
}

std::string SerialText(double serial, DateKind kind, bool date1904)
{
    // 9999-12-31 is the last day Excel shows.
    if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
    // Whole seconds first, so that 23:59:59.6 becomes the next day's 00:00:00.
    const auto seconds = static_cast<long long>(std::llround(serial * 86400.0));
    const long long days = seconds / 86400;
    const long long ofDay = seconds % 86400;
    char time[16];
    std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    if (kind == DateKind::Time) return time;

    // The 1900 system counts a 29 February 1900 that never was (day 60), as Lotus did.
    const long long whole = kind == DateKind::Date ? static_cast<long long>(std::floor(serial)) : days;
    QString day;
    if (date1904)
        day = QDate(1904, 1, 1).addDays(whole).toString(QStringLiteral("yyyy-MM-dd"));
    else if (whole == 60)
        day = QStringLiteral("1900-02-29");
    else
        day = QDate(1899, 12, whole < 60 ? 31 : 30).addDays(whole).toString(QStringLiteral("yyyy-MM-dd"));
    std::string text = day.toStdString();
    if (kind == DateKind::DateTime) text += std::string(" ") + time;
    return text;
}

} // namespace xlsstream
