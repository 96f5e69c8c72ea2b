#pragma once
// The cashier's daily closing (日结): what one day's documents of an operator
// (the receipts' 制单人), or of everyone, brought in per payment method, the
// counts of receipts, voids and refunds, the first and last receipt number, the
// gaps in the numbering, the total to hand over, and what changed since the
// day's last closing; beside it what the cashier counted. A confirmed closing
// is stored in tb_DailyClosing and tb_DailyClosingLine (rows only ever added)
// together with its trail row (日结). Exact decimals; values are bound.
//
// Payment methods: a receipt stores the methods it was paid by joined by "、",
// never an amount per method. A receipt paid one way counts wholly for it; one
// paid several ways counts under its joined text ("现金、微信") as a line of its
// own, since how much went which way was never stored. Refunds count, negative,
// under the method the money went back by. Void documents, documents in the
// recycle bin and removed ones are counted apart and hand over nothing.

#include "core/base/Decimal.h"
#include "core/receipts/ReceiptStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct ClosingPayLine
{
    QString paytype;    // one method, or several joined by "、"
    bool mixed = false; // several methods
    int receipts = 0, refunds = 0;
    Decimal received, refunded; // refunded is negative
    bool counted = false;       // the cashier typed an amount
    Decimal countedAmount;
    Decimal expected() const { return received + refunded; }
    Decimal difference() const { return countedAmount + -expected(); }
};

// A row of the trail that changed the day's documents after its last closing.
struct ClosingChange
{
    QString time, receiptNo, user, action, oldStatus, newStatus, oldActual, newActual, reason;
};
// What a change did, in a line: status and amount before and after, the reason
// (the slip's window and its print show the same).
QString ClosingChangeText(const ClosingChange& c);

struct ClosingSlip
{
    QDate day;
    QString operatorName; // empty: every operator
    int receipts = 0;     // live receipts that are not void
    int refunds = 0;      // live refunds that are not void
    int voided = 0, inBin = 0, removed = 0;
    Decimal received, refunded; // of those receipts and refunds (refunded negative)
    Decimal voidedAmount, binAmount;
    QString firstNo, lastNo; // the day's receipts (not refunds) in counter order
    int gaps = 0;            // numbers missing from the day's series (every operator's)
    QStringList gapTexts;    // "SJ…0003" or "SJ…0006 至 SJ…0007"
    QList<ClosingPayLine> lines;
    // The day's previous closing of the same operator (or of everyone).
    bool hasLast = false;
    QString lastClosingNo, lastClosedBy, lastClosedTime;
    Decimal lastExpected;
    QList<ClosingChange> changes; // since that closing, oldest first

    Decimal expected() const { return received + refunded; }
    bool anyCounted() const;
    Decimal counted() const;    // over the lines counted
    Decimal difference() const; // over the lines counted
};

// The slip of a day for an operator (empty: everyone). False after a reported
// database error (*out then holds what was read).
bool ComputeClosingSlip(const QDate& day, const QString& operatorName, ClosingSlip* out);

// What the cashier counted for line `line` of the slip: a number with at most
// two decimals ("" clears it). Empty when taken, else the message.
QString SetCountedAmount(ClosingSlip* slip, int line, const QString& text);

// Records the closing in one transaction under the numbering row's lock: the
// slip is worked out again there and refused (nothing written, *message says
// so) when the day's documents changed since it was shown, when the day lies
// ahead, or when a user who is not an administrator closes someone else's
// day. The closing's number (RJyyyyMMdd-N, N counting the day's closings) in
// *closingNo.
SaveResult ConfirmClosing(const ClosingSlip& slip, const QString& remark, QString* closingNo,
                          QString* message = nullptr);

// Who stored documents on the day, by name (the operators a closing may be for).
QStringList ClosingOperators(const QDate& day);

// The slip as a table for export: the captions, then a row per payment method,
// the totals, the counts and numbers, and the changes since the last closing.
QStringList ClosingHeader();
QList<QStringList> ClosingRows(const ClosingSlip& slip);
// One payment method's row of those (the printed slip's lines too).
QStringList ClosingLineRow(const ClosingPayLine& line);
// "张三 2024-05-01" / "全部操作员 2024-05-01"
QString ClosingTitle(const ClosingSlip& slip);
