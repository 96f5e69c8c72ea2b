#pragma once
// Excel 97-2003 (.xls, BIFF8) export of one table.

#include "core/xls/XlsTable.h"

class Progress;

// At most 256 columns. A sheet holds the header row and at most 65,535 data rows;
// longer tables go on in sheets "<name> (2)", "<name> (3)" ..., each starting with
// the header row again.
//
// Writes the workbook to a temporary file beside `path` and renames it over `path`
// only once complete, so an existing file is replaced only by a whole new one.
// False with a message on failure; false with an empty message when `progress`
// stopped it (then nothing was written). The columns' kinds are not used.
bool WriteXls(const QString& path, const XlsTable& table, QString* error, Progress* progress = nullptr);
