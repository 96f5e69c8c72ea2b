#pragma once
// What the receipt lists share: their columns, the red of void receipts, and
// sums that leave void receipts out (a school's takings never include them).

#include "widgets/grid/GridModel.h"

class TDataGrid;

// The receipt columns after the leading ones of a list, caption by field.
QList<GridColumn> ReceiptAuditColumns();
// Void receipts ("作废") are drawn in red in every column.
void ColourVoidReceipts(TDataGrid* grid);
// The footer's sums leave void receipts out and say how many were left out.
void LeaveVoidReceiptsOutOfSums(TDataGrid* grid);
