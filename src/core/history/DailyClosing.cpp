#include "core/history/DailyClosing.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/NumberAudit.h"
#include "core/history/ReceiptLog.h"
#include "core/masterdata/BaseHelper.h"
#include "core/users/Accounts.h"

#include <QHash>
#include <algorithm>

namespace {

const QString kVoid = QStringLiteral("作废");
const QString kJoin = QStringLiteral("、");
const QString kNoPaytype = QStringLiteral("（未填写）");

Decimal stored(const QString& text)
{
    Decimal d;
    return ReadNumber(text, &d) ? d : Decimal();
}

// A payment text as the slip lists it: one method, or several as one line.
QString payLineName(const QString& paytype, bool* mixed)
{
    QStringList parts;
    for (const QString& p : paytype.split(kJoin))
        if (!p.trimmed().isEmpty()) parts << p.trimmed();
    *mixed = parts.size() > 1;
    return parts.isEmpty() ? kNoPaytype : parts.join(kJoin);
}

// The day as the stored texts bound it, and the operator's condition.
struct DayScope
{
    SqlParams period;
    QString creater; // " and Creater = ?" or nothing
    SqlParams params() const { return period + (creater.isEmpty() ? SqlParams() : SqlParams{op}); }
    QVariant op;
};

DayScope scopeOf(const QDate& day, const QString& operatorName)
{
    DayScope s;
    s.period = {DateText(day) + QStringLiteral(" 00:00:00"), DateText(day) + QStringLiteral(" 23:59:59")};
    if (!operatorName.isEmpty()) {
        s.creater = QStringLiteral(" and Creater = ?");
        s.op = operatorName;
    }
    return s;
}

bool readDocuments(const DayScope& scope, ClosingSlip* slip)
{
    Query q;
    if (!GetQuery(
            q,
            QStringLiteral("select ReceiptNO, Status, Paytype, Actual, IsDeleted, (select f.OriginalNO from "
                           "tb_Refund f where f.RefundNO = tb_ReceiptMain.ReceiptNO) as RefundOf "
                           "from tb_ReceiptMain where ReceiptDate between ? and ?") +
                scope.creater,
            scope.params()))
        return false;
    // Lines in the order of the payment list, then mixed ones, then others by text.
    const QStringList order = GetNameList(QStringLiteral("tb_Paytype"));
    QHash<QString, int> lineOf;
    for (int r = 0; r < q.recordCount(); ++r) {
        const Decimal actual = stored(q.asString(r, 3));
        if (q.asInteger(r, 4) == 1) {
            ++slip->inBin;
            slip->binAmount = slip->binAmount + actual;
            continue;
        }
        if (q.asString(r, 1) == kVoid) {
            ++slip->voided;
            slip->voidedAmount = slip->voidedAmount + actual;
            continue;
        }
        const bool refund = !q.asString(r, 5).isEmpty();
        bool mixed = false;
        const QString name = payLineName(q.asString(r, 2), &mixed);
        auto at = lineOf.find(name);
        if (at == lineOf.end()) {
            at = lineOf.insert(name, static_cast<int>(slip->lines.size()));
            ClosingPayLine line;
            line.paytype = name;
            line.mixed = mixed;
            slip->lines << line;
        }
        ClosingPayLine& line = slip->lines[at.value()];
        if (refund) {
            ++line.refunds;
            ++slip->refunds;
            line.refunded = line.refunded + actual;
            slip->refunded = slip->refunded + actual;
        } else {
            ++line.receipts;
            ++slip->receipts;
            line.received = line.received + actual;
            slip->received = slip->received + actual;
        }
    }
    const auto rank = [&order](const ClosingPayLine& l) {
        const qsizetype at = order.indexOf(l.paytype);
        return at >= 0 ? static_cast<int>(at) : l.mixed ? 100000 : 200000;
    };
    std::stable_sort(slip->lines.begin(), slip->lines.end(),
                     [&](const ClosingPayLine& a, const ClosingPayLine& b) {
                         const int ra = rank(a), rb = rank(b);
                         return ra != rb ? ra < rb : (ra >= 100000 && a.paytype < b.paytype);
                     });
    return true;
}

// First and last receipt number and the gaps, from the numbering audit of the day.
bool readNumbers(const QDate& day, const QString& operatorName, ClosingSlip* slip)
{
    QList<AuditDay> days;
    if (!AuditNumbers(day, day, &days)) return false;
    if (days.isEmpty()) return true;
    const AuditDay& d = days.first();
    slip->gaps = d.gaps;
    for (const AuditEntry& e : d.entries) {
        if (e.kind == AuditKind::Gap) {
            slip->gapTexts << (e.lastNo.isEmpty() ? e.receiptNo
                                                  : e.receiptNo + QStringLiteral(" 至 ") + e.lastNo);
            continue;
        }
        if (e.refund || (!operatorName.isEmpty() && e.creater != operatorName)) continue;
        if (slip->firstNo.isEmpty()) slip->firstNo = e.receiptNo;
        slip->lastNo = e.receiptNo;
    }
    return true;
}

bool readLastClosing(const QDate& day, const QString& operatorName, ClosingSlip* slip)
{
    Query q;
    if (!GetQuery(
            q,
            QStringLiteral("select ClosingNO, ClosedBy, ClosedTime, Expected from tb_DailyClosing where "
                           "ClosingDay = ? and Operator = ? order by id desc"),
            {DateText(day), operatorName}))
        return false;
    if (q.recordCount() == 0) return true;
    slip->hasLast = true;
    slip->lastClosingNo = q.asString(0, 0);
    slip->lastClosedBy = q.asString(0, 1);
    slip->lastClosedTime = q.asString(0, 2);
    slip->lastExpected = stored(q.asString(0, 3));
    return true;
}

// The trail rows of the day's documents after the last closing: what the slip
// now shows differently. Prints change no money; a refund of one of the day's
// receipts made on a later day counts on that day, not on this one.
bool readChanges(const DayScope& scope, ClosingSlip* slip)
{
    if (!slip->hasLast) return true;
    Query q;
    // After the closing's own trail row: in the trail's order, not by the clock's second.
    SqlParams params{slip->lastClosingNo, LogClosing(), LogPrint(), LogClosing()};
    params << scope.params() << scope.params() << LogRefund();
    if (!GetQuery(
            q,
            QStringLiteral(
                "select LogTime, ReceiptNO, UserName, Action, OldStatus, NewStatus, OldActual, "
                "NewActual, Reason from tb_ReceiptLog where id > (select max(id) from tb_ReceiptLog where "
                "ReceiptNO = ? and Action = ?) and Action <> ? and Action <> ? "
                "and ReceiptNO in (select ReceiptNO from tb_ReceiptMain where ReceiptDate between ? and ?") +
                scope.creater +
                QStringLiteral(
                    " union select ReceiptNO from tb_ReceiptRemoval where ReceiptDate between ? and ?") +
                scope.creater +
                QStringLiteral(") and not (Action = ? and ReceiptNO not in (select RefundNO from tb_Refund)) "
                               "order by id"),
            params))
        return false;
    for (int r = 0; r < q.recordCount(); ++r) {
        ClosingChange c;
        c.time = q.asString(r, 0);
        c.receiptNo = q.asString(r, 1);
        c.user = q.asString(r, 2);
        c.action = q.asString(r, 3);
        c.oldStatus = q.asString(r, 4);
        c.newStatus = q.asString(r, 5);
        const auto money = [&](int col) {
            return q.asString(r, col).isEmpty() ? QString() : FixedText(stored(q.asString(r, col)));
        };
        c.oldActual = money(6);
        c.newActual = money(7);
        c.reason = q.asString(r, 8);
        slip->changes << c;
    }
    return true;
}

// The figures two slips of one day must share for a closing to stand for what was shown.
bool sameFigures(const ClosingSlip& a, const ClosingSlip& b)
{
    if (a.receipts != b.receipts || a.refunds != b.refunds || a.voided != b.voided || a.inBin != b.inBin ||
        a.removed != b.removed || a.expected() != b.expected() || a.lines.size() != b.lines.size() ||
        a.changes.size() != b.changes.size() || a.lastClosingNo != b.lastClosingNo)
        return false;
    for (qsizetype i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].paytype != b.lines[i].paytype || a.lines[i].expected() != b.lines[i].expected())
            return false;
    return true;
}

