#pragma once
// Storing receipts and reading them back. Each store runs as one transaction:
// when any statement fails, or the header changes no row, nothing of it remains.

#include "core/base/Records.h"
#include "core/receipts/ReceiptLines.h"

// What the entry window collected: the header and student fields as shown, the
// lines, and the texts of the two total boxes.
struct CollectedReceipt
{
    TReceiptMain main;
    TStudent student;
    LineGrid lines;
    QString totalText;
    QString actualText;
    // For an edit: the receipt's edit counter when it was opened. The edit is
    // stored only while the counter still says so (empty: not checked).
    QString expectedEditCount;
    // For an edit: why, kept by the trail. Required for a receipt of a closed day.
    QString reason;
};

// On the shared store a save can lose its connection, even after the server
// got the COMMIT and before its answer came back. The receipt is then looked up
// on a fresh connection: found, the save counts as Saved and *message says the
// connection was lost but the receipt stored; else it is Failed and *message
// says it was not stored (or that this cannot be told). *detail then holds the
// engine's own words.
enum class SaveResult {
    Saved,
    Refused, // the receipt cannot be stored as it is; message says why, nothing was written
    Failed   // a statement failed (already reported) or the receipt is gone; nothing was written
};

// Fills the derived fields: totals in nine-decimal form and in words, the total
// quantity, the creator, the counters and the editor with the current time.
void CompleteReceipt(CollectedReceipt& r);

// A new receipt. A number already taken, or none, is replaced by a fresh draw,
// left in r.main.ReceiptNo; refused when no number can be drawn. Unknown fee
// items and the student are registered.
SaveResult StoreNewReceipt(CollectedReceipt& r, QString* message = nullptr, QString* detail = nullptr);
// An edited receipt (r.main.ReceiptNo): its lines are replaced as a whole; status,
// number, creator and print and status counters stay as they were. Refused,
// naming who changed it, when someone else stored an edit since it was opened;
// refused for a refund and for a receipt that has live refunds (their lines
// point at its lines), and for a receipt of a closed day without an
// administrator's reason.
SaveResult StoreEditedReceipt(CollectedReceipt& r, QString* message = nullptr, QString* detail = nullptr);

// The stored header and student of a receipt; false when there is none.
bool LoadReceiptMain(const QString& receiptNo, TReceiptMain* main, TStudent* student);
// The stored lines in the order they were stored, in the grid's text forms.
LineGrid LoadReceiptDetail(const QString& receiptNo);
