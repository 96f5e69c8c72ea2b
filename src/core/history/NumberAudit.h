#pragma once
// The numbering audit: for each day of a period, every receipt number in
// counter order, whatever became of the receipt (live, void, in the recycle
// bin, removed for good), the counters missing between them, and the day's
// totals. Reads only; values are bound.
//
// A number's counter is what follows the prefix and date part of the current
// numbering rule; numbers made under another rule, whose rest is not all
// digits, are listed after the others without gap analysis. Gaps are the
// counters missing between the day's lowest and highest; when the counter
// restarts every day, also those below the lowest, down to 1.
//
// A number that more than one stored receipt carries (a database made before
// numbers were unique by index may hold such) is marked on each of them.
//
// Refunds (退费单) are numbered in a series of their own (the refund prefix in
// place of the rule's): they are listed after the day's receipts with the gaps
// of their own series, and their negative amounts count in the day's 实收.
// A day whose documents no daily closing (日结) covers says so, naming the
// operators whose closing is missing.

#include "core/base/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>

enum class AuditKind {
    Live,    // 正常
    Void,    // 作废
    InBin,   // 在回收站
    Removed, // 已彻底删除
    Gap,     // 缺号
};

// The words the audit shows for a kind, and for an entry (a refund's say so).
struct AuditEntry;
QString AuditKindText(AuditKind kind);
QString AuditEntryKindText(const AuditEntry& e);

struct AuditEntry
{
    AuditKind kind = AuditKind::Live;
    QString receiptNo;     // for a gap: the first missing number
    QString lastNo;        // for a gap of several: the last missing number
    int count = 1;         // numbers this entry stands for (a gap may be several)
    QString time;          // receipt date and time
    QString status;        // as stored
    QString studentName;
    Decimal actual;        // 实收金额
    int dataEditCount = 0; // times edited
    int statusEditCount = 0;
    int printCount = 0;
    QString note;          // who moved or removed it, and when
    qint64 counter = -1;   // -1: not a counter of the current rule
    int sameNumber = 1;    // stored receipts that carry this number (more than 1: a duplicate)
    bool refund = false;   // a refund; refundOf is the receipt it gives back to
    QString refundOf;
    QString creater;       // who stored it
};

struct AuditDay
{
    QDate day;
    QList<AuditEntry> entries;
    int receipts = 0; // stored numbers of the day, removed ones included
    int live = 0, voided = 0, inBin = 0, removed = 0, gaps = 0, edited = 0;
    int duplicates = 0; // stored receipts of the day whose number another one carries too
    int refunds = 0;       // live refunds that are not void (not counted in live)
    Decimal liveActual;    // 实收 of the live receipts and refunds that are not void (refunds negative)
    Decimal refundActual;  // of those refunds alone (negative)
    Decimal voidActual;    // of the void ones (live, not in the bin)
    Decimal binActual;     // in the recycle bin
    Decimal removedActual; // removed for good
    int closings = 0;      // daily closings of the day
    QStringList unclosed;  // operators (Creater) of the day's documents no closing covers
    bool closed() const { return unclosed.isEmpty(); }
};

// The days from..to (inclusive) that have receipts, oldest first. False when a
// query failed (reported by the database helpers); *out is then empty.
bool AuditNumbers(const QDate& from, const QDate& to, QList<AuditDay>* out);

// Every number that more than one stored receipt carries, whatever its date,
// as "number（N 张）", in number order. Empty when there is none (or the
// query failed, reported).
QStringList DuplicateReceiptNos();

// The audit as a table, one row per entry and one per day's totals: the
// captions, and the rows with amounts as exact text with two decimals.
QStringList AuditHeader();
QList<QStringList> AuditRows(const QList<AuditDay>& days);