QString nullOr(bool has, const Decimal& value)
{
    return has ? NineDecimalText(value) : QString();
}

QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

bool ClosingSlip::anyCounted() const
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const ClosingPayLine& l) { return l.counted; });
}

Decimal ClosingSlip::counted() const
{
    Decimal sum;
    for (const ClosingPayLine& l : lines)
        if (l.counted) sum = sum + l.countedAmount;
    return sum;
}

Decimal ClosingSlip::difference() const
{
    Decimal sum;
    for (const ClosingPayLine& l : lines)
        if (l.counted) sum = sum + l.difference();
    return sum;
}

bool ComputeClosingSlip(const QDate& day, const QString& operatorName, ClosingSlip* out)
{
    *out = ClosingSlip();
    out->day = day;
    out->operatorName = operatorName.trimmed();
    const DayScope scope = scopeOf(day, out->operatorName);
    if (!readDocuments(scope, out)) return false;
    const QStringList removed = GetValueList(
        QStringLiteral("select count(*) from tb_ReceiptRemoval where ReceiptDate between ? and ?") +
            scope.creater,
        scope.params());
    out->removed = removed.value(0).toInt();
    return readNumbers(day, out->operatorName, out) && readLastClosing(day, out->operatorName, out) &&
           readChanges(scope, out);
}

