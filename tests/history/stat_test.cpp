// The statistics queries over a fixed set of receipts: which receipts, sales
// rows and timetable rows each filter gives.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/StatQuery.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Runs ComputeStat over six small receipts and checks which of them each filter lets through to
// the receipts, lines, sales and timetable. SetUp stores the receipts through addReceipt, with
// dates placed on day boundaries; a test starts from nothingTicked, switches on what it needs, and
// turns each result into a list of strings to compare. Sales differ from the other views: they
// leave void receipts out unless the filter asks for that status. The last test checks the copy of
// a filter into a receipt record and needs no database.
struct Line
{
    int index;
    const char* code;
    const char* name;
    // Price comes before quantity here, the reverse of the insert's column order. The last two may
    // differ: R2 has 3 at 50, which is 150, of which 135 was actually charged.
    double price, num, subTotal, actual;
};

void addReceipt(const char* no, const char* date, const char* paytype, const char* accountant, const char* cashier,
                const char* status, double total, std::initializer_list<Line> lines, bool deleted = false)
{
    // A receipt that is not deleted gets null, not 0, in IsDeleted. A failed assertion leaves only
    // this helper; the calling test goes on.
    ASSERT_TRUE(InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Paytype, Accountant, Cashier, Status, "
                       "Total, Actual, StudentName, IsDeleted) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QString::fromUtf8(no), QString::fromUtf8(date), QString::fromUtf8(paytype), QString::fromUtf8(accountant),
         QString::fromUtf8(cashier), QString::fromUtf8(status), total, total, QStringLiteral("学生") + no,
         deleted ? QVariant(1) : QVariant()}));
    // The amounts are stored as given and not calculated, so each row of test data has to be
    // consistent in itself.
    for (const Line& l : lines)
        ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, ProUnit, "
                                             "Num, Price, Discount, DiscountPrice, SubTotal, ActualSubTotal) values "
                                             "(?, ?, ?, ?, '期', ?, ?, 10, ?, ?, ?)"),
                              {l.index, QString::fromUtf8(no), QString::fromUtf8(l.code), QString::fromUtf8(l.name),
                               l.num, l.price, l.price, l.subTotal, l.actual}));
}

QString column(const Query& q, const char* field, int row) { return q.asString(row, QString::fromLatin1(field)); }

QStringList receiptsOf(const Query& q)
{
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r) out << column(q, "ReceiptNO", r);
    // Sorting makes the comparison independent of the query's order. Repeats are kept, so a result
    // with one row per line names its receipt several times.
    out.sort();
    return out;
}

// "code@price num subtotal actual", sorted.
QStringList salesOf(const Query& q)
{
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << QStringLiteral("%1@%2 %3 %4 %5")
                   .arg(column(q, "Code", r), column(q, "Price", r), column(q, "TotalNum", r), column(q, "SubTotal", r),
                        column(q, "ActualSubTotal", r));
    out.sort();
    return out;
}

// "receipt:code" in the order the timetable lists them.
QStringList timetableOf(const Query& q)
{
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r) out << column(q, "ReceiptNO", r) + u':' + column(q, "Code", r);
    return out;
}

// The switches are cleared one by one because a new StatFilter has some of them on. The dates are
// set although unused, so a case that turns on only the switches gets the whole of March.
StatFilter nothingTicked()
{
    StatFilter f;
    f.useBegin = f.useEnd = f.usePaytype = f.useAccountant = f.useCashier = f.useStatus = false;
    f.begin = QDate(2018, 3, 1);
    f.end = QDate(2018, 3, 31);
    return f;
}

class StatTest : public ::testing::Test
{
protected:
    TestEnv env;

