#pragma once
// The recycle bin's two actions on the ticked receipts. Each runs in one
// transaction over any number of receipts: all of them or none.

#include <QStringList>

// Brings the receipts back from the bin; the trail records the reason. The number restored, or -1 after a
// reported error (then nothing changed).
int UnDeleteReceipts(const QStringList& receiptNos, const QString& reason = QString());
// Removes the receipts of the bin for good with their lines, leaving a row in
// tb_ReceiptRemoval for each (number, date, amounts, who and when); a receipt
// that is no longer in the bin keeps both. The number of receipts removed, or -1 after a
// reported error (then nothing changed).
int ShiftDeleteReceipts(const QStringList& receiptNos);
