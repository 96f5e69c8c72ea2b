#pragma once
// The trail of every change to a receipt. Each writer runs inside the
// transaction of the change it records, so the change and its row stand or fall
// together; rows are only ever added, never changed or removed.

#include "core/db/SqlStatement.h"
#include "core/db/Query.h"

#include <QString>
#include <QStringList>

// The actions the trail names.
QString LogNew();       // "新建"
QString LogEdit();      // "修改"
QString LogVoid();      // "作废"
QString LogStatus();    // "改状态": any other status change
QString LogPrint();     // "打印"
QString LogDelete();    // "删除": moved to the recycle bin
QString LogRestore();   // "恢复": back from the recycle bin
QString LogRemove();    // "彻底删除"
QString LogRefund();    // "退费": a refund stored, on the refund and on the receipt refunded
QString LogClosing();   // "日结": a daily closing confirmed, under the closing's number
QStringList LogActions(); // all of them, in that order

// This computer's name, as the trail records the desk.
QString DeskName();

// One row for each of the receipts (those of them that exist), with their
// status and 实收金额 as they stand now as the old values; newStatus and
// newActual replace them as the new values where given (null: unchanged).
// Call inside the change's transaction, before the change. False after a
// reported error.
bool LogReceipts(const QStringList& receiptNos, const QString& action, const QString& reason = QString(),
                 const QString& newStatus = QString(), const QString& newActual = QString());
// One row for a receipt just stored: no old values.
bool LogNewReceipt(const QString& receiptNo, const QString& status, const QString& actual);
// One row of the action for a document that has no old values (a refund just
// stored, a daily closing), with the amount it stands for and the reason.
bool LogDocument(const QString& number, const QString& action, const QString& status, const QString& actual,
                 const QString& reason);
// The statement LogNewReceipt runs, for work sent to the server in one go.
SqlStatement NewReceiptLogStatement(const QString& receiptNo, const QString& status, const QString& actual);

// A receipt's trail, oldest first.
bool ReceiptTrail(Query& q, const QString& receiptNo);
// The trail between two times ("yyyy-MM-dd HH:mm:ss", both included), newest
// first; user, action and receipt number narrow it when not empty.
bool ReadReceiptLog(Query& q, const QString& begin, const QString& end, const QString& user = QString(),
                    const QString& action = QString(), const QString& receiptNo = QString());
// Names of the users the trail holds, for the filter.
QStringList ReceiptLogUsers();
