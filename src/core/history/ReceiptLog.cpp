#include "core/history/ReceiptLog.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"

#include <QSysInfo>

QString LogNew() { return QStringLiteral("新建"); }
QString LogEdit() { return QStringLiteral("修改"); }
QString LogVoid() { return QStringLiteral("作废"); }
QString LogStatus() { return QStringLiteral("改状态"); }
QString LogPrint() { return QStringLiteral("打印"); }
QString LogDelete() { return QStringLiteral("删除"); }
QString LogRestore() { return QStringLiteral("恢复"); }
QString LogRemove() { return QStringLiteral("彻底删除"); }
QString LogRefund() { return QStringLiteral("退费"); }
QString LogClosing() { return QStringLiteral("日结"); }

QStringList LogActions()
{
    return {LogNew(),    LogEdit(),    LogVoid(),    LogStatus(), LogPrint(),
            LogDelete(), LogRestore(), LogRemove(), LogRefund(), LogClosing()};
}

QString DeskName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("本机") : name;
}

namespace {

// Both writers bind their ten values in this column order. The closing semicolon lets LogReceipts
// join many copies into one batch.
const QString kInsert = QStringLiteral(
    "insert into tb_ReceiptLog (ReceiptNO, LogTime, UserName, Desk, Action, OldStatus, NewStatus, OldActual, "
    "NewActual, Reason) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);\r\n");

// Numbers per statement: the engine takes at most 999 bound values in one.
constexpr qsizetype kChunk = 400;
// Rows per batch of inserts (10 values each).
constexpr int kRowsPerBatch = 90;

QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// Reads in chunks and writes in batches that run on across chunks. For 1000 stored numbers the
// reads take 400, 400 and 200; the first chunk sends four batches of 90 and carries 40 rows over,
// and the last flush writes the final 10.
bool LogReceipts(const QStringList& receiptNos, const QString& action, const QString& reason,
                 const QString& newStatus, const QString& newActual)
{
    const QString when = DateTimeText(Now());
    const QString who = AppState::CurrentUser.Realname;
    const QString desk = DeskName();
    QString batch;
    SqlParams params;
    int rows = 0;
    // An empty batch counts as success, so an empty list, or one that matches no stored receipt,
    // gives true with no row written.
    const auto flush = [&] {
        const bool ok = batch.isEmpty() || ExecSQLRows(batch, params) >= 0;
        batch.clear();
        params.clear();
        rows = 0;
        return ok;
    };
    for (qsizetype from = 0; from < receiptNos.size(); from += kChunk) {
        const QStringList chunk = receiptNos.mid(from, kChunk);
        const QStringList marks(chunk.size(), QStringLiteral("?"));
        Query q;
        if (!GetQuery(q,
                      QStringLiteral("select ReceiptNO, Status, Actual from tb_ReceiptMain where ReceiptNO in (%1) "
                                     "order by id")
                          .arg(marks.join(QStringLiteral(", "))),
                      SqlParams(chunk.begin(), chunk.end())))
            return false;
        for (int r = 0; r < q.recordCount(); ++r) {
            const QString status = q.asString(r, 1), actual = q.asString(r, 2);
            batch += kInsert;
            // Null and empty differ here: a null newStatus or newActual repeats the old value,
            // while an empty one that is not null is stored as null. A status change that gives no
            // newActual thus shows the same amount as old and new.
            params << q.asString(r, 0) << when << who << desk << action << orNull(status)
                   << orNull(newStatus.isNull() ? status : newStatus) << orNull(actual)
                   << orNull(newActual.isNull() ? actual : newActual) << orNull(reason);
            // 90 rows bind 900 values, below the limit of 999; 100 rows would bind 1000.
            if (++rows == kRowsPerBatch && !flush()) return false;
        }
    }
    return flush();
}

SqlStatement NewReceiptLogStatement(const QString& receiptNo, const QString& status, const QString& actual)
{
    return {kInsert, {receiptNo, DateTimeText(Now()), AppState::CurrentUser.Realname, DeskName(), LogNew(), QVariant(),
                      orNull(status), QVariant(), orNull(actual), QVariant()}};
}

bool LogNewReceipt(const QString& receiptNo, const QString& status, const QString& actual)
{
    const SqlStatement s = NewReceiptLogStatement(receiptNo, status, actual);
    return ExecSQLRows(s.sql, s.params) >= 0;
}

bool LogDocument(const QString& number, const QString& action, const QString& status, const QString& actual,
                 const QString& reason)
{
    return ExecSQLRows(kInsert, {number, DateTimeText(Now()), AppState::CurrentUser.Realname, DeskName(), action,
                                 QVariant(), orNull(status), QVariant(), orNull(actual), orNull(reason)}) >= 0;
}

// Ordered by id, since changes within the same second have equal LogTime.
bool ReceiptTrail(Query& q, const QString& receiptNo)
{
    return GetQuery(q,
                    QStringLiteral("select LogTime, UserName, Desk, Action, OldStatus, NewStatus, OldActual, "
                                   "NewActual, Reason from tb_ReceiptLog where ReceiptNO = ? order by id"),
                    {receiptNo});
}

// Placeholders are matched by position, so each condition and its value must be appended together,
// after the two times.
bool ReadReceiptLog(Query& q, const QString& begin, const QString& end, const QString& user, const QString& action,
                    const QString& receiptNo)
{
    QString sql = QStringLiteral("select LogTime, ReceiptNO, UserName, Desk, Action, OldStatus, NewStatus, OldActual, "
                                 "NewActual, Reason from tb_ReceiptLog where LogTime between ? and ?");
    SqlParams params{begin, end};
    if (!user.isEmpty()) {
        sql += QStringLiteral(" and UserName = ?");
        params << user;
    }
    if (!action.isEmpty()) {
        sql += QStringLiteral(" and Action = ?");
        params << action;
    }
    if (!receiptNo.isEmpty()) {
        sql += QStringLiteral(" and ReceiptNO = ?");
        params << receiptNo;
    }
    sql += QStringLiteral(" order by id desc");
    return GetQuery(q, sql, params);
}

QStringList ReceiptLogUsers()
{
    return GetValueList(QStringLiteral("select distinct UserName from tb_ReceiptLog where UserName is not null "
                                       "order by UserName"));
}
