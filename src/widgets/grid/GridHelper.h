#pragma once
// The functions every list window uses with its grid.

#include "core/db/ADOHelper.h"
#include "widgets/ExportFile.h"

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
// Ticks the records the grid shows (those the find box lets through): 1 all,
// -1 the opposite; 0 unticks every loaded record, shown or not.
void SetAllSelected(TDataGrid* grid, int value);
// The ticked records' key values, in load order (what ReceiptNos quotes).
QStringList SelectedKeys(const TDataGrid* grid);
// How many ticked records the find box hides.
int HiddenSelectedCount(const TDataGrid* grid);
// The question's note on ticked records the operator cannot see: empty when
// every ticked record is shown, else "\r\r其中 M 张当前未显示".
QString HiddenSelectedNote(const TDataGrid* grid);

QString GridLayoutFolder(); // Data/Grid/ beside the executable
void SavecxGridStyle(const QList<TDataGrid*>& grids);
void RestorecxGridStyle(const QList<TDataGrid*>& grids);
void DeleteAllcxGridStyle();

// Asks for a file name (proposing ExportFileName(stem) in the export folder) and
// writes every row of the grid, groups and details expanded, with its columns'
// kinds and widths, to a workbook (ExportWorkbook); says where it went and opens
// it afterwards when asked. False when cancelled or not written (the error shown).
bool ExportcxGrid(const QString& stem, TDataGrid* grid, bool openAfter);
