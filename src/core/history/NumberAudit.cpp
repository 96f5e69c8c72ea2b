#include "core/history/NumberAudit.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/Decimal.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/Refunds.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <algorithm>

namespace {

struct Rule
{
    QString prefix, pattern;
    bool dailyRestart = false;
    bool timeInPattern = false; // the date part changes within a day
    // Every pattern letter gives digits of a fixed width (years of four), so the
    // date part is as long on every day: worked out once, not per number.
    qsizetype dateLength = 0;
};

Rule loadRule()
{
    Rule r;
    Query q;
    if (!GetQuery(q, QStringLiteral(" select * from tb_ReceiptNO ")) || q.recordCount() == 0) return r;
    r.prefix = q.asString(0, QStringLiteral("CustomText")).trimmed();
    r.pattern = q.asString(0, QStringLiteral("FormatDate"));
    if (r.pattern.trimmed().isEmpty()) r.pattern.clear();
    r.dailyRestart = q.asInteger(0, QStringLiteral("OverAgain")) != 0;
    for (const char* letters : {"HH", "mm", "ss", "ZZZ"})
        if (r.pattern.contains(QLatin1String(letters))) r.timeInPattern = true;
    if (!r.pattern.isEmpty())
        r.dateLength = FormatDateTimePattern(QDateTime(QDate(2000, 1, 1), QTime()), r.pattern).size();
    return r;
}

// Splits a number into the part before its counter and the counter; false
// when the number was not made by this rule.
bool splitNumber(const Rule& rule, const QString& no, QString* stem, QString* digits)
{
    if (!no.startsWith(rule.prefix)) return false;
    const qsizetype at = rule.prefix.size() + rule.dateLength;
    if (no.size() <= at || no.size() - at > 18) return false;
    const QString rest = no.mid(at);
    if (!std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return false;
    *stem = no.left(at);
    *digits = rest;
    return true;
}

// An amount that cannot be read counts as a default Decimal and does not stop the audit.
Decimal amountOf(const QString& stored)
{
    Decimal d;
    return ReadNumber(stored, &d) ? d : Decimal();
}

// A receipt together with the two parts of its number. Both parts stay empty when the number does
// not fit the rule; gapsOf needs them to write missing numbers in the style of their neighbour.
struct Located
{
    AuditEntry entry;
    QString stem, digits;
};

// Receipts and refunds are numbered in series of their own.
struct Rules
{
    Rule receipts, refunds;
    const Rule& of(const AuditEntry& e) const { return e.refund ? refunds : receipts; }
};

// The missing counters between the day's numbers, as gap entries.
QList<AuditEntry> gapsOf(const Rule& rule, const QList<Located>& numbered)
{
    // Expects the list sorted by counter. Counters 3 and 7 written with four digits give one gap
    // from "0004" to "0006" with a count of 3.
    QList<AuditEntry> gaps;
    const auto missing = [&](const Located& near, qint64 first, qint64 last) {
        // Neighbouring counters such as 5 and 6 give the range 6 to 5, and a repeated 5 gives 6 to
        // 4; both are empty and add nothing.
        if (first > last) return;
        const auto text = [&](qint64 counter) {
            const QString digits = QString::number(counter).rightJustified(near.digits.size(), u'0');
            // With a time in the pattern the stem differs from receipt to receipt, so the full
            // missing number cannot be rebuilt and only its counter is shown. Otherwise the
            // neighbour's stem and digit width are used.
            return rule.timeInPattern ? QStringLiteral("（计数 %1）").arg(digits) : near.stem + digits;
        };
        AuditEntry g;
        g.kind = AuditKind::Gap;
        g.counter = first;
        // Capped so that a very wide gap still fits in an int.
        g.count = static_cast<int>(std::min<qint64>(last - first + 1, 1'000'000'000));
        g.receiptNo = text(first);
        // Stays empty for a single missing number; AuditRows relies on this to choose between one
        // number and a range.
        if (last > first) g.lastNo = text(last);
        gaps << g;
    };
    if (numbered.isEmpty()) return gaps;
    // Only a counter that restarts daily is known to begin at 1, so a day starting at 3 then lacks
    // 1 and 2. Otherwise just the holes between the day's own numbers are found. Nothing is
    // reported after the last one.
    if (rule.dailyRestart) missing(numbered.first(), 1, numbered.first().entry.counter - 1);
    for (qsizetype i = 1; i < numbered.size(); ++i)
        missing(numbered.at(i - 1), numbered.at(i - 1).entry.counter + 1, numbered.at(i).entry.counter - 1);
    return gaps;
}

void addToTotals(AuditDay& day, const AuditEntry& e)
{
    if (e.kind == AuditKind::Gap) {
        day.gaps += e.count;
        return;
    }
    ++day.receipts;
    if (e.dataEditCount > 0) ++day.edited;
    if (e.sameNumber > 1) ++day.duplicates;
    switch (e.kind) {
    case AuditKind::Live:
        if (e.refund) {
            ++day.refunds;
            day.refundActual = day.refundActual + e.actual;
        } else {
            ++day.live;
        }
        day.liveActual = day.liveActual + e.actual;
        break;
    case AuditKind::Void:
        ++day.voided;
        day.voidActual = day.voidActual + e.actual;
        break;
    case AuditKind::InBin:
        ++day.inBin;
        day.binActual = day.binActual + e.actual;
        break;
    case AuditKind::Removed:
        ++day.removed;
        day.removedActual = day.removedActual + e.actual;
        break;
    case AuditKind::Gap:
        break;
    }
}

// One series' numbered entries in counter order with the gaps between them.
QList<AuditEntry> inCounterOrder(const Rule& rule, QList<Located> numbered)
{
    std::stable_sort(numbered.begin(), numbered.end(), [](const Located& a, const Located& b) {
        return a.entry.counter != b.entry.counter ? a.entry.counter < b.entry.counter : a.entry.time < b.entry.time;
    });
    QList<AuditEntry> entries;
    for (const Located& l : numbered) entries << l.entry;
    entries << gapsOf(rule, numbered);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AuditEntry& a, const AuditEntry& b) { return a.counter < b.counter; });
    return entries;
}

AuditDay buildDay(const QDate& date, const Rules& rules, QList<Located> located)
{
    AuditDay day;
    day.day = date;
    QList<Located> receipts, refunds, others;
    for (Located& l : located) (l.entry.counter < 0 ? others : l.entry.refund ? refunds : receipts) << l;
    std::stable_sort(others.begin(), others.end(),
                     [](const Located& a, const Located& b) { return a.entry.receiptNo < b.entry.receiptNo; });
    QList<AuditEntry> entries = inCounterOrder(rules.receipts, receipts);
    entries << inCounterOrder(rules.refunds, refunds);
    for (const Located& l : others) entries << l.entry;
    for (const AuditEntry& e : entries) addToTotals(day, e);
    day.entries = entries;
    return day;
}

} // namespace

QString AuditEntryKindText(const AuditEntry& e)
{
    if (!e.refund || e.kind == AuditKind::Gap) return AuditKindText(e.kind);
    return e.kind == AuditKind::Live ? QStringLiteral("退费") : QStringLiteral("退费（%1）").arg(AuditKindText(e.kind));
}

QString AuditKindText(AuditKind kind)
{
    switch (kind) {
    case AuditKind::Live: return QStringLiteral("正常");
    case AuditKind::Void: return QStringLiteral("作废");
    case AuditKind::InBin: return QStringLiteral("在回收站");
    case AuditKind::Removed: return QStringLiteral("已彻底删除");
    case AuditKind::Gap: return QStringLiteral("缺号");
    }
    return QString();
}

bool AuditNumbers(const QDate& from, const QDate& to, QList<AuditDay>* out)
{
    out->clear();
    const SqlParams period{DateText(from) + QStringLiteral(" 00:00:00"), DateText(to) + QStringLiteral(" 23:59:59")};
    Query stored, removed, closings;
    if (!GetQuery(stored,
                  QStringLiteral(" select ReceiptNO, ReceiptDate, Status, StudentName, Actual, DataEditCount, "
                                 "StatusEditCount, PrintCount, IsDeleted, DeleteTime, Deleter, Creater, "
                                 "(select f.OriginalNO from tb_Refund f where f.RefundNO = tb_ReceiptMain.ReceiptNO) "
                                 "as RefundOf \r\n"
                                 " from tb_ReceiptMain where ReceiptDate between ? and ? "),
                  period))
        return false;
    if (!GetQuery(removed,
                  QStringLiteral(" select ReceiptNO, ReceiptDate, Status, StudentName, Actual, DeleteTime, Deleter, "
                                 "RemoveTime, Remover, Creater, (select f.OriginalNO from tb_Refund f where "
                                 "f.RefundNO = tb_ReceiptRemoval.ReceiptNO) as RefundOf \r\n"
                                 " from tb_ReceiptRemoval where ReceiptDate between ? and ? order by id "),
                  period))
        return false;
    if (!GetQuery(closings,
                  QStringLiteral(" select ClosingDay, Operator from tb_DailyClosing where ClosingDay between ? and ? "),
                  {DateText(from), DateText(to)}))
        return false;
    // Numbers carried twice, counted over the whole table (the twin may lie
    // outside the period), for the period's numbers only: looked up by the
    // number's index rather than grouping a year of receipts for one day.
    Query twice;
    if (!GetQuery(twice,
                  QStringLiteral(" select ReceiptNO, count(*) from tb_ReceiptMain where ReceiptNO in (select ReceiptNO "
                                 "from tb_ReceiptMain where ReceiptDate between ? and ? and ReceiptNO is not null) "
                                 "group by ReceiptNO having count(*) > 1 "),
                  period))
        return false;
    QHash<QString, int> carriers;
    for (int r = 0; r < twice.recordCount(); ++r)
        carriers.insert(twice.asString(r, 0), static_cast<int>(twice.asInteger(r, 1)));
    Rules rules;
    rules.receipts = loadRule();
    rules.refunds = rules.receipts;
    rules.refunds.prefix = LoadRefundWording().prefix;
    QMap<QString, QList<Located>> byDay;
    const auto place = [&](AuditEntry e) {
        Located l;
        if (splitNumber(rules.of(e), e.receiptNo, &l.stem, &l.digits)) e.counter = l.digits.toLongLong();
        l.entry = e;
        byDay[e.time.left(10)] << l;
    };
    // Whose documents the day holds, and whose closing it has ('' covers everyone).
    const auto markRefund = [](const Query& q, int r, AuditEntry& e) {
        e.creater = q.asString(r, QStringLiteral("Creater"));
        e.refundOf = q.asString(r, QStringLiteral("RefundOf"));
        e.refund = !e.refundOf.isEmpty();
        if (e.refund) {
            const QString note = QStringLiteral("退收据 %1").arg(e.refundOf);
            e.note = e.note.isEmpty() ? note : note + QStringLiteral("；") + e.note;
        }
    };
    for (int r = 0; r < stored.recordCount(); ++r) {
        AuditEntry e;
        e.receiptNo = stored.asString(r, QStringLiteral("ReceiptNO"));
        e.time = stored.asString(r, QStringLiteral("ReceiptDate"));
        e.status = stored.asString(r, QStringLiteral("Status"));
        e.studentName = stored.asString(r, QStringLiteral("StudentName"));
        e.actual = amountOf(stored.asString(r, QStringLiteral("Actual")));
        e.dataEditCount = static_cast<int>(stored.asInteger(r, QStringLiteral("DataEditCount")));
        e.statusEditCount = static_cast<int>(stored.asInteger(r, QStringLiteral("StatusEditCount")));
        e.printCount = static_cast<int>(stored.asInteger(r, QStringLiteral("PrintCount")));
        if (stored.asInteger(r, QStringLiteral("IsDeleted")) == 1) {
            e.kind = AuditKind::InBin;
            e.note = QStringLiteral("%1 于 %2 移入回收站")
                         .arg(stored.asString(r, QStringLiteral("Deleter")),
                              stored.asString(r, QStringLiteral("DeleteTime")));
        } else if (e.status == QStringLiteral("作废")) {
            e.kind = AuditKind::Void;
        }
        e.sameNumber = carriers.value(e.receiptNo, 1);
        if (e.sameNumber > 1) {
            const QString twin = QStringLiteral("单据号重复（共 %1 张）").arg(e.sameNumber);
            e.note = e.note.isEmpty() ? twin : twin + QStringLiteral("；") + e.note;
        }
        markRefund(stored, r, e);
        place(e);
    }
    for (int r = 0; r < removed.recordCount(); ++r) {
        AuditEntry e;
        e.kind = AuditKind::Removed;
        e.receiptNo = removed.asString(r, QStringLiteral("ReceiptNO"));
        e.time = removed.asString(r, QStringLiteral("ReceiptDate"));
        e.status = removed.asString(r, QStringLiteral("Status"));
        e.studentName = removed.asString(r, QStringLiteral("StudentName"));
        e.actual = amountOf(removed.asString(r, QStringLiteral("Actual")));
        e.note = QStringLiteral("%1 于 %2 彻底删除")
                     .arg(removed.asString(r, QStringLiteral("Remover")),
                          removed.asString(r, QStringLiteral("RemoveTime")));
        markRefund(removed, r, e);
        place(e);
    }
    QHash<QString, QStringList> closedFor;
    for (int r = 0; r < closings.recordCount(); ++r) closedFor[closings.asString(r, 0)] << closings.asString(r, 1);
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        const QDate date = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        AuditDay day = buildDay(date, rules, it.value());
        const QStringList closed = closedFor.value(it.key());
        day.closings = static_cast<int>(closed.size());
        if (!closed.contains(QString()))
            for (const Located& l : it.value())
                if (!closed.contains(l.entry.creater) && !day.unclosed.contains(l.entry.creater))
                    day.unclosed << l.entry.creater;
        std::sort(day.unclosed.begin(), day.unclosed.end());
        *out << day;
    }
    return true;
}

