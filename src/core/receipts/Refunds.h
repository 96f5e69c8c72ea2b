#pragma once
// Refunds (退费). A refund gives back part or all of what a receipt's lines
// still hold after earlier refunds. It is a document of its own in
// tb_ReceiptMain and tb_ReceiptDetail (its own number, negative amounts, dated
// when it is made), so lists, sums, statistics, printing and verification codes
// count it as they count receipts; tb_Refund and tb_RefundDetail link it to the
// receipt and its lines. Only live refunds count against a receipt: one voided
// or in the recycle bin gives its amount back to the receipt. Each store is one
// transaction together with its trail rows; values are bound.

#include "core/base/Decimal.h"
#include "core/receipts/ReceiptStore.h"

#include <QList>
#include <QString>
#include <QStringList>

// One line of a receipt as a refund sees it.
struct RefundableLine
{
    int index = 0;                                                    // the stored line number ([index])
    QString code, name, unit, price, discount, discountPrice, remark; // as stored
    Decimal num, actual;                                              // the line's quantity and 实收小计
    Decimal refundedNum, refundedAmount;                              // given back by live refunds
    Decimal leftNum() const { return num + -refundedNum; }
    Decimal leftAmount() const { return actual + -refundedAmount; }
};

struct RefundableReceipt
{
    QString receiptNo, receiptDate, status, paytype, creater, studentName;
    Decimal actual;      // the receipt's 实收金额
    Decimal refunded;    // given back by its live refunds
    QStringList refunds; // the numbers of its live refunds, oldest first
    QList<RefundableLine> lines;
    Decimal left() const { return actual + -refunded; }
};

// Reads the receipt with what its live refunds gave back. False when it cannot
// be refunded: *message then says why (not found, itself a refund, void, in the
// recycle bin, nothing left to give back, lines without their numbers).
bool LoadRefundable(const QString& receiptNo, RefundableReceipt* out, QString* message);

// What the operator typed for one line (either text may be empty).
struct RefundAsk
{
    int index = 0; // the line's stored number
    QString quantity, amount;
};

struct RefundLinePlan
{
    int index = 0;
    Decimal num, amount; // both positive; num 0 when only money is given back
};

// The money a quantity of the line gives back: its share of what the line
// still holds, rounded half up at the fen; all of it when the quantity is all
// that is left. Zero when the line holds no quantity.
Decimal RefundShare(const RefundableLine& line, Decimal quantity);

// Checks what was typed against what each line still holds and works out the
// amounts: an amount typed counts as typed (whole fen, above zero, at most what
// the line holds); a quantity alone gives its share (RefundShare). A quantity
// may not exceed what is left of the line. Empty when the plan can be stored,
// else the message naming the line.
QString PlanRefund(const RefundableReceipt& receipt, const QList<RefundAsk>& asks,
                   QList<RefundLinePlan>* plan);

struct RefundRequest
{
    QString originalNo;
    QList<RefundAsk> asks;
    QString reason;  // required
    QString paytype; // how the money goes back; empty: as the receipt was paid
    // Filled by a stored refund:
    QString refundNo;
    Decimal amount;
};

// Stores the refund as one transaction under the numbering row's lock: the
// receipt read again, the plan checked against it, a fresh refund number, the
// document and its lines, the links, and trail rows (退费) on the refund and on
// the receipt. Refused (with *message, nothing written) for a user who is not
// an administrator, an empty reason, or a plan the receipt no longer allows.
SaveResult StoreRefund(RefundRequest& r, QString* message = nullptr, QString* detail = nullptr);

// ---- numbers -------------------------------------------------------------------------
// The refund prefix (tb_RefundNO, "TF" as delivered), the printed title and the
// words before the amount in capital numerals, as stored.
struct RefundWording
{
    QString prefix, title, wordsPrefix;
};
RefundWording LoadRefundWording();
// Draws the next refund number: the refund prefix in place of the receipt
// rule's, the rule's date part and width, the refund counter (restarting every
// day when the rule does). Numbers any stored document or any refund ever
// carried are skipped. Empty with *problem when no number can be drawn (no
// rule, or a refund prefix equal to the receipts' so the two could not be
// told apart). Call inside the storing transaction.
QString NewRefundNo(QString* problem);

// ---- what other changes must respect ---------------------------------------------------
// The original a stored refund gives back to; empty for any other number.
QString RefundOriginal(const QString& refundNo);
// Why the document may not be edited in the entry window (a refund, or a
// receipt with live refunds); empty when it may.
QString RefundEditProblem(const QString& receiptNo);
// Whether the refunds still fit their receipts after a change to these
// documents made in the current transaction (a status change, the move to or
// from the recycle bin): the receipt of every live refund is itself live and
// not void, and no line gives back more than it holds. Empty when they fit,
// else the message; call before committing and roll back when it is not empty.
QString RefundFitProblem(const QStringList& numbers);

// For the lists: SQL columns over tb_ReceiptMain (unqualified, as in
// "select *, <columns> from tb_ReceiptMain"): RefundOf, the original's number
// for a refund (NULL otherwise), and Refunded, what live refunds gave back of
// a receipt (NULL when nothing).
QString RefundListColumns();
