#include "core/history/NumberAudit.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/Decimal.h"
#include "core/receipts/ReceiptNumbering.h"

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
    return r;
}

// Splits a number into the part before its counter and the counter; false
// when the number was not made by this rule.
bool splitNumber(const Rule& rule, const QString& no, const QString& time, QString* stem, QString* digits)
{
    if (!no.startsWith(rule.prefix)) return false;
    qsizetype dateLength = 0;
    if (!rule.pattern.isEmpty()) {
        const QDateTime moment = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        dateLength = FormatDateTimePattern(moment.isValid() ? moment : QDateTime(QDate(2000, 1, 1), QTime()),
                                           rule.pattern)
                         .size();
    }
    const qsizetype at = rule.prefix.size() + dateLength;
    if (no.size() <= at || no.size() - at > 18) return false;
    const QString rest = no.mid(at);
    if (!std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return false;
    *stem = no.left(at);
    *digits = rest;
    return true;
}

Decimal amountOf(const QString& stored)
{
    Decimal d;
    return ReadNumber(stored, &d) ? d : Decimal();
}

struct Located
{
    AuditEntry entry;
    QString stem, digits;
};

// The missing counters between the day's numbers, as gap entries.
QList<AuditEntry> gapsOf(const Rule& rule, const QList<Located>& numbered)
{
    QList<AuditEntry> gaps;
    const auto missing = [&](const Located& near, qint64 first, qint64 last) {
        if (first > last) return;
        const auto text = [&](qint64 counter) {
            const QString digits = QString::number(counter).rightJustified(near.digits.size(), u'0');
            return rule.timeInPattern ? QStringLiteral("（计数 %1）").arg(digits) : near.stem + digits;
        };
        AuditEntry g;
        g.kind = AuditKind::Gap;
        g.counter = first;
        g.count = static_cast<int>(std::min<qint64>(last - first + 1, 1'000'000'000));
        g.receiptNo = text(first);
        if (last > first) g.lastNo = text(last);
        gaps << g;
    };
    if (numbered.isEmpty()) return gaps;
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
        ++day.live;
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

AuditDay buildDay(const QDate& date, const Rule& rule, QList<Located> located)
{
    AuditDay day;
    day.day = date;
    QList<Located> numbered, others;
    for (Located& l : located) (l.entry.counter >= 0 ? numbered : others) << l;
    std::stable_sort(numbered.begin(), numbered.end(), [](const Located& a, const Located& b) {
        return a.entry.counter != b.entry.counter ? a.entry.counter < b.entry.counter : a.entry.time < b.entry.time;
    });
    std::stable_sort(others.begin(), others.end(),
                     [](const Located& a, const Located& b) { return a.entry.receiptNo < b.entry.receiptNo; });
    QList<AuditEntry> entries;
    for (const Located& l : numbered) entries << l.entry;
    entries << gapsOf(rule, numbered);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AuditEntry& a, const AuditEntry& b) { return a.counter < b.counter; });
    for (const Located& l : others) entries << l.entry;
    for (const AuditEntry& e : entries) addToTotals(day, e);
    day.entries = entries;
    return day;
}

} // namespace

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
    Query stored, removed;
    if (!GetQuery(stored,
                  QStringLiteral(" select ReceiptNO, ReceiptDate, Status, StudentName, Actual, DataEditCount, "
                                 "StatusEditCount, PrintCount, IsDeleted, DeleteTime, Deleter \r\n"
                                 " from tb_ReceiptMain where ReceiptDate between ? and ? "),
                  period))
        return false;
    if (!GetQuery(removed,
                  QStringLiteral(" select ReceiptNO, ReceiptDate, Status, StudentName, Actual, DeleteTime, Deleter, "
                                 "RemoveTime, Remover \r\n"
                                 " from tb_ReceiptRemoval where ReceiptDate between ? and ? order by id "),
                  period))
        return false;
    // Numbers carried twice, over the whole table: the twin may lie outside the period.
    Query twice;
    if (!GetQuery(twice, QStringLiteral(" select ReceiptNO, count(*) from tb_ReceiptMain where ReceiptNO is not null "
                                        "group by ReceiptNO having count(*) > 1 ")))
        return false;
    QHash<QString, int> carriers;
    for (int r = 0; r < twice.recordCount(); ++r)
        carriers.insert(twice.asString(r, 0), static_cast<int>(twice.asInteger(r, 1)));
    const Rule rule = loadRule();
    QMap<QString, QList<Located>> byDay;
    const auto place = [&](AuditEntry e) {
        Located l;
        if (splitNumber(rule, e.receiptNo, e.time, &l.stem, &l.digits)) e.counter = l.digits.toLongLong();
        l.entry = e;
        byDay[e.time.left(10)] << l;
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
        place(e);
    }
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        const QDate date = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        *out << buildDay(date, rule, it.value());
    }
    return true;
}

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
            QStringLiteral("实收金额"), QStringLiteral("修改次数"), QStringLiteral("状态修改次数"),
            QStringLiteral("打印次数"), QStringLiteral("说明")};
}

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
                                AuditKindText(e.kind),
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
                                (d.duplicates > 0 ? QStringLiteral("；单据号重复 %1 张").arg(d.duplicates) : QString())};
    }
    return rows;
}
