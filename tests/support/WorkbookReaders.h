#pragma once
// Independent readers of the .xlsx workbooks the program writes: openpyxl
// (python3-openpyxl) for what each cell holds and how it is formatted, and
// LibreOffice (soffice --headless) for what a spreadsheet shows.

#include <QList>
#include <QString>
#include <QStringList>

struct OpenpyxlCell
{
    QString type;   // openpyxl's data type: "n" number, "s" text, "d" date, "b" boolean; "" empty
    QString value;  // numbers as Python's repr (the shortest text), dates ISO 8601, texts as they are
    QString format; // the number format ("General", "#,##0.00", "yyyy-mm-dd" ...)
    bool bold = false;
};

struct OpenpyxlSheet
{
    QString name;
    QString freeze;       // top-left cell of the scrolling part ("A2"), empty when nothing is frozen
    QList<double> widths; // per column, in characters; 0 when the column has no width of its own
    QList<QList<OpenpyxlCell>> rows;
};

// The system interpreter when it has openpyxl, else empty.
QString OpenpyxlPython();
// Every sheet in the workbook's order; false with the reader's words.
bool ReadWithOpenpyxl(const QString& path, QList<OpenpyxlSheet>* sheets, QString* error);

// soffice on PATH, else empty.
QString SofficeProgram();
// The first sheet as LibreOffice shows it, one CSV line a row (UTF-8, cells as
// shown, texts quoted only where needed); false with the reason.
bool LibreOfficeCsv(const QString& path, QStringList* lines, QString* error);
