#pragma once
// What the receipt lists share: their columns, the red of void receipts, and
// sums that leave void receipts out (a school's takings never include them);
// refunds in a colour of their own, counted in the sums as the negative
// amounts they are, which the footer says.

#include "widgets/grid/GridModel.h"

class TDataGrid;

// The receipt columns after the leading ones of a list, caption by field.
QList<GridColumn> ReceiptAuditColumns();
// Void receipts ("作废") are drawn in red in every column.
void ColourVoidReceipts(TDataGrid* grid);
// The footer's sums leave void receipts out and say how many were left out.
void LeaveVoidReceiptsOutOfSums(TDataGrid* grid);
// The columns a list of receipts with refunds shows after its amounts: the
// receipt a refund gives back to (RefundOf) and what a receipt's live refunds
// gave back (Refunded), from RefundListColumns() of the query.
QList<GridColumn> RefundColumns();
// Refunds drawn in their colour (void ones stay red), and the footer names how
// many of them its sums hold as negative amounts.
void MarkRefunds(TDataGrid* grid);
// The refunds' colour.
QColor RefundColour();
