#include "core/history/RecycleBin.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/InChunks.h"
#include "core/history/ClosedDays.h"
#include "core/history/ReceiptLog.h"
#include "core/receipts/Refunds.h"
#include "core/history/ReceiptsChanged.h"

namespace {

const QString kMethod = QStringLiteral("ExecSQL");

// Those of the receipts that are in the recycle bin: only they are restored or removed.
QStringList binned(const QStringList& receiptNos)
{
    return ValuesInChunks(QStringLiteral("select ReceiptNO from tb_ReceiptMain where IsDeleted = 1 and ReceiptNO in (%1)"),
                          receiptNos);
}

} // namespace

int UnDeleteReceipts(const QStringList& receiptNos, const QString& reason, QString* refusal)
{
    const auto refused = [refusal](const QString& why) {
        if (why.isEmpty()) return false;
        if (refusal) *refusal = why;
        else ReportError(kMethod, why);
        return true;
    };
    if (refused(ClosedDayRefusal(receiptNos, reason))) return -1;
    Transaction t(kMethod);
    if (!t.isActive()) return -1;
    if (!LogReceipts(binned(receiptNos), LogRestore(), reason)) return -1;
    const int restored =
        ExecInChunks(QStringLiteral(" update tb_ReceiptMain set \r\n IsDeleted = null, \r\n DeleteTime = "
                                   "null, \r\n Deleter = null \r\n where IsDeleted = 1\r\n and "
                                   "ReceiptNo in (%1)"),
                    receiptNos);
    if (restored < 0 || refused(RefundFitProblem(receiptNos)) || !t.commit()) return -1;
    ReceiptsChanged::notify();
    return restored;
}

int ShiftDeleteReceipts(const QStringList& receiptNos)
{
    Transaction t(kMethod);
    if (!t.isActive()) return -1;
    // The receipts' rows stay locked from here on: another desk removing or
    // restoring the same receipts at the same moment waits, and then finds
    // them gone rather than recording their removal a second time.
    if (ExecInChunks(QStringLiteral(" update tb_ReceiptMain set IsDeleted = IsDeleted \r\n where IsDeleted = 1 and "
                                   "ReceiptNo in (%1)"),
                    receiptNos) < 0)
        return -1;
    if (!LogReceipts(binned(receiptNos), LogRemove())) return -1;
    // The record of each removal goes with it: both or neither.
    const SqlParams who{DateTimeText(Now()), AppState::CurrentUser.Realname};
    if (ExecInChunks(QStringLiteral(
                        " insert into tb_ReceiptRemoval (ReceiptNO, ReceiptDate, Status, Total, Actual, "
                        "StudentName, Creater, DeleteTime, Deleter, RemoveTime, Remover)\r\n select ReceiptNO, "
                        "ReceiptDate, Status, Total, Actual, StudentName, Creater, DeleteTime, Deleter, ?, ?\r\n "
                        "from tb_ReceiptMain where IsDeleted = 1 and ReceiptNo in (%1) order by id"),
                    receiptNos, who) < 0)
        return -1;
    // Lines first, while their headers still tell which receipts are in the bin.
    if (ExecInChunks(QStringLiteral(
                        " delete from tb_ReceiptDetail \r\n where  ReceiptNo in (%1)\r\n and    ReceiptNo in "
                        "(select ReceiptNO from tb_ReceiptMain where IsDeleted = 1)"),
                    receiptNos) < 0)
        return -1;
    const int removed = ExecInChunks(
        QStringLiteral(" delete from tb_ReceiptMain \r\n where  IsDeleted = 1 \r\n and    ReceiptNo in (%1)"),
        receiptNos);
    if (removed < 0 || !t.commit()) return -1;
    return removed;
}