    void SetUp() override
    {
        // R1 is in the first second of its day and R3 in the last; R4 follows R3 by one second and
        // R5 comes one second before R1. A date bound that is off by a second moves one of them.
        addReceipt("R1", "2018-03-01 00:00:00", "现金", "李会计", "王出纳", "正常", 100,
                   {{1, "C01", "学费", 50, 2, 100, 100}});
        addReceipt("R2", "2018-03-05 12:00:00", "微信", "李会计", "王出纳", "正常", 150,
                   {{1, "C01", "学费", 50, 3, 150, 135}});
        // Two pay types in one field, joined by 、, so a search has to find either part.
        addReceipt("R3", "2018-03-05 23:59:59", "现金、微信", "张会计", "王出纳", "作废", 90,
                   {{1, "C02", "书费", 40, 2, 80, 80}, {2, "C03", "资料费", 10, 1, 10, 10}});
        addReceipt("R4", "2018-03-06 00:00:00", "现金", "O'Neil", "赵出纳", "正常", 60,
                   {{1, "C01", "学费", 60, 1, 60, 60}});
        // Has no lines, so it can appear among the receipts but not in the other views.
        addReceipt("R5", "2018-02-28 23:59:59", "现金", "李会计", "王出纳", "正常", 30, {});
        // In the bin, yet otherwise a match for the usual ticks. If the bin were not filtered out,
        // its quantity of 4 would also turn the 5 sold at 50 into 9.
        addReceipt("R6", "2018-03-02 10:00:00", "现金", "李会计", "王出纳", "正常", 200,
                   {{1, "C01", "学费", 50, 4, 200, 200}}, true);
    }
};

struct Case
{
    const char* name;
    // Changes a filter that has nothing ticked, so a case states just its own conditions.
    std::function<void(StatFilter&)> set;
    QStringList receipts;
};

