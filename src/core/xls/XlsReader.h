#pragma once
// Reading the first sheet of an Excel workbook: Excel 97-2003 (.xls) or Excel 2007
// and later (.xlsx), told apart by the file's content, not by its name.

#include <QList>
#include <QString>
#include <QStringList>

// A cell that holds something, as the text a user sees: integers show no ".0" or
// exponent (an 11-digit phone number stored as a number reads as its digits),
// other numbers their shortest form, dates and times by their number format as
// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and "HH:mm:ss", booleans as TRUE and FALSE,
// formulas as the value last calculated, errors as Excel shows them ("#N/A").
struct SheetCell
{
    int row = 0;
    int column = 0;
    QString text;
};

// The first sheet in the workbook's order: its cells that hold something, row by
// row and left to right, and its size up to the last row and the last column that
// hold one (trailing empty rows and columns are dropped, however large the range
// the file declares). A sheet with one stray cell far away stays small.
struct WorkbookSheet
{
    int rowCount = 0;
    int columnCount = 0;
    QList<SheetCell> cells;
};

// False with a message naming the file when it is missing, not a readable workbook,
// or past the limits: more than 200,000 cells or 64 MB of cell text, a part of an
// .xlsx that inflates past 64 MB, an XML part with entity declarations. `sheet`
// is then empty.
//
// The workbook is parsed by the reader program tallyfern-xlsreader (beside the
// running program, or in libexec/tallyfern when installed), one process per
// file, with limits on its time and memory: a damaged file that crashes or
// stalls it gives a message, never a crash here.
// Safe to call from several threads at once.
bool ReadWorkbookFirstSheet(const QString& path, WorkbookSheet* sheet, QString* error);

// The same sheet as rows 0..N-1 (the header row included), each as wide as the
// sheet, empty cells as empty texts. Refuses, with a message, a sheet whose grid
// would pass 4,000,000 cells; the import reads the cells instead.
bool ReadXlsFirstSheet(const QString& path, QList<QStringList>* rows, QString* error);

// The reader program and how long it may take (20 s). Tests put other readers in
// its place; an empty path and a non-positive time restore the defaults.
void SetXlsReaderProgram(const QString& path);
void SetXlsReaderTimeout(int milliseconds);
