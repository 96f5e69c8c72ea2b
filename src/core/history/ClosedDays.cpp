#include "core/history/ClosedDays.h"

#include "core/base/AppContext.h"
#include "core/db/InChunks.h"
#include "core/users/Accounts.h"

QStringList ReceiptsInClosedDays(const QStringList& receiptNos)
{
    if (receiptNos.isEmpty()) return {};
    const QStringList closed = ValuesInChunks(
        QStringLiteral(
            "select m.ReceiptNO from tb_ReceiptMain m where m.ReceiptNO in (%1) and exists (select 1 from "
            "tb_DailyClosing c where c.ClosingDay = substr(m.ReceiptDate, 1, 10) and (c.Operator = '' or "
            "c.Operator = m.Creater))"),
        receiptNos);
    QStringList out;
    for (const QString& no : receiptNos)
        if (closed.contains(no) && !out.contains(no)) out << no;
    return out;
}

QString ClosedDayRefusal(const QStringList& receiptNos, const QString& reason)
{
    const QStringList closed = ReceiptsInClosedDays(receiptNos);
    if (closed.isEmpty()) return {};
    QString which = closed.mid(0, 5).join(QStringLiteral("、"));
    if (closed.size() > 5) which += QStringLiteral(" 等 %1 张").arg(closed.size());
    if (!IsAdmin(AppState::CurrentUser))
        return QStringLiteral("收据 %1 所在的日期已日结，只有管理员才能改动").arg(which);
    if (reason.trimmed().isEmpty())
        return QStringLiteral("收据 %1 所在的日期已日结，改动须填写原因").arg(which);
    return {};
}