QString SetCountedAmount(ClosingSlip* slip, int line, const QString& text)
{
    if (line < 0 || line >= slip->lines.size()) return QStringLiteral("没有这一行");
    ClosingPayLine& l = slip->lines[line];
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        l.counted = false;
        l.countedAmount = Decimal();
        return {};
    }
    Decimal v;
    if (!ReadNumber(t, &v)) return QStringLiteral("“%1”的实点金额不是有效的数字：%2").arg(l.paytype, t);
    if (v != v.rounded(2)) return QStringLiteral("“%1”的实点金额只能精确到分：%2").arg(l.paytype, t);
    l.counted = true;
    l.countedAmount = v;
    return {};
}

QStringList ClosingOperators(const QDate& day)
{
    const SqlParams period{DateText(day) + QStringLiteral(" 00:00:00"),
                           DateText(day) + QStringLiteral(" 23:59:59")};
    QStringList names =
        GetValueList(QStringLiteral("select distinct Creater from tb_ReceiptMain where ReceiptDate "
                                    "between ? and ? and Creater is not null and Creater <> ''"),
                     period);
    // In code point order on either store, whatever the server's collation.
    std::sort(names.begin(), names.end());
    return names;
}

SaveResult ConfirmClosing(const ClosingSlip& slip, const QString& remark, QString* closingNo,
                          QString* message)
{
    const auto refuse = [message](const QString& why) {
        if (message) *message = why;
        return SaveResult::Refused;
    };
    if (slip.day > Now().date())
        return refuse(QStringLiteral("%1 还没有到，不能日结").arg(DateText(slip.day)));
    if (!IsAdmin(AppState::CurrentUser) && slip.operatorName != AppState::CurrentUser.Realname)
        return refuse(QStringLiteral("只有管理员才能为其他操作员日结"));
    Transaction t(QStringLiteral("ConfirmClosing"));
    if (!t.isActive()) return SaveResult::Failed;
    // Under the numbering row's lock no document of the day can come or change.
    if (ExecSQLRows(QStringLiteral("update tb_ReceiptNO set CurrNum = CurrNum")) < 0)
        return SaveResult::Failed;
    ClosingSlip now;
    if (!ComputeClosingSlip(slip.day, slip.operatorName, &now)) return SaveResult::Failed;
    if (!sameFigures(slip, now))
        return refuse(QStringLiteral("日结单统计之后，这一天的单据又有变动。请重新统计，核对后再确认日结。"));
    const QString day = DateText(slip.day);
    const QStringList count =
        GetValueList(QStringLiteral("select count(*) from tb_DailyClosing where ClosingDay = ?"), {day});
    if (count.isEmpty()) return SaveResult::Failed;
    *closingNo = QStringLiteral("RJ%1-%2")
                     .arg(slip.day.toString(QStringLiteral("yyyyMMdd")))
                     .arg(count.value(0).toInt() + 1);
    const QString when = DateTimeText(Now());
    const bool counted = slip.anyCounted();
    if (ExecSQLRows(
            QStringLiteral(
                "insert into tb_DailyClosing (ClosingNO, ClosingDay, Operator, ClosedBy, ClosedTime, Desk, "
                "Receipts, Voided, Refunds, InBin, FirstNO, LastNO, Gaps, Received, Refunded, Expected, "
                "Counted, Difference, Remark) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?)"),
            {*closingNo, day, slip.operatorName, AppState::CurrentUser.Realname, when, DeskName(),
             slip.receipts, slip.voided, slip.refunds, slip.inBin, orNull(slip.firstNo), orNull(slip.lastNo),
             slip.gaps, NineDecimalText(slip.received), NineDecimalText(slip.refunded),
             NineDecimalText(slip.expected()), orNull(nullOr(counted, slip.counted())),
             orNull(nullOr(counted, slip.difference())), orNull(remark.trimmed())}) != 1)
        return SaveResult::Failed;
    for (const ClosingPayLine& l : slip.lines)
        if (ExecSQLRows(
                QStringLiteral(
                    "insert into tb_DailyClosingLine (ClosingNO, Paytype, Receipts, Refunds, "
                    "Received, Refunded, Expected, Counted, Difference) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {*closingNo, l.paytype, l.receipts, l.refunds, NineDecimalText(l.received),
                 NineDecimalText(l.refunded), NineDecimalText(l.expected()),
                 orNull(nullOr(l.counted, l.countedAmount)), orNull(nullOr(l.counted, l.difference()))}) != 1)
            return SaveResult::Failed;
    QString summary = QStringLiteral("%1：应交 %2").arg(ClosingTitle(slip), FixedText(slip.expected()));
    if (counted)
        summary +=
            QStringLiteral("，实点 %1，差额 %2").arg(FixedText(slip.counted()), FixedText(slip.difference()));
    if (!remark.trimmed().isEmpty()) summary += QStringLiteral("；") + remark.trimmed();
    if (!LogDocument(*closingNo, LogClosing(), QString(), NineDecimalText(slip.expected()), summary))
        return SaveResult::Failed;
    return t.commit() ? SaveResult::Saved : SaveResult::Failed;
}

