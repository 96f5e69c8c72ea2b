// Refund numbers and storing a refund: one transaction under the numbering
// row's lock, so that two desks refunding the same receipt at once never give
// back more than it holds, and never draw the same number.

#include "core/receipts/Refunds.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/ReceiptLog.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/users/DailyCode.h"
#include "core/receipts/ReceiptLines.h"
#include "core/users/Accounts.h"

namespace {

const QString kMethod = QStringLiteral("StoreRefund");

int dayNumber(const QDate& d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// A number in use by a stored document, or once used by a refund (a refund
// removed for good keeps its link, so its number is never drawn again).
bool refundNoTaken(const QString& no)
{
    return Exists(QStringLiteral("select ReceiptNO from tb_ReceiptMain where ReceiptNO = ? union all "
                                 "select RefundNO from tb_Refund where RefundNO = ?"),
                  {no, no});
}

QString firstStatus()
{
    const QString first = GetValueList(QStringLiteral("select Name from tb_Status order by ID")).value(0);
    return first.trimmed().isEmpty() ? QStringLiteral("正常") : first;
}

bool insertHeader(const RefundRequest& r, const RefundableReceipt& receipt, const QList<RefundLinePlan>& plan,
                  const RefundWording& wording, const QString& when)
{
    // The student and the bookkeeping names are the receipt's: the refund is its counterpart.
    const QStringList copied = {
        QStringLiteral("Accountant"), QStringLiteral("Cashier"),     QStringLiteral("School"),
        QStringLiteral("Grade"),      QStringLiteral("StudentName"), QStringLiteral("StudentPhone"),
        QStringLiteral("IDCard"),     QStringLiteral("Address"),     QStringLiteral("Major"),
        QStringLiteral("Teacher"),    QStringLiteral("Classtime"),   QStringLiteral("Classroom")};
    Query q;
    if (!GetQuery(q,
                  QStringLiteral("select %1 from tb_ReceiptMain where ReceiptNO = ?").arg(copied.join(u',')),
                  {receipt.receiptNo}) ||
        q.recordCount() == 0)
        return false;
    Decimal num;
    for (const RefundLinePlan& p : plan)
        num = num + p.num;
    const QString amount = NineDecimalText(-r.amount);
    const QString words = wording.wordsPrefix + AmountInWords(r.amount);
    const QString paytype = r.paytype.trimmed().isEmpty() ? receipt.paytype : r.paytype.trimmed();
    SqlParams params{firstStatus(),
                     r.refundNo,
                     when,
                     paytype,
                     AppState::CurrentUser.Realname,
                     (-num).toShortest(),
                     num.isZero() ? QuantityInWords(num) : wording.wordsPrefix + QuantityInWords(num),
                     amount,
                     words,
                     amount,
                     words,
                     QStringLiteral("退费原因：") + r.reason.trimmed()};
    for (int c = 0; c < copied.size(); ++c)
        params << q.value(0, c);
    return ExecSQLRows(
               QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, "
                              "Paytype, Creater, TotalNum, "
                              "TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, %1, PrintCount, "
                              "StatusEditCount, "
                              "DataEditCount) values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, %2, 0, 0, 0)")
                   .arg(copied.join(QStringLiteral(", ")),
                        QStringList(copied.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
               params) == 1;
}

bool insertLines(const RefundRequest& r, const RefundableReceipt& receipt, const QList<RefundLinePlan>& plan)
{
    static const QString statement = [] {
        QString cols = QStringLiteral(
            "[index], ReceiptNO, Code, Name, ProUnit, Num, Price, Discount, DiscountPrice, SubTotal");
        for (int i = 12; i >= 1; --i)
            cols += QStringLiteral(", SubTotal%1").arg(i);
        cols += QStringLiteral(", ActualSubTotal");
        for (int i = 12; i >= 1; --i)
            cols += QStringLiteral(", ActualSubTotal%1").arg(i);
        cols += QStringLiteral(", Remark");
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1, n = cols.count(u',') + 1; i < n; ++i)
            marks += QStringLiteral(", ?");
        return QStringLiteral("insert into tb_ReceiptDetail (%1) values (%2);\r\n").arg(cols, marks);
    }();
    const QString link =
        QStringLiteral("insert into tb_RefundDetail (RefundNO, RefundIndex, OriginalNO, OriginalIndex, "
                       "Num, Amount) values (?, ?, ?, ?, ?, ?);\r\n");
    QString batch;
    SqlParams params;
    int index = 0;
    for (const RefundLinePlan& p : plan) {
        const RefundableLine& l = *std::find_if(receipt.lines.cbegin(), receipt.lines.cend(),
                                                [&](const RefundableLine& x) { return x.index == p.index; });
        const QString amount = NineDecimalText(-p.amount);
        QString digits[13];
        SplitAmount(amount, digits);
        batch += statement;
        params << ++index << r.refundNo << l.code << l.name << l.unit << (-p.num).toShortest() << l.price
               << l.discount << l.discountPrice << amount;
        for (int i = 12; i >= 1; --i)
            params << digits[i];
        params << amount;
        for (int i = 12; i >= 1; --i)
            params << digits[i];
        params << QStringLiteral("原第 %1 行").arg(l.index);
        batch += link;
        params << r.refundNo << index << receipt.receiptNo << l.index << NineDecimalText(p.num)
               << NineDecimalText(p.amount);
    }
    return ExecSQLRows(batch, params) >= 0;
}

enum class Stop
{
    Before,
    AtCommit
};

SaveResult storeRefund(RefundRequest& r, QString* message, Stop* stop)
{
    const auto refuse = [message](const QString& why) {
        if (message) *message = why;
        return SaveResult::Refused;
    };
    Transaction t(kMethod);
    if (!t.isActive()) return SaveResult::Failed;
    // The numbering row stays locked until the refund is stored: the receipt's
    // lines are read and checked under it, so refunds never add up to more.
    if (ExecSQLRows(QStringLiteral("update tb_ReceiptNO set CurrNum = CurrNum")) < 0)
        return SaveResult::Failed;
    RefundableReceipt receipt;
    QString why;
    if (!LoadRefundable(r.originalNo, &receipt, &why)) return refuse(why);
    QList<RefundLinePlan> plan;
    if (const QString problem = PlanRefund(receipt, r.asks, &plan); !problem.isEmpty())
        return refuse(problem);
    r.amount = Decimal();
    for (const RefundLinePlan& p : plan)
        r.amount = r.amount + p.amount;
    QString problem;
    r.refundNo = NewRefundNo(&problem);
    if (r.refundNo.isEmpty()) return problem.isEmpty() ? SaveResult::Failed : refuse(problem);
    const QString when = DateTimeText(Now());
    const QString reason = r.reason.trimmed();
    if (!insertHeader(r, receipt, plan, LoadRefundWording(), when)) return SaveResult::Failed;
    if (!insertLines(r, receipt, plan)) return SaveResult::Failed;
    if (ExecSQLRows(QStringLiteral(
                        "insert into tb_Refund (RefundNO, OriginalNO, RefundTime, Refunder, Reason, Amount) "
                        "values (?, ?, ?, ?, ?, ?)"),
                    {r.refundNo, receipt.receiptNo, when, AppState::CurrentUser.Realname, reason,
                     NineDecimalText(r.amount)}) != 1)
        return SaveResult::Failed;
    if (!LogDocument(r.refundNo, LogRefund(), firstStatus(), NineDecimalText(-r.amount),
                     QStringLiteral("退收据 %1：%2").arg(receipt.receiptNo, reason)))
        return SaveResult::Failed;
    if (!LogReceipts({receipt.receiptNo}, LogRefund(),
                     QStringLiteral("退费单 %1 退 %2 元：%3").arg(r.refundNo, FixedText(r.amount), reason)))
        return SaveResult::Failed;
    *stop = Stop::AtCommit;
    return t.commit() ? SaveResult::Saved : SaveResult::Failed;
}

} // namespace

RefundWording LoadRefundWording()
{
    RefundWording w{QStringLiteral("TF"), QStringLiteral("退费单"), QStringLiteral("退")};
    Query q;
    if (!GetQuery(q, QStringLiteral("select CustomText, Title, WordsPrefix from tb_RefundNO")) ||
        q.recordCount() == 0)
        return w;
    w.prefix = q.asString(0, 0).trimmed();
    if (!q.asString(0, 1).trimmed().isEmpty()) w.title = q.asString(0, 1).trimmed();
    w.wordsPrefix = q.asString(0, 2).trimmed();
    return w;
}

QString NewRefundNo(QString* problem)
{
    Query rule, own;
    if (!GetQuery(rule, QStringLiteral("select * from tb_ReceiptNO")) ||
        !GetQuery(own, QStringLiteral("select CustomText, CurrDay, CurrNum from tb_RefundNO")))
        return {};
    if (rule.recordCount() == 0 || own.recordCount() == 0) {
        *problem = QStringLiteral("无法生成退费单编号：编号规则缺失，请在【单据编号】中保存编号规则");
        return {};
    }
    TReceiptNo r;
    r.CustomText = own.asString(0, 0).trimmed();
    r.FormatDate = rule.asString(0, QStringLiteral("FormatDate"));
    r.NumLong = static_cast<int>(rule.asInteger(0, QStringLiteral("NumLong")));
    r.OverAgain = rule.asInteger(0, QStringLiteral("OverAgain")) != 0;
    r.CurrDay = static_cast<int>(own.asInteger(0, 1));
    r.CurrNum = std::max(1, static_cast<int>(own.asInteger(0, 2)));
    if (r.CustomText.isEmpty() || r.CustomText == rule.asString(0, QStringLiteral("CustomText")).trimmed()) {
        *problem =
            QStringLiteral("无法生成退费单编号：退费单编号前缀“%1”与收据编号前缀相同，两种单据将无法区分。"
                           "请在【单据编号】中换一个收据编号前缀")
                .arg(r.CustomText);
        return {};
    }
    if (QString::number(r.CurrNum).size() > r.NumLong) ++r.NumLong;
    const int today = dayNumber(Now().date());
    if (r.OverAgain && today > r.CurrDay) r.CurrNum = 1;
    r.CurrDay = today;
    QString candidate = BuildReceiptNo(r, Now());
    while (refundNoTaken(candidate)) {
        ++r.CurrNum;
        candidate = BuildReceiptNo(r, Now());
    }
    if (ExecSQLRows(QStringLiteral("update tb_RefundNO set CurrDay = ?, CurrNum = ?"),
                    {r.CurrDay, r.CurrNum}) < 0)
        return {};
    return candidate;
}

SaveResult StoreRefund(RefundRequest& r, QString* message, QString* detail)
{
    if (!IsAdmin(AppState::CurrentUser)) {
        if (message) *message = QStringLiteral("只有管理员才能退费");
        return SaveResult::Refused;
    }
    if (r.reason.trimmed().isEmpty()) {
        if (message) *message = QStringLiteral("请填写退费原因");
        return SaveResult::Refused;
    }
    HeldReports held;
    Stop stop = Stop::Before;
    const SaveResult result = storeRefund(r, message, &stop);
    if (result != SaveResult::Failed || !ConnectionLost()) return result;
    // The connection was lost on the way: a COMMIT whose answer was lost may
    // have gone through. Looked up on a fresh connection by who made it and when.
    QStringList engine = held.take();
    bool stored = false, known = stop == Stop::Before;
    if (stop == Stop::AtCommit) {
        Query q;
        known =
            GetQuery(q,
                     QStringLiteral(
                         "select 1 from tb_Refund where RefundNO = ? and OriginalNO = ? and Refunder = ? "
                         "and Amount = ?"),
                     {r.refundNo, r.originalNo, AppState::CurrentUser.Realname, NineDecimalText(r.amount)}) &&
            !ConnectionLost();
        stored = known && q.recordCount() > 0;
    }
    engine << held.take();
    if (detail) *detail = engine.join(QStringLiteral("\n"));
    if (message)
        *message =
            stored ? QStringLiteral("与数据库的连接中断，但退费单已保存：单据号 %1").arg(r.refundNo)
            : known
                ? QStringLiteral("连接数据库失败，这次退费没有保存，请稍后重试。")
                : QStringLiteral(
                      "与数据库的连接中断，无法确认退费单 %1 是否已保存。请在连接恢复后到【历史记录】中查看，"
                      "再决定是否重新退费。")
                      .arg(r.refundNo);
    return stored ? SaveResult::Saved : SaveResult::Failed;
}