// Covers the whole table, receipts in the recycle bin included. An empty list means either no
// duplicates or a failed query.
QStringList DuplicateReceiptNos()
{
    Query q;
    QStringList out;
    if (!GetQuery(q, QStringLiteral(" select ReceiptNO, count(*) from tb_ReceiptMain where ReceiptNO is not null "
                                    "group by ReceiptNO having count(*) > 1 order by ReceiptNO ")))
        return out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << QStringLiteral("%1（%2 张）").arg(q.asString(r, 0)).arg(q.asInteger(r, 1));
    return out;
}

QStringList AuditHeader()
{
    return {QStringLiteral("日期"),   QStringLiteral("单据号"),   QStringLiteral("情况"),
            QStringLiteral("状态"),   QStringLiteral("收据时间"), QStringLiteral("学生姓名"),
            QStringLiteral("实收金额（退费为负数）"), QStringLiteral("修改次数"), QStringLiteral("状态修改次数"),
            QStringLiteral("打印次数"), QStringLiteral("说明")};
}

namespace {
QString closingNote(const AuditDay& d)
{
    if (d.closed()) return QStringLiteral("；已日结");
    QStringList who;
    for (const QString& name : d.unclosed) who << (name.isEmpty() ? QStringLiteral("（无制单人）") : name);
    return (d.closings == 0 ? QStringLiteral("；未日结（") : QStringLiteral("；部分未日结（")) +
           who.join(QStringLiteral("、")) + u'）';
}
} // namespace

