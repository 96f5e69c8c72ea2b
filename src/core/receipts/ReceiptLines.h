#pragma once
// The charge lines of a receipt as plain data, their arithmetic and the forms
// in which they are stored. Every cell is text, as in the entry grid.

#include "core/base/Decimal.h"
#include "core/base/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

enum LineColumn {
    ColLineNo = 0,
    ColCode = 1,
    ColName = 2,
    ColUnit = 3,
    ColNum = 4,
    ColPrice = 5,
    ColDiscount = 6,
    ColDiscountPrice = 7,
    ColSubTotal = 8,
    ColActualSubTotal = 9,
    ColRemark = 10,
    LineColumnCount = 11
};
using ReceiptLine = std::array<QString, LineColumnCount>;
using LineGrid = QList<ReceiptLine>; // lines 1..N at positions 0..N-1

// Titles of the line grid, column 0 to 10.
QStringList LineColumnTitles();

// A line amount as it counts: the cell's number rounded half up at the fen.
bool ReadLineAmount(const QString& text, Decimal* value);

struct LineTotals
{
    Decimal total;  // sum of the line amounts of column 8 where it reads as a number
    Decimal actual; // the same over column 9
};
LineTotals SumLines(const LineGrid& lines);
// Recomputes one line (position in lines) and returns both totals. A line with
// quantity and price but an empty discount gets the discount "10".
LineTotals RecalculateLine(LineGrid& lines, int line, bool fromDiscountPrice);

// A line counts, and is stored, when columns 8 and 9 are both non-empty.
bool IsCountedLine(const ReceiptLine& line);

// The character of an amount text at a place counted from the right (the first
// "." removed); just above the leading character the money symbol of the print
// settings; above that nothing.
QString DigitAtPlace(const QString& amount, int place);
// Split columns 1 … 12 (fen up to 10^9) of a nine-decimal amount.
void SplitAmount(const QString& nineDecimal, QString digits[13]);

// Refuses lines whose figures cannot be stored: the message names the line and
// the column. Empty when everything can be stored.
QString CheckLinesForStorage(const LineGrid& lines);

// The stored totals of a receipt from its lines and the two total boxes.
struct StoredTotals
{
    QString Total, TotalBig, Actual, ActualBig, TotalNum, TotalNumBig;
};
StoredTotals ComputeStoredTotals(const LineGrid& lines, const QString& totalText, const QString& actualText);

// The stored form of a counted line: the line record and its fee-item fields.
void FillStoredLine(const ReceiptLine& line, int index, TReceiptDetail* detail, TProduct* product);

// Fills a line from a row of the fee-item picker (code, name, unit, price,
// discount, discounted price, remark at picker columns 1 … 7), then recalculates it.
LineTotals FillLineFromPicker(LineGrid& lines, int line, const QStringList& pickerRow, TProduct* product);
