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
//
// The workbook is parsed by the reader program tallyfern-xlsreader (beside the
// running program, or in libexec/tallyfern when installed), one process per
// file, with limits on its time and memory: a damaged file that crashes or
// stalls it gives a message, never a crash here.
// Safe to call from several threads at once.
bool ReadXlsFirstSheet(const QString& path, QList<QStringList>* rows, QString* error);

// The reader program and how long it may take (20 s). Tests put other readers in
// its place; an empty path and a non-positive time restore the defaults.
void SetXlsReaderProgram(const QString& path);
void SetXlsReaderTimeout(int milliseconds);
