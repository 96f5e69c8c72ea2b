#pragma once
// The recycle bin's two actions on the ticked receipts. Each runs in one
// transaction over any number of receipts: all of them or none.

#include <QStringList>

// Brings the receipts back from the bin; the trail records the reason. The number restored, or -1 after a
// reported error (then nothing changed). Refused (-1, *refusal says why, else
// reported) when a refund would come back without its receipt or give back
// more than the receipt holds, or a receipt of a closed day would come back
// without an administrator's reason.
int UnDeleteReceipts(const QStringList& receiptNos, const QString& reason = QString(), QString* refusal = nullptr);
// Removes the receipts of the bin for good with their lines, leaving a row in
// tb_ReceiptRemoval for each (number, date, amounts, who and when); a receipt
// that is no longer in the bin keeps both. The number of receipts removed, or -1 after a
// reported error (then nothing changed).
int ShiftDeleteReceipts(const QStringList& receiptNos);
