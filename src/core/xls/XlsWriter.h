#pragma once
// Excel 97-2003 (.xls, BIFF8) export of one table.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct XlsTable
{
    // Base name of the sheet(s). Characters Excel refuses ([]:*?/\ and control
    // characters) become '_', apostrophes at either end go; the name is cut to 31
    // characters, and is "Sheet1" when nothing is left.
    QString sheetName;
    // One caption per column: the first row of every sheet.
    QStringList header;
    // Cells: null or invalid = empty cell; int, qlonglong, double and the other
    // number types = number; bool = number 1 or 0; QString = text; QDate, QTime,
    // QDateTime = text in the program's formats; anything else = its text.
    QList<QVariantList> rows;
};

// At most 256 columns. A sheet holds the header row and at most 65,535 data rows;
// longer tables go on in sheets "<name> (2)", "<name> (3)" ..., each starting with
// the header row again.
//
// Writes the workbook to a temporary file beside `path` and renames it over `path`
// only once complete, so an existing file is replaced only by a whole new one.
// False with a message on failure.
bool WriteXls(const QString& path, const XlsTable& table, QString* error);
