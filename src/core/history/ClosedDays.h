#pragma once
// Days a daily closing (日结) covers. A closed day's documents can still be
// voided, refunded, edited or moved to the recycle bin, but only by an
// administrator and with a reason; the trail keeps it, and the day's next
// closing slip lists it. A closing covers the documents its operator stored
// that day (the receipts' Creater), or every document of the day when it was
// made for everyone.

#include <QString>
#include <QStringList>

// The numbers among receiptNos whose day a closing covers, in the order given.
QStringList ReceiptsInClosedDays(const QStringList& receiptNos);
// Why the signed-in user may not change those receipts with this reason:
// one of them lies in a closed day and the user is no administrator, or no
// reason was given. Empty when the change may go ahead.
QString ClosedDayRefusal(const QStringList& receiptNos, const QString& reason);
