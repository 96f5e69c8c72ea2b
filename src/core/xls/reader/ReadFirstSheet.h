#pragma once
// The reader program's work: the first sheet of the workbook at a path, written
// to a stream as core/xls/SheetStream.h describes. Excel 97-2003 (.xls) and
// Excel 2007 and later (.xlsx) are told apart by their first bytes, never by the
// file's name.

#include <cstdio>

namespace xlsstream {

class Writer;

// 0 when the whole answer was written, 1 when writing failed.
int WriteFirstSheet(const char* path, std::FILE* out);

// The two formats, each writing one answer after the magic.
void WriteXlsSheet(const char* path, Writer& w);
void WriteXlsxSheet(const char* path, Writer& w);

} // namespace xlsstream
