#pragma once
// The first sheet of a workbook as the reader program (tallyfern-xlsreader) hands
// it to the program over a pipe. FreeXL reads past its buffers on damaged files, so
// it runs only in that separate process; the program decodes the stream and treats
// anything else (a crash, an exit code, a stream cut short) as a damaged file.
//
// The stream: kMagic, then one answer, all numbers little-endian:
//   'F' i32           FreeXL refused the file (its error code)
//   'P'               the workbook is password protected
//   'N'               the workbook holds no sheet
//   'S' u32 u32       rows and columns of the first sheet, then rows x columns
//                     cells row by row, then 'Z'. A cell is
//                       '0'             empty
//                       'I' i32         integer
//                       'D' u64         double (its IEEE bits)
//                       'T' u32 bytes   text in UTF-8 (dates and times as text)
//                     A cell FreeXL cannot give ends the stream with 'F' i32.
// No Qt here: the reader stays small and starts quickly.

#include <cstdio>

namespace xlsstream {

constexpr char kMagic[] = "TFXL1\n"; // written without its terminating zero
constexpr int kMagicSize = sizeof(kMagic) - 1;

enum Tag : unsigned char
{
    kRefused = 'F',
    kPassword = 'P',
    kNoSheet = 'N',
    kSheet = 'S',
    kEnd = 'Z',
    kEmpty = '0',
    kInt = 'I',
    kDouble = 'D',
    kText = 'T',
};

// Parses the workbook at `path` and writes the stream to `out`. 0 when the whole
// answer was written, 1 when writing failed.
int WriteFirstSheet(const char* path, std::FILE* out);

} // namespace xlsstream
