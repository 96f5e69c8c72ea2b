#pragma once
// What the receipt lists do to stored receipts: a status change, the move to
// the recycle bin, the print count. Each runs in one transaction together with
// its row in the trail; false (or -1) after a reported error, nothing changed.
//
// A status change and the move to the bin are refused, changing nothing, when
// they would leave a refund without its receipt or let refunds give back more
// than a receipt holds (Refunds.h), or when a receipt lies in a closed day and
// the user is no administrator or gave no reason (ClosedDays.h). *refusal then
// says why; without it the refusal is reported as an error.

#include <QString>
#include <QStringList>

// The receipt gets the status; the trail records the old one and the reason.
bool SetReceiptStatus(const QString& receiptNo, const QString& status, const QString& reason = QString(),
                      QString* refusal = nullptr);
// The live receipts among receiptNos go to the recycle bin (who and when
// recorded); the number moved, or -1.
int MoveReceiptsToBin(const QStringList& receiptNos, const QString& reason = QString(), QString* refusal = nullptr);
// Every live receipt goes to the recycle bin; the number moved, or -1.
int MoveAllReceiptsToBin();
// After a real print: each receipt's print counter goes up once, with the
// printer and the time.
bool CountReceiptPrints(const QStringList& receiptNos);
