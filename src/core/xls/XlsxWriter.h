#pragma once
// Excel 2007+ (.xlsx) export of one table, through libxlsxwriter.

#include "core/xls/XlsTable.h"

class Progress;

// Numbers as numbers, money columns shown "#,##0.00", dates as dates (shown
// yyyy-mm-dd, with hh:mm[:ss] when they have a time), the header row bold and
// frozen, columns as wide as the table says or as their texts need (wide
// characters counting two). At most 16,384 columns and 32,767 characters a cell.
// A sheet holds the header row and at most 1,048,575 data rows; longer tables go
// on in sheets "<name> (2)", "<name> (3)" ..., each starting with the header row.
//
// Writes the workbook to a temporary file beside `path` and renames it over
// `path` only once complete, so an existing file is replaced only by a whole new
// one. False with a message on failure; false with an empty message when
// `progress` stopped it. Either way no part of a workbook stays behind.
bool WriteXlsx(const QString& path, const XlsTable& table, QString* error, Progress* progress = nullptr);
