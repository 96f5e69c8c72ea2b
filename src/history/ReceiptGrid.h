#pragma once
// What the receipt lists share: their columns and the red of void receipts.

#include "data/grid/GridModel.h"

class TDataGrid;

// The receipt columns after the leading ones of a list, caption by field.
QList<GridColumn> ReceiptAuditColumns();
// Void receipts ("作废") are drawn in red in every column.
void ColourVoidReceipts(TDataGrid* grid);
