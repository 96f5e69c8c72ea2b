#pragma once
// The first sheet of a workbook as the reader program (tallyfern-xlsreader) hands
// it to the program over a pipe. FreeXL reads past its buffers on damaged files,
// and a ZIP or XML document from outside may be built to exhaust memory, so all
// parsing runs only in that separate process; the program decodes the stream and
// treats anything else (a crash, an exit code, a stream cut short) as a damaged file.
//
// The stream: kMagic, then one answer, all numbers little-endian:
//   'F' i32           FreeXL refused the file (its error code)
//   'P'               the workbook is password protected
//   'N'               the workbook holds no sheet
//   'R' u8            the reader refused the workbook (a Refusal below)
//   'S' u32 u32 u32   rows and columns of the first sheet up to the last row and the
//                     last column that hold a cell (trailing empty ones are never
//                     sent), then the number of cells that follow. Only cells that
//                     hold something are sent, row by row, left to right: u32 row,
//                     u32 column, then
//                       'I' i32         integer
//                       'D' u64         double (its IEEE bits)
//                       'T' u32 bytes   text in UTF-8 (dates and times as text)
//                     and after the last cell 'Z'.

#include <cstdint>

namespace xlsstream {

constexpr char kMagic[] = "TFXL2\n"; // written without its terminating zero
constexpr int kMagicSize = sizeof(kMagic) - 1;

enum Tag : unsigned char
{
    kRefused = 'F',
    kPassword = 'P',
    kNoSheet = 'N',
    kReaderRefused = 'R',
    kSheet = 'S',
    kEnd = 'Z',
    kInt = 'I',
    kDouble = 'D',
    kText = 'T',
};

enum Refusal : unsigned char
{
    kTooManyCells = 1,       // more than kMaxCells cells hold something
    kTooMuchText = 2,        // more than kMaxTextBytes of cell text
    kPartTooLarge = 3,       // a part of an .xlsx inflates past kMaxPartBytes
    kEntityDeclarations = 4, // an XML part declares a DTD or entities
    kDamagedZip = 5,         // the ZIP container is cut short or damaged
    kDamagedXml = 6,         // a part is not the XML it should be
    kNotSpreadsheet = 7,     // a ZIP file without a workbook (a document, an archive)
    kDamagedText = 8,        // an .xls whose long texts cannot be read whole
};

// What one answer may hold. A school's list of a few thousand rows is far below;
// a workbook past them is refused rather than taking the program's memory.
constexpr std::uint32_t kMaxCells = 200000;
constexpr std::uint64_t kMaxTextBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kMaxPartBytes = std::uint64_t(64) << 20;
// The largest sheet of either format: .xlsx 1,048,576 x 16,384, .xls 65,536 x 256.
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;

} // namespace xlsstream
