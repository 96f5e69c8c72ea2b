// Receipt numbers: prefix, date part and a counter; numbers in use are skipped.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/ReceiptNumbering.h"

namespace {
// 5 March 2024 becomes 20240305, so comparing two numbers compares the dates.
int dayNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }
} // namespace

// Scans from left to right and takes the longest match at each position. "yyMMdd-" on 5 March 2024
// gives "240305-". Letters are case-sensitive, and a single "M" or "d" is copied as it stands.
QString FormatDateTimePattern(const QDateTime& moment, const QString& pattern)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        // Must come before "yy", which would otherwise print the two-digit year twice.
        if (rest.startsWith(u"yyyy")) {
            out += QString::number(d.year()).rightJustified(4, u'0');
            i += 4;
        } else if (rest.startsWith(u"yy")) {
            out += two(d.year() % 100);
            i += 2;
        } else if (rest.startsWith(u"MM")) {
            out += two(d.month());
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += two(d.day());
            i += 2;
        } else if (rest.startsWith(u"HH")) {
            out += two(t.hour());
            i += 2;
        } else if (rest.startsWith(u"mm")) {
            out += two(t.minute());
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            out += two(t.second());
            i += 2;
        } else if (rest.startsWith(u"ZZZ")) {
            out += QString::number(t.msec()).rightJustified(3, u'0');
            i += 3;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

// Padding never cuts: counter 7 at width 4 gives "0007", while 12345 keeps all five digits.
QString BuildReceiptNo(const TReceiptNo& rule, const QDateTime& moment)
{
    QString no = rule.CustomText;
    if (!rule.FormatDate.trimmed().isEmpty()) no += FormatDateTimePattern(moment, rule.FormatDate);
    no += QString::number(rule.CurrNum).rightJustified(rule.NumLong, u'0');
    return no;
}

// tb_ReceiptRemoval is not searched, so a number found only there counts as free.
bool ExistsReceiptNo(const QString& receiptNo)
{
    return Exists(QStringLiteral("select ReceiptNO from tb_ReceiptMain where ReceiptNO = ?"), {receiptNo});
}

std::optional<TReceiptNo> StoredReceiptNoRule()
{
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_ReceiptNO")) || q.recordCount() == 0) return std::nullopt;
    TReceiptNo rule;
    rule.CustomText = q.asString(0, QStringLiteral("CustomText"));
    rule.FormatDate = q.asString(0, QStringLiteral("FormatDate"));
    rule.NumLong = static_cast<int>(q.asInteger(0, QStringLiteral("NumLong")));
    rule.OverAgain = q.asInteger(0, QStringLiteral("OverAgain")) != 0;
    rule.CurrDay = static_cast<int>(q.asInteger(0, QStringLiteral("CurrDay")));
    rule.CurrNum = static_cast<int>(q.asInteger(0, QStringLiteral("CurrNum")));
    return rule;
}

QString NewReceiptNo()
{
    const std::optional<TReceiptNo> stored = StoredReceiptNoRule();
    if (!stored) return {};
    TReceiptNo& rule = AppState::ReceiptNoRule;
    rule = *stored;

    const int storedNumLong = rule.NumLong, storedDay = rule.CurrDay, storedNum = rule.CurrNum;
    // The width grows on the draw after the stored counter outgrew it.
    if (QString::number(rule.CurrNum).size() > rule.NumLong) ++rule.NumLong;
    const int today = dayNumber(Now().date());
    if (rule.OverAgain && today > rule.CurrDay) rule.CurrNum = 1;
    rule.CurrDay = today;

    QString candidate = BuildReceiptNo(rule, Now());
    // The probe answers false on a failed query, so the loop always ends.
    while (ExistsReceiptNo(candidate)) {
        ++rule.CurrNum;
        candidate = BuildReceiptNo(rule, Now());
    }
    // An unchanged rule is not written again: each write costs a flush to disk.
    if (rule.NumLong != storedNumLong || rule.CurrDay != storedDay || rule.CurrNum != storedNum)
        UpdateSQL(QStringLiteral("update tb_ReceiptNO set NumLong = ?, CurrDay = ?, CurrNum = ?"),
                  {rule.NumLong, rule.CurrDay, rule.CurrNum});
    return candidate;
}

bool SetReceiptNoPrefix(const QString& prefix)
{
    int rows = ExecSQLRows(QStringLiteral("update tb_ReceiptNO set CustomText = ?"), {prefix});
    if (rows == 0)
        rows = ExecSQLRows(QStringLiteral("insert into tb_ReceiptNO (CustomText, FormatDate, NumLong, OverAgain, "
                                          "CurrDay, CurrNum) values (?, 'yyyyMMdd', 4, -1, 0, 1)"),
                           {prefix});
    if (rows <= 0) return false;
    AppState::ReceiptNoRule.CustomText = prefix;
    return true;
}

bool SaveReceiptNoRule(const TReceiptNo& rule)
{
    const SqlParams values{rule.CustomText, rule.FormatDate, rule.NumLong, rule.OverAgain ? -1 : 0, rule.CurrNum};
    // The day of the last draw stays: the next draw decides on the daily restart.
    int rows = ExecSQLRows(
        QStringLiteral("update tb_ReceiptNO set CustomText = ?, FormatDate = ?, NumLong = ?, OverAgain = ?, CurrNum = ?"),
        values);
    // A database that lost its rule row gets it back here, which is where a save
    // refused for want of a number sends the user.
    if (rows == 0)
        rows = ExecSQLRows(QStringLiteral("insert into tb_ReceiptNO (CustomText, FormatDate, NumLong, OverAgain, "
                                          "CurrDay, CurrNum) values (?, ?, ?, ?, 0, ?)"),
                           values);
    return rows > 0;
}
