#pragma once
// Reading the first sheet of an Excel 97-2003 (.xls) workbook.

#include <QList>
#include <QString>
#include <QStringList>

// The first sheet's used range as the texts a user sees: rows 0..N-1 of the sheet
// (the header row included), each with the sheet's column count. Integers show no
// ".0" or exponent, other numbers their shortest form, dates and times as
// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and "HH:mm:ss", empty cells as empty texts.
// False with a message naming the file when it is missing or not a readable
// workbook; `rows` is then empty.
bool ReadXlsFirstSheet(const QString& path, QList<QStringList>* rows, QString* error);