QString ClosingTitle(const ClosingSlip& slip)
{
    return (slip.operatorName.isEmpty() ? QStringLiteral("全部操作员") : slip.operatorName) + u' ' +
           DateText(slip.day);
}

QStringList ClosingHeader()
{
    return {QStringLiteral("项目"),     QStringLiteral("收据张数"), QStringLiteral("收款金额"),
            QStringLiteral("退费张数"), QStringLiteral("退费金额"), QStringLiteral("应交金额"),
            QStringLiteral("实点金额"), QStringLiteral("差额")};
}

QStringList ClosingLineRow(const ClosingPayLine& l)
{
    return {l.mixed ? l.paytype + QStringLiteral("（合付）") : l.paytype,
            QString::number(l.receipts),
            FixedText(l.received),
            QString::number(l.refunds),
            FixedText(l.refunded),
            FixedText(l.expected()),
            l.counted ? FixedText(l.countedAmount) : QString(),
            l.counted ? FixedText(l.difference()) : QString()};
}

QList<QStringList> ClosingRows(const ClosingSlip& slip)
{
    QList<QStringList> rows;
    for (const ClosingPayLine& l : slip.lines) rows << ClosingLineRow(l);
    const bool counted = slip.anyCounted();
    rows << QStringList{QStringLiteral("合计"),
                        QString::number(slip.receipts),
                        FixedText(slip.received),
                        QString::number(slip.refunds),
                        FixedText(slip.refunded),
                        FixedText(slip.expected()),
                        counted ? FixedText(slip.counted()) : QString(),
                        counted ? FixedText(slip.difference()) : QString()};
    const auto note = [&rows](const QString& what, const QString& text) {
        rows << QStringList{what, text, QString(), QString(), QString(), QString(), QString(), QString()};
    };
    note(QStringLiteral("作废"),
         QStringLiteral("%1 张 %2 元（不计入应交）").arg(slip.voided).arg(FixedText(slip.voidedAmount)));
    note(QStringLiteral("回收站"),
         QStringLiteral("%1 张 %2 元（不计入应交）").arg(slip.inBin).arg(FixedText(slip.binAmount)));
    if (slip.removed > 0) note(QStringLiteral("已彻底删除"), QStringLiteral("%1 张").arg(slip.removed));
    note(QStringLiteral("起止单号"), slip.firstNo.isEmpty()
                                         ? QStringLiteral("（无）")
                                         : slip.firstNo + QStringLiteral(" 至 ") + slip.lastNo);
    note(QStringLiteral("缺号"),
         slip.gaps == 0 ? QStringLiteral("无")
                        : QStringLiteral("%1 个：%2").arg(slip.gaps).arg(slip.gapTexts.join(kJoin)));
    if (slip.hasLast)
        note(QStringLiteral("上次日结"), QStringLiteral("%1 %2 于 %3，应交 %4")
                                             .arg(slip.lastClosingNo, slip.lastClosedBy, slip.lastClosedTime,
                                                  FixedText(slip.lastExpected)));
    for (const ClosingChange& c : slip.changes) {
        QString what = c.action;
        if (c.oldStatus != c.newStatus && !c.newStatus.isEmpty())
            what += QStringLiteral("：%1 → %2")
                        .arg(c.oldStatus.isEmpty() ? QStringLiteral("（无）") : c.oldStatus, c.newStatus);
        if (c.oldActual != c.newActual)
            what += QStringLiteral("；实收 %1 → %2")
                        .arg(c.oldActual.isEmpty() ? QStringLiteral("（无）") : c.oldActual, c.newActual);
        if (!c.reason.isEmpty()) what += QStringLiteral("；原因：") + c.reason;
        note(QStringLiteral("日结后变动"),
             QStringLiteral("%1 %2 %3 %4").arg(c.time, c.receiptNo, c.user, what));
    }
    return rows;
}

QString ClosingChangeText(const ClosingChange& c)
{
    QStringList parts;
    if (c.oldStatus != c.newStatus && !c.newStatus.isEmpty())
        parts << QStringLiteral("%1 → %2").arg(c.oldStatus.isEmpty() ? QStringLiteral("（新）") : c.oldStatus,
                                               c.newStatus);
    if (c.oldActual != c.newActual && !c.newActual.isEmpty())
        parts << QStringLiteral("实收 %1 → %2")
                     .arg(c.oldActual.isEmpty() ? QStringLiteral("（新）") : c.oldActual, c.newActual);
    if (!c.reason.isEmpty()) parts << QStringLiteral("原因：") + c.reason;
    return parts.join(QStringLiteral("；"));
}
