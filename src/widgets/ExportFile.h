#pragma once
// Exports to a workbook: the save dialog offers Excel 工作簿 (*.xlsx) first and
// Excel 97-2003 工作簿 (*.xls) second, proposing "<stem>（导出日期…）.xlsx" in the
// export folder; the ending typed, else the filter chosen, decides the format.
// Writing shows its progress and can be cancelled, which leaves no file.

#include "core/xls/XlsTable.h"

#include <QString>
#include <functional>

class QWidget;

enum class WorkbookFormat
{
    Xlsx,
    Xls,
};

// stem + "（导出日期" + yyyy-MM-dd + "）.xlsx"
QString ExportFileName(const QString& stem);
// The save dialog's filters, ";;" between them.
QString ExportFilters();
// The format for a name typed in the dialog under the chosen filter: .xlsx or
// .xls (in any letter case) decide; any other name gets the chosen filter's
// ending added.
WorkbookFormat ExportFormatOf(QString* path, const QString& chosenFilter);

// Asks for a file (false when cancelled), makes the table, writes it with its
// progress shown; says where it went and opens it afterwards when asked, or
// shows what went wrong. False when cancelled or not written.
bool ExportWorkbook(QWidget* parent, const QString& stem, const std::function<XlsTable()>& makeTable,
                    bool openAfter);
