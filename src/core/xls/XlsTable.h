#pragma once
// One table as the workbook writers take it: a sheet name, the header row, the
// cells, and what kind of values each column holds.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// How the cells of a column are written to an Excel 2007+ workbook. The
// Excel 97-2003 writer writes the values alone.
enum class XlsKind : quint8
{
    General, // numbers as numbers, texts as texts
    Money,   // numbers, and texts that are plain decimals, as numbers shown "#,##0.00"
    Date,    // dates and times, and texts "yyyy-MM-dd[ HH:mm[:ss]]", as dates
    Text,    // everything as text: telephone and ID card numbers keep every digit
};

struct XlsColumn
{
    XlsKind kind = XlsKind::General;
    int pixels = 0; // width on screen; 0: wide enough for the header and the first rows
};

// The value types both writers write as numbers (bool as 1 or 0), as the
// cells of XlsTable::rows say.
inline bool XlsNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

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
    // QDateTime = dates (text in the program's formats in an .xls); anything else
    // = its text.
    QList<QVariantList> rows;
    // Per column of the header; columns past the end are General and sized by
    // their texts.
    QList<XlsColumn> columns = {};
    // Rows whose cells are of other kinds than the header's columns (the lines
    // a grid shows under each receipt): rowLayout[r] = k > 0 gives row r the
    // kinds layouts[k - 1], one per cell (missing ones General). An empty
    // rowLayout, or 0, means the columns' kinds.
    QList<QList<XlsKind>> layouts = {};
    std::vector<quint8> rowLayout = {};
};