QList<QStringList> AuditRows(const QList<AuditDay>& days)
{
    QList<QStringList> rows;
    for (const AuditDay& d : days) {
        const QString date = DateText(d.day);
        for (const AuditEntry& e : d.entries) {
            if (e.kind == AuditKind::Gap) {
                const QString numbers = e.lastNo.isEmpty() ? e.receiptNo : e.receiptNo + QStringLiteral(" 至 ") + e.lastNo;
                rows << QStringList{date, numbers, AuditKindText(e.kind), QString(), QString(), QString(), QString(),
                                    QString(), QString(), QString(), QStringLiteral("缺 %1 个号").arg(e.count)};
                continue;
            }
            const bool stored = e.kind != AuditKind::Removed;
            rows << QStringList{date,
                                e.receiptNo,
                                AuditEntryKindText(e),
                                e.status,
                                e.time,
                                e.studentName,
                                e.actual.toFixed(2),
                                stored ? QString::number(e.dataEditCount) : QString(),
                                stored ? QString::number(e.statusEditCount) : QString(),
                                stored ? QString::number(e.printCount) : QString(),
                                e.note};
        }
        rows << QStringList{date,
                            QStringLiteral("合计"),
                            QStringLiteral("共 %1 张").arg(d.receipts),
                            QString(),
                            QString(),
                            QString(),
                            d.liveActual.toFixed(2),
                            QStringLiteral("%1 张修改过").arg(d.edited),
                            QString(),
                            QString(),
                            QStringLiteral("正常 %1 张；作废 %2 张 %3；回收站 %4 张 %5；已彻底删除 %6 张 %7；缺号 %8 个")
                                    .arg(d.live)
                                    .arg(d.voided)
                                    .arg(d.voidActual.toFixed(2))
                                    .arg(d.inBin)
                                    .arg(d.binActual.toFixed(2))
                                    .arg(d.removed)
                                    .arg(d.removedActual.toFixed(2))
                                    .arg(d.gaps) +
                                (d.refunds > 0 ? QStringLiteral("；退费 %1 张 %2（已计入实收）").arg(d.refunds).arg(d.refundActual.toFixed(2))
                                               : QString()) +
                                closingNote(d) +
                                (d.duplicates > 0 ? QStringLiteral("；单据号重复 %1 张").arg(d.duplicates) : QString())};
    }
    return rows;
}