TEST_F(StatTest, EachFilterNarrowsAllViewsAlike)
{
    // R6 is missing because it is in the bin.
    const QStringList all{"R1", "R2", "R3", "R4", "R5"};
    // The expected receipts must be written in sorted order, since receiptsOf sorts what it
    // returns.
    const std::vector<Case> cases{
        {"nothing ticked: every live receipt", [](StatFilter&) {}, all},
        {"begin only: from that day on, no upper bound",
         [](StatFilter& f) { f.useBegin = true, f.begin = QDate(2018, 3, 5); }, {"R2", "R3", "R4"}},
        {"end only: up to that day's last second",
         [](StatFilter& f) { f.useEnd = true, f.end = QDate(2018, 3, 1); }, {"R1", "R5"}},
        {"begin and end on one day: the whole day",
         [](StatFilter& f) { f.useBegin = f.useEnd = true, f.begin = f.end = QDate(2018, 3, 5); }, {"R2", "R3"}},
        {"begin after end: nothing",
         [](StatFilter& f) { f.useBegin = f.useEnd = true, f.begin = QDate(2018, 3, 6), f.end = QDate(2018, 3, 5); },
         {}},
        {"an accountant no receipt carries",
         [](StatFilter& f) { f.useAccountant = true, f.accountant = QStringLiteral("无此人"); }, {}},
        {"an accountant with an apostrophe, padded",
         [](StatFilter& f) { f.useAccountant = true, f.accountant = QStringLiteral(" O'Neil "); }, {"R4"}},
        {"one pay type: paid by it, alone or with another",
         [](StatFilter& f) { f.usePaytype = true, f.paytypes = {QStringLiteral("现金")}; }, {"R1", "R3", "R4", "R5"}},
        {"the second of a combination counts as well",
         [](StatFilter& f) { f.usePaytype = true, f.paytypes = {QStringLiteral("微信")}; }, {"R2", "R3"}},
        {"a method is found whole, never inside another's name",
         [](StatFilter& f) { f.usePaytype = true, f.paytypes = {QStringLiteral("微")}; }, {}},
        {"two pay types: any of them",
         [](StatFilter& f) { f.usePaytype = true, f.paytypes = {QStringLiteral("现金"), QStringLiteral("微信")}; }, all},
        {"pay type ticked, none chosen: no condition", [](StatFilter& f) { f.usePaytype = true; }, all},
        {"pay type unticked ignores the choice",
         [](StatFilter& f) { f.paytypes = {QStringLiteral("微信")}; }, all},
        {"status", [](StatFilter& f) { f.useStatus = true, f.status = QStringLiteral("作废"); }, {"R3"}},
        {"cashier", [](StatFilter& f) { f.useCashier = true, f.cashier = QStringLiteral("赵出纳"); }, {"R4"}},
        {"the usual ticks over one month",
         [](StatFilter& f) {
             // The dates are those from nothingTicked. R3 and R4 fail on the accountant, R5 on the
             // date, and the ticked pay type with none chosen excludes nothing.
             f.useBegin = f.useEnd = f.usePaytype = f.useAccountant = f.useCashier = true;
             f.accountant = QStringLiteral("李会计"), f.cashier = QStringLiteral("王出纳");
         },
         {"R1", "R2"}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside the loop.
        SCOPED_TRACE(c.name);
        StatFilter f = nothingTicked();
        c.set(f);
        const StatResult r = ComputeStat(f);
        // Checked first, because a failed query could give an empty result and pass the cases that
        // expect nothing.
        ASSERT_TRUE(r.receiptsOk && r.linesOk && r.salesOk && r.timetableOk);
        EXPECT_EQ(receiptsOf(r.receipts), c.receipts);
        // Lines, sales and timetable cover exactly the listed receipts that have lines.
        QStringList withLines = c.receipts;
        withLines.removeAll(QStringLiteral("R5"));
        QStringList lineOwners = receiptsOf(r.lines), timetableOwners = receiptsOf(r.timetable);
        // R3 has two lines and would otherwise be named twice.
        lineOwners.removeDuplicates();
        timetableOwners.removeDuplicates();
        EXPECT_EQ(lineOwners, withLines);
        EXPECT_EQ(timetableOwners, withLines);
        // Sales are takings: the void receipt's lines count only when void receipts were asked for.
        const bool voidAsked = f.useStatus && f.status == QStringLiteral("作废");
        // With nothing ticked, the lines to count are 100, 150 and 60, so sales must come to 310;
        // R3's 90 is left out.
        double linesSum = 0, salesSum = 0;
        for (int i = 0; i < r.lines.recordCount(); ++i)
            if (voidAsked || column(r.lines, "ReceiptNO", i) != QStringLiteral("R3"))
                linesSum += r.lines.asFloat(i, QStringLiteral("SubTotal"));
        for (int i = 0; i < r.sales.recordCount(); ++i) salesSum += r.sales.asFloat(i, QStringLiteral("SubTotal"));
        EXPECT_DOUBLE_EQ(salesSum, linesSum);
    }
}

TEST_F(StatTest, SalesGroupByItemAndPriceAndTimetableByLineNumber)
{
    // At 50, R1 sold 2 for 100 and R2 sold 3 for 150, of which 135 was charged: together 5, 250
    // and 235. R4 sold the same item at 60 and keeps its own row.
    const StatResult r = ComputeStat(nothingTicked());
    // Quantities 2 and 3 of one item at one price make one row; another price another
    // row. The void receipt's lines are no sales...
    EXPECT_EQ(salesOf(r.sales), (QStringList{"C01@50 5 250 235", "C01@60 1 60 60"}));
    // ...unless void receipts are what is asked for.
    StatFilter voided = nothingTicked();
    voided.useStatus = true;
    voided.status = QStringLiteral("作废");
    EXPECT_EQ(salesOf(ComputeStat(voided).sales), (QStringList{"C02@40 2 80 80", "C03@10 1 10 10"}));
    // Every first line before any second line, whatever the receipt.
    EXPECT_EQ(timetableOf(r.timetable), (QStringList{"R1:C01", "R2:C01", "R3:C02", "R4:C01", "R3:C03"}));
    // Lines come by receipt, then line number.
    QStringList lines;
    for (int i = 0; i < r.lines.recordCount(); ++i) lines << column(r.lines, "ReceiptNO", i) + u'/' + column(r.lines, "index", i);
    EXPECT_EQ(lines, (QStringList{"R1/1", "R2/1", "R3/1", "R3/2", "R4/1"}));
}

TEST_F(StatTest, AReceiptInTheRecycleBinLeavesEveryView)
{
    // Sets the flag directly, so the test relies on nothing but the column the statistics read.
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 1 where ReceiptNO = 'R2'")));
    const StatResult r = ComputeStat(nothingTicked());
    EXPECT_EQ(receiptsOf(r.receipts), (QStringList{"R1", "R3", "R4", "R5"}));
    EXPECT_FALSE(receiptsOf(r.lines).contains(QStringLiteral("R2")));
    EXPECT_FALSE(receiptsOf(r.timetable).contains(QStringLiteral("R2")));
    // The row at 50 stays but falls from 5 to R1's 2, so R2 has left the sum as well.
    EXPECT_TRUE(salesOf(r.sales).contains(QStringLiteral("C01@50 2 100 100")));
}

// A refund of one of R1's two lessons: a document of its own with negative
// amounts. It lists with the receipt it gives back to, takes its lesson off
// the sales of that item and price, and enrols nobody in the timetable.
TEST_F(StatTest, ARefundCountsNegativeInReceiptsAndSalesAndStaysOutOfTheTimetable)
{
    addReceipt("TF1", "2018-03-07 09:00:00", "现金", "李会计", "王出纳", "正常", -50,
               {{1, "C01", "学费", 50, -1, -50, -50}});
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_Refund (RefundNO, OriginalNO, Amount) values ('TF1', 'R1', 50)")));
    const StatResult r = ComputeStat(nothingTicked());
    EXPECT_EQ(receiptsOf(r.receipts), (QStringList{"R1", "R2", "R3", "R4", "R5", "TF1"}));
    for (int i = 0; i < r.receipts.recordCount(); ++i) {
        const QString no = column(r.receipts, "ReceiptNO", i);
        EXPECT_EQ(column(r.receipts, "RefundOf", i), no == u"TF1" ? QStringLiteral("R1") : QString()) << no.toStdString();
        EXPECT_EQ(column(r.receipts, "Refunded", i), no == u"R1" ? QStringLiteral("50") : QString()) << no.toStdString();
    }
    EXPECT_EQ(salesOf(r.sales), (QStringList{"C01@50 4 200 185", "C01@60 1 60 60"}));
    EXPECT_EQ(timetableOf(r.timetable), (QStringList{"R1:C01", "R2:C01", "R3:C02", "R4:C01", "R3:C03"}));
    Query timetable;
    const StatSql sql = StatTimetableSql(nothingTicked());
    ASSERT_TRUE(GetQuery(timetable, sql.sql, sql.params));
    EXPECT_EQ(timetable.recordCount(), r.timetable.recordCount());
    // A void refund gives nothing back.
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废' where ReceiptNO = 'TF1'")));
    EXPECT_EQ(salesOf(ComputeStat(nothingTicked()).sales), (QStringList{"C01@50 5 250 235", "C01@60 1 60 60"}));
}

// A suite name of its own, because GoogleTest does not allow TEST and TEST_F to share one.
TEST(StatFilterCopy, FillsTheCurrentReceiptRecord)
{
    StatFilter f;
    f.begin = QDate(2018, 3, 1);
    f.end = QDate(2018, 3, 9);
    // The spaces around the names must be gone after the copy.
    f.accountant = QStringLiteral(" 李会计 ");
    f.cashier = QStringLiteral("王出纳 ");
    f.status = QStringLiteral("正常");
    TReceiptMain m;
    CopyStatFilter(f, m);
    EXPECT_EQ(m.BeginDate, QStringLiteral("2018-03-01 00:00:00"));
    EXPECT_EQ(m.EndDate, QStringLiteral("2018-03-09 23:59:59"));
    // With no pay type chosen, the record gets the prompt text instead of an empty string.
    EXPECT_EQ(m.Paytype, QStringLiteral("请选择"));
    EXPECT_EQ(m.Accountant, QStringLiteral("李会计"));
    EXPECT_EQ(m.Cashier, QStringLiteral("王出纳"));
    f.paytypes = {QStringLiteral("现金"), QStringLiteral("微信")};
    // Copies into the same record again, so the prompt from the first copy has to be overwritten.
    CopyStatFilter(f, m);
    EXPECT_EQ(m.Paytype, QStringLiteral("现金、微信"));
}

} // namespace
