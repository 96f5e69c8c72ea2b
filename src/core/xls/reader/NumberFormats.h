#pragma once
// Which numbers a workbook shows as dates or times: by the cell's number format,
// the same way for .xls and .xlsx. The built-in formats 14-17 are dates, 18-21
// and 45-47 times, 22 a date with a time (FreeXL, which reads the .xls cells, uses
// the same ids and letter rules); Chinese Excel adds its own built-in dates and
// times (27-36, 50-58). A format written out is a date with a time when it has
// y, m, d and h, a date when it has y and m or m and d, a time when it has h and
// m or m and s, counting only letters outside quotes, brackets and escapes
// (`0.00" m"` and `[Red]0` are numbers, `[h]:mm:ss` is a time).

#include <QString>
#include <QStringView>
#include <string>

namespace xlsstream {

enum class DateKind
{
    None,
    Date,
    DateTime,
    Time
};

DateKind BuiltInFormatKind(int id);
DateKind FormatCodeKind(QStringView code);

// The serial number of a day (days since 1899-12-30, or since 1904-01-01 in the
// 1904 system, the fraction being the time of day) in the program's formats:
// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "HH:mm:ss". Empty when `kind` is None or
// the number is no day Excel shows (negative, past 9999-12-31).
std::string SerialText(double serial, DateKind kind, bool date1904);

} // namespace xlsstream
