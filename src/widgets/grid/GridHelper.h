#pragma once
// The functions every list window uses with its grid.

#include "core/db/ADOHelper.h"

#include <QList>

class QModelIndex;
class TDataGrid;

// Runs the query and shows its rows; on failure (reported) the grid keeps what it showed.
bool BindcxGrid(TDataGrid* grid, const QString& sql, const SqlParams& params = {});
// The key field's value of the focused record; empty without records.
QString GetcxGridKeyValue(const TDataGrid* grid);
// Toggles Selected when the click was in that column, then sets the current
// receipt's ReceiptNo (focused row) and ReceiptNos (the ticked rows in load order,
// each quoted: 'R001','R003'). An invalid index means no click.
void UpdatecxGridSelection(TDataGrid* grid, const QModelIndex& clicked);
// Sets Selected of every loaded record: 1 all, 0 none, -1 the opposite.
void SetAllSelected(TDataGrid* grid, int value);
// The ticked records' key values, in load order (what ReceiptNos quotes).
QStringList SelectedKeys(const TDataGrid* grid);

QString GridLayoutFolder(); // Data/Grid/ beside the executable
void SavecxGridStyle(const QList<TDataGrid*>& grids);
void RestorecxGridStyle(const QList<TDataGrid*>& grids);
void DeleteAllcxGridStyle();

// stem + "（导出日期" + yyyy-MM-dd + "）.xls"
QString ExportFileName(const QString& stem);
// Asks for a file name (proposing ExportFileName(stem) in the export folder) and
// writes every row of the grid, groups and details expanded, to an Excel 97-2003
// workbook; says where it went and opens it afterwards when asked. False when
// cancelled or not written (the error shown).
bool ExportcxGrid(const QString& stem, TDataGrid* grid, bool openAfter);
