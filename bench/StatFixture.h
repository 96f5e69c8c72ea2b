#pragma once
// The receipts the statistics benchmarks work on: a year of receipts with three
// lines each, every fiftieth void, paid by 微信 or 现金, filled in one transaction.
// Over several years the receipts run in order of their id from the first year
// to 2018, an equal share in each.

#include "core/db/ADOHelper.h"
#include "core/history/StatQuery.h"
#include "EngineLimit.h"

#include <QString>
#include <vector>

inline void FillStatFixture(int receipts, int linesPerReceipt = 3, int years = 1)
{
    Transaction t(QStringLiteral("bench"));
    const QString head = QStringLiteral(
        "insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, Cashier, Creater, "
        "TotalNum, Total, Actual, School, Grade, StudentName, StudentPhone, IDCard, Address, Major, Teacher, "
        "Classtime, Classroom, PrintCount, StatusEditCount, DataEditCount) values "
        "(0, ?, ?, ?, ?, '李会计', '王出纳', '超级管理员', 6, ?, ?, ?, ?, ?, ?, ?, '幸福路 12 号', '数学', '张老师', "
        "'周六上午', '101 教室', 0, 0, 0)");
    const QString line = QStringLiteral(
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, ProUnit, Num, Price, Discount, DiscountPrice, "
        "SubTotal, SubTotal1, SubTotal2, SubTotal3, ActualSubTotal, ActualSubTotal1, ActualSubTotal2, "
        "ActualSubTotal3) values (?, ?, ?, ?, '期', 2, ?, 10, ?, ?, '0', '0', '1', ?, '0', '0', '1')");
    for (int i = 0; i < receipts; ++i) {
        const QString no = QStringLiteral("SJ2018%1").arg(i, 6, 10, QLatin1Char('0'));
        InsertSQL(head, {i % 50 == 0 ? QStringLiteral("作废") : QStringLiteral("正常"), no,
                         QStringLiteral("%1-%2-%3 09:%4:00")
                             .arg(2018 - years + 1 + int(qint64(i) * years / receipts))
                             .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                             .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0')),
                         i % 3 == 0 ? QStringLiteral("微信") : QStringLiteral("现金"), 600, 600,
                         QStringLiteral("第%1中学").arg(i % 20), QStringLiteral("%1年级").arg(i % 9 + 1),
                         QStringLiteral("学生%1").arg(i % 5000), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                         QStringLiteral("11010119900101%1").arg(i % 10000, 4, 10, QLatin1Char('0'))});
        for (int l = 1; l <= linesPerReceipt; ++l) {
            const int item = (i + l) % 40;
            const double price = 100 + item * 5;
            InsertSQL(line, {l, no, QStringLiteral("C%1").arg(item, 3, 10, QLatin1Char('0')),
                             QStringLiteral("收费项目%1").arg(item), price, price, price * 2, price * 2});
        }
    }
    t.commit();
}

// The statistics with every tick cleared.
inline StatFilter StatFilterNothingTicked()
{
    StatFilter f;
    f.useBegin = f.useEnd = f.usePaytype = f.useAccountant = f.useCashier = f.useStatus = false;
    return f;
}

// The window's default ticks over the whole of 2018: begin, end, the accountant and the cashier.
inline StatFilter StatFilterYear2018()
{
    StatFilter f = StatFilterNothingTicked();
    f.useBegin = f.useEnd = f.useAccountant = f.useCashier = true;
    f.begin = QDate(2018, 1, 1);
    f.end = QDate(2018, 12, 31);
    f.accountant = QStringLiteral("李会计");
    f.cashier = QStringLiteral("王出纳");
    return f;
}

// The four statements of the statistics' views, to run bare.
inline std::vector<BareStatement> StatViewStatements(const StatFilter& filter)
{
    std::vector<BareStatement> out;
    for (const StatSql& s : {StatReceiptSql(filter), StatLinesSql(filter), StatSaleSql(filter), StatTimetableSql(filter)})
        out.push_back({s.sql, s.params});
    return out;
}
