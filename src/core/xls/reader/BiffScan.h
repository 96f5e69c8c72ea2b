#pragma once
// What the reader takes from an Excel 97-2003 file itself, beside FreeXL, which
// reads the ordinary cells: FreeXL leaves formula results, booleans and error
// cells empty, and misreads the shared string table when a text runs over more
// than one CONTINUE record (past about 8,000 characters): the text is cut and the
// texts after it come out as garbage, or the workbook is refused.
//
// The scan walks the compound file, the workbook's globals and the first sheet's
// records. When a text is too long for FreeXL it rewrites the workbook stream with
// that text shortened (so that FreeXL reads the rest exactly) and hands back the
// cells that hold it, read whole here with all their CONTINUE records.

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsstream {

struct BiffCell
{
    std::uint32_t row;
    std::uint32_t column;
    bool isNumber; // number: the value; otherwise the text (UTF-8)
    double number;
    std::string text;
};

struct BiffScan
{
    enum Result
    {
        Read,      // cells below; `stream` holds a rewritten workbook when not empty
        LeaveIt,   // nothing to add: not BIFF8, encrypted, or beyond this scan
        Encrypted, // an encrypted package (a password-protected .xlsx)
        Damaged    // a text too long for FreeXL that cannot be read whole either
    } result = LeaveIt;
    std::vector<BiffCell> cells;
    // The whole compound file to give FreeXL instead of the original, or empty.
    QByteArray rewritten;
};

BiffScan ScanXls(const char* path);

} // namespace xlsstream
