#pragma once
// Receipt numbers: prefix, date part and a counter (tb_ReceiptNO); numbers in
// use are skipped.

#include "core/base/Records.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A date-time in the system's pattern letters: yyyy, yy, MM, dd, HH, mm, ss, ZZZ;
// every other character is copied.
QString FormatDateTimePattern(const QDateTime& moment, const QString& pattern);
// Prefix, date part (none for a blank pattern) and the counter padded to NumLong.
QString BuildReceiptNo(const TReceiptNo& rule, const QDateTime& moment);
// True when a stored receipt (recycle bin included) uses the number.
bool ExistsReceiptNo(const QString& receiptNo);
// Draws the next free number and stores the counters; empty when the rule
// cannot be read.
QString NewReceiptNo();
// The stored rule (tb_ReceiptNO); nothing when it cannot be read.
std::optional<TReceiptNo> StoredReceiptNoRule();
// Stores the fixed prefix of the numbers still to be drawn (the counters stay);
// a database that lost its rule row gets the delivered rule with this prefix.
// False when it could not be stored (reported).
bool SetReceiptNoPrefix(const QString& prefix);
// Stores the numbering window's rule: prefix, date pattern, width, daily
// restart and counter; the day of the last draw stays. A database that lost its
// rule row gets it back. False when nothing was stored (a failure is reported).
bool SaveReceiptNoRule(const TReceiptNo& rule);
