#pragma once
// Receipts stored as the entry window stores them (StoreNewReceipt), at the
// clock's time and by the signed-in user, for the refund and closing tests.

#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/users/DailyCode.h"
#include "core/receipts/ReceiptLines.h"
#include "core/receipts/ReceiptStore.h"

#include <QList>
#include <QString>

struct FixtureLine
{
    const char* name;
    const char* num;
    const char* price;
};

// The receipt's number, or empty when it was not stored.
inline QString StoreTestReceipt(const QList<FixtureLine>& lines,
                                const QString& paytype = QStringLiteral("现金"),
                                const QString& student = QStringLiteral("张三"))
{
    CollectedReceipt r;
    r.main.ReceiptNo = NewReceiptNo();
    r.main.Status = QStringLiteral("正常");
    r.main.ReceiptDate = DateTimeText(Now());
    r.main.Paytype = paytype;
    r.main.Cashier = QStringLiteral("赵出纳");
    r.student.StudentName = student;
    for (const FixtureLine& f : lines) {
        ReceiptLine l;
        l[ColName] = QString::fromUtf8(f.name);
        l[ColUnit] = QStringLiteral("节");
        l[ColNum] = QString::fromLatin1(f.num);
        l[ColPrice] = QString::fromLatin1(f.price);
        l[ColDiscount] = QStringLiteral("10");
        r.lines << l;
        RecalculateLine(r.lines, static_cast<int>(r.lines.size()) - 1, false);
    }
    const LineTotals t = SumLines(r.lines);
    r.totalText = FixedText(t.total);
    r.actualText = FixedText(t.actual);
    return StoreNewReceipt(r) == SaveResult::Saved ? r.main.ReceiptNo : QString();
}

// Signs in as an administrator (or an ordinary user) of that name, for the core's rights checks.
inline void SignInForTest(const QString& name, bool admin = true)
{
    AppState::CurrentUser.Realname = name;
    AppState::CurrentUser.Power = admin ? QStringLiteral("管理员") : QStringLiteral("普通用户");
}
