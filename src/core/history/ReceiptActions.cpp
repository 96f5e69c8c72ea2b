#include "core/history/ReceiptActions.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/InChunks.h"
#include "core/history/ClosedDays.h"
#include "core/history/ReceiptLog.h"
#include "core/receipts/Refunds.h"
#include "core/history/ReceiptsChanged.h"

namespace {
// Commits, and tells the lists when it did.
bool committed(Transaction& t)
{
    if (!t.commit()) return false;
    ReceiptsChanged::notify();
    return true;
}
} // namespace

namespace {
// A change the rules refuse: said to the caller, or reported when it asked for nothing.
bool refused(const QString& method, const QString& why, QString* refusal)
{
    if (why.isEmpty()) return false;
    if (refusal) *refusal = why;
    else ReportError(method, why);
    return true;
}
} // namespace

bool SetReceiptStatus(const QString& receiptNo, const QString& status, const QString& reason, QString* refusal)
{
    const QString method = QStringLiteral("SetStatus");
    if (refused(method, ClosedDayRefusal({receiptNo}, reason), refusal)) return false;
    Transaction t(method);
    if (!t.isActive()) return false;
    const QString action = status == LogVoid() ? LogVoid() : LogStatus();
    if (!LogReceipts({receiptNo}, action, reason, status)) return false;
    if (ExecSQLRows(QStringLiteral(" update tb_ReceiptMain set \r\n Status = ?\r\n,StatusEditCount = "
                                   "ifnull(StatusEditCount, 0) + 1 \r\n,LastStatusEditor = ?\r\n,LastStatusEditTime = ?"
                                   "\r\n where ReceiptNo = ?"),
                    {status, AppState::CurrentUser.Realname, DateTimeText(Now()), receiptNo}) < 0)
        return false;
    if (refused(method, RefundFitProblem({receiptNo}), refusal)) return false;
    return committed(t);
}

int MoveReceiptsToBin(const QStringList& receiptNos, const QString& reason, QString* refusal)
{
    const QString method = QStringLiteral("DeleteReceipt");
    if (refused(method, ClosedDayRefusal(receiptNos, reason), refusal)) return -1;
    Transaction t(method);
    if (!t.isActive()) return -1;
    // Only the live ones are moved, and only they are recorded.
    const QStringList live = ValuesInChunks(
        QStringLiteral("select ReceiptNO from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 and ReceiptNO in (%1)"),
        receiptNos);
    if (!LogReceipts(live, LogDelete(), reason)) return -1;
    const int moved =
        ExecInChunks(QStringLiteral(" update tb_ReceiptMain set \r\n IsDeleted = 1\r\n,DeleteTime = ?\r\n,Deleter = ?"
                                   "\r\n where IfNull(IsDeleted,0) <> 1 and ReceiptNo in (%1)"),
                    live, {DateTimeText(Now()), AppState::CurrentUser.Realname});
    if (moved < 0 || refused(method, RefundFitProblem(live), refusal) || !committed(t)) return -1;
    return moved;
}

int MoveAllReceiptsToBin()
{
    Transaction t(QStringLiteral("DeleteReceipt"));
    if (!t.isActive()) return -1;
    const QStringList live =
        GetValueList(QStringLiteral("select ReceiptNO from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id"));
    if (!LogReceipts(live, LogDelete())) return -1;
    // Receipts already in the recycle bin keep who deleted them and when.
    const int moved = ExecSQLRows(QStringLiteral(" update tb_ReceiptMain set \r\n IsDeleted = 1\r\n,DeleteTime = ?"
                                                 "\r\n,Deleter = ?\r\n where IfNull(IsDeleted,0) <> 1"),
                                  {DateTimeText(Now()), AppState::CurrentUser.Realname});
    if (moved < 0 || !committed(t)) return -1;
    return moved;
}

bool CountReceiptPrints(const QStringList& receiptNos)
{
    Transaction t(QStringLiteral("AfterPrintReport"));
    if (!t.isActive()) return false;
    if (!LogReceipts(receiptNos, LogPrint())) return false;
    const QString who = AppState::CurrentUser.Realname, when = DateTimeText(Now());
    for (const QString& no : receiptNos)
        if (ExecSQLRows(QStringLiteral(" update tb_ReceiptMain  set  \r\n PrintCount      =ifnull(PrintCount, 0) + 1"
                                       "\r\n,LastPrintMan    =?\r\n,LastPrintTime   =?\r\n where ReceiptNo =?"),
                        {who, when, no}) < 0)
            return false;
    return committed(t);
}
