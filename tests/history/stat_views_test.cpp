// The sales and the timetable worked out from the receipts and lines the
// statistics read give the same rows, values and order as reading them with
// their own statements, on a fixed set of receipts that holds the awkward cases:
// a number used twice, lines of no receipt, empty codes and prices, amounts
// whose binary sum drifts, line numbers that are no whole number.

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/db/ADOHelper.h"
#include "core/db/PgStore.h"
#include "core/history/StatQuery.h"
#include "core/history/StatViews.h"
#include "support/TestEnv.h"

#include <QMap>
#include <gtest/gtest.h>

#include <functional>

namespace {

void receipt(const QString& no, const QString& date, const QString& paytype, const QString& status,
             const QVariant& deleted = {})
{
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Paytype, Status, "
                                         "StudentName, Grade, Major, Teacher, Classtime, Classroom, IsDeleted) "
                                         "values (?, ?, ?, ?, ?, '一年级', '数学', '张老师', '周六', '101', ?)"),
                          {no, date, paytype, status, QStringLiteral("学生") + no, deleted}));
}

void line(const QVariant& index, const QVariant& no, const QVariant& code, const QVariant& price, const QVariant& num,
          const QVariant& subTotal, const QVariant& actual)
{
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, ProUnit, Num, "
                                         "Price, Discount, DiscountPrice, SubTotal, ActualSubTotal) "
                                         "values (?, ?, ?, ?, '期', ?, ?, 10, ?, ?, ?)"),
                          {index, no, code, code.isNull() ? QVariant() : QVariant(code.toString() + "名"), num, price,
                           price, subTotal, actual}));
}

void fill()
{
    // One number on two receipts, one of them void, as a database made before
    // numbers were unique may hold: each line counts for each. (The owner drops
    // the index before the desk's transaction, which would otherwise hold it up.)
    ASSERT_GE(TestEnv::asOwner(QStringLiteral("drop index ux_ReceiptMain_ReceiptNO")), 0);
    Transaction t(QStringLiteral("fixture"));
    for (int i = 0; i < 60; ++i) {
        const QString no = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        receipt(no, QStringLiteral("2018-03-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                i % 3 ? QStringLiteral("现金") : QStringLiteral("现金、微信"),
                i % 7 == 0 ? QStringLiteral("作废") : QStringLiteral("正常"), i % 11 == 0 ? QVariant(1) : QVariant());
        // Lines stored out of order: the timetable orders them by number and key.
        for (int l = i % 4 + 1; l >= 1; --l) {
            const int item = (i + l) % 5;
            // 0.1 and 0.2 many times over: their binary sum drifts off the cent.
            const QVariant amount = item == 0 ? QVariant(0.1) : item == 1 ? QVariant(0.2) : QVariant(12.5 * item);
            line(l, no, QStringLiteral("C%1").arg(item), item == 4 ? QVariant(99.99) : amount, 1, amount, amount);
        }
    }
    receipt(QStringLiteral("S001"), QStringLiteral("2018-03-09 10:00:00"), QStringLiteral("微信"), QStringLiteral("作废"));
    // Lines of no receipt, of an empty number, with an empty code, price or amount.
    line(1, QStringLiteral("NONE"), QStringLiteral("C1"), 0.2, 1, 0.2, 0.2);
    line(1, QVariant(), QStringLiteral("C1"), 0.2, 1, 0.2, 0.2);
    line(5, QStringLiteral("S002"), QVariant(), QVariant(), 2, QVariant(), QVariant());
    line(6, QStringLiteral("S002"), QStringLiteral("C9"), 1, 3, 3, 3);
    if (!UsingPostgres()) {
        // Only the embedded file lets a line number be text.
        line(QStringLiteral("二"), QStringLiteral("S003"), QStringLiteral("C9"), 1, 1, 1, 1);
        line(QVariant(), QStringLiteral("S003"), QStringLiteral("C9"), 1, 1, 1, 1);
    }
    ASSERT_TRUE(t.commit());
}

// Every cell as text, numbers to nine decimals (a binary sum and an exact one
// agree there), NULL apart from empty text.
QStringList rowsOf(const Query& q)
{
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c) {
            switch (q.type(r, c)) {
            case Query::Null: cells << QStringLiteral("∅"); break;
            case Query::Integer:
            case Query::Float: cells << QString::number(q.asFloat(r, c), 'f', 9); break;
            default: cells << q.asString(r, c);
            }
        }
        out << cells.join(u'|');
    }
    return out;
}

StatFilter none()
{
    StatFilter f;
    f.useBegin = f.useEnd = f.usePaytype = f.useAccountant = f.useCashier = f.useStatus = false;
    return f;
}

QStringList lower(QStringList names)
{
    for (QString& n : names) n = n.toLower();
    return names;
}

TEST(StatViews, SalesAndTimetableMatchTheirOwnStatements)
{
    TestEnv env;
    fill();
    struct Case
    {
        const char* name;
        StatFilter filter;
    };
    std::vector<Case> cases{{"nothing ticked", none()}};
    StatFilter days = none();
    days.useBegin = days.useEnd = true;
    days.begin = QDate(2018, 3, 3);
    days.end = QDate(2018, 3, 12);
    cases.push_back({"some days", days});
    StatFilter voided = none();
    voided.useStatus = true;
    voided.status = QStringLiteral("作废");
    cases.push_back({"void receipts asked for", voided});
    StatFilter wechat = none();
    wechat.usePaytype = true;
    wechat.paytypes = {QStringLiteral("微信")};
    cases.push_back({"one pay type", wechat});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatResult r = ComputeStat(c.filter);
        ASSERT_TRUE(r.receiptsOk && r.linesOk && r.salesOk && r.timetableOk);
        Query sales, timetable;
        const StatSql saleSql = StatSaleSql(c.filter), timetableSql = StatTimetableSql(c.filter);
        ASSERT_TRUE(GetQuery(sales, saleSql.sql, saleSql.params));
        ASSERT_TRUE(GetQuery(timetable, timetableSql.sql, timetableSql.params));
        EXPECT_GT(timetable.recordCount(), 0);
        EXPECT_EQ(lower(r.sales.fieldNames()), lower(sales.fieldNames()));
        EXPECT_EQ(lower(r.timetable.fieldNames()), lower(timetable.fieldNames()));
        if (UsingPostgres()) {
            // The server groups, and orders rows of equal keys, in an order of its own.
            for (auto [mine, its] : {std::pair{rowsOf(r.sales), rowsOf(sales)},
                                     std::pair{rowsOf(r.timetable), rowsOf(timetable)}}) {
                mine.sort();
                its.sort();
                EXPECT_EQ(mine, its);
            }
        } else {
            EXPECT_EQ(rowsOf(r.sales), rowsOf(sales));
            EXPECT_EQ(rowsOf(r.timetable), rowsOf(timetable));
        }
    }
}

// Each receipt's lines, in the order the result gives them.
QMap<QString, QStringList> linesByReceipt(const Query& lines)
{
    QMap<QString, QStringList> out;
    const QStringList rows = rowsOf(lines);
    for (int r = 0; r < lines.recordCount(); ++r) out[lines.asString(r, QStringLiteral("ReceiptNO"))] << rows.at(r);
    return out;
}

// With nothing ticked the file's lines are read as they are stored: the same
// lines per receipt as their own statement gives, in line-number order, and
// none of a receipt in the recycle bin or of no receipt; stored out of order,
// they are read in order all the same.
TEST(StatViews, EachReceiptsLinesAreThoseOfTheLinesStatement)
{
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "stored receipt by receipt" : "stored out of order");
        TestEnv env;
        if (inOrder) {
            Transaction t(QStringLiteral("fixture"));
            for (int i = 0; i < 12; ++i) {
                const QString no = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
                receipt(no, QStringLiteral("2018-04-01 10:00:00"), QStringLiteral("现金"), QStringLiteral("正常"),
                        i == 5 ? QVariant(1) : QVariant());
                for (int l = 1; l <= i % 3 + 1; ++l)
                    line(l, no, QStringLiteral("C%1").arg(l), 10 * l, 1, 10 * l, 10 * l);
            }
            line(1, QStringLiteral("NONE"), QStringLiteral("C1"), 1, 1, 1, 1);
            line(2, QStringLiteral("T03"), QStringLiteral("C2"), 1, 1, 1, 1); // a late line, still in order
            ASSERT_TRUE(t.commit());
        } else {
            fill();
        }
        const StatResult r = ComputeStat(none());
        ASSERT_TRUE(r.linesOk);
        Query own;
        const StatSql sql = StatLinesSql(none());
        ASSERT_TRUE(GetQuery(own, sql.sql, sql.params));
        EXPECT_EQ(r.lines.recordCount(), own.recordCount());
        const auto mine = linesByReceipt(r.lines), its = linesByReceipt(own);
        EXPECT_EQ(mine, its);
        EXPECT_FALSE(mine.contains(QStringLiteral("NONE")));
        EXPECT_FALSE(mine.contains(inOrder ? QStringLiteral("T05") : QStringLiteral("S000")));
        EXPECT_EQ(env.reportCount(), 0);
    }
}

// The job reads the same receipts, lines, sales and timetable as ComputeStat,
// in the same order, read whole or in ranges of keys at once, lines stored in
// order or not, and indexes each receipt's lines.
TEST(StatViews, AJobInRangesOfKeysReadsWhatComputeStatReads)
{
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "stored receipt by receipt" : "stored out of order");
        TestEnv env;
        if (UsingPostgres()) GTEST_SKIP() << "the job reads the file";
        if (inOrder) {
            Transaction t(QStringLiteral("fixture"));
            for (int i = 0; i < 40; ++i) {
                const QString no = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
                receipt(no, QStringLiteral("2018-04-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                        QStringLiteral("现金"), i % 9 ? QStringLiteral("正常") : QStringLiteral("作废"),
                        i == 5 ? QVariant(1) : QVariant());
                for (int l = 1; l <= i % 3 + 1; ++l)
                    line(l, no, QStringLiteral("C%1").arg(l), 10 * l, 1, 10 * l, 10 * l);
            }
            ASSERT_TRUE(t.commit());
        } else {
            fill();
        }
        // From a day: every receipt of the first fixture and some of the
        // second; from a later day: some of the first and none of the second.
        StatFilter days = none(), later = none();
        days.useBegin = later.useBegin = later.useEnd = true;
        days.begin = QDate(2018, 3, 5);
        later.begin = QDate(2018, 4, 15);
        later.end = QDate(2018, 4, 30);
        for (const StatFilter& f : {none(), days, later}) {
            const StatResult own = ComputeStat(f);
            for (const int parts : {1, 3}) {
                SCOPED_TRACE(testing::Message() << parts << " parts, "
                                                << (!f.useBegin ? "everything" : f.useEnd ? "a later period" : "from a day"));
                StatJob job(f, nullptr, parts);
                job.wait();
                EXPECT_TRUE(job.errors().isEmpty()) << qPrintable(job.errors().join(u'\n'));
                StatResult& r = job.result();
                ASSERT_TRUE(r.receiptsOk && r.linesOk && r.salesOk && r.timetableOk);
                EXPECT_EQ(rowsOf(r.receipts), rowsOf(own.receipts));
                EXPECT_EQ(linesByReceipt(r.lines), linesByReceipt(own.lines));
                EXPECT_EQ(rowsOf(r.sales), rowsOf(own.sales));
                EXPECT_EQ(rowsOf(r.timetable), rowsOf(own.timetable));
                // Each listed receipt's lines through the index, in the order of the lines.
                const int no = r.receipts.fieldIndex(QStringLiteral("ReceiptNO"));
                const QStringList lineRows = rowsOf(r.lines);
                const auto ownLines = linesByReceipt(own.lines);
                for (int i = 0; i < r.receipts.recordCount(); ++i) {
                    const RowsByKey::Run* run = r.linesByReceipt.find(r.receipts, i, no);
                    const QString key = r.receipts.asString(i, no);
                    QStringList found;
                    for (int k = 0; run && k < run->count; ++k)
                        found << lineRows.at(r.linesByReceipt.order[size_t(run->start + k)]);
                    EXPECT_EQ(found, ownLines.value(key)) << qPrintable(key);
                }
            }
        }
        EXPECT_EQ(env.reportCount(), 0);
    }
}

// A job that cannot read says why and leaves its views empty: a file it
// cannot open, a table gone. Its owner reports; nothing is reported from the worker.
TEST(StatViews, AJobThatCannotReadSaysWhy)
{
    struct Case
    {
        const char* name;
        std::function<void()> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"a key that does not open the file",
         [] { WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QStringLiteral("wrong"), CONFIG_INI); },
         "not a database"},
        {"the lines' table gone", [] { TestEnv::asOwner(QStringLiteral("drop table tb_ReceiptDetail")); },
         "tb_ReceiptDetail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        if (UsingPostgres()) GTEST_SKIP() << "the job reads the file";
        fill();
        c.spoil();
        bool done = false;
        StatJob job(none(), [&done] { done = true; }, 2);
        job.wait();
        EXPECT_TRUE(job.finished());
        EXPECT_TRUE(done);
        ASSERT_FALSE(job.errors().isEmpty());
        EXPECT_TRUE(job.errors().join(u'\n').contains(QString::fromLatin1(c.says))) << qPrintable(job.errors().join(u'\n'));
        EXPECT_FALSE(job.result().salesOk || job.result().timetableOk);
        EXPECT_EQ(job.result().sales.recordCount(), 0);
        EXPECT_EQ(env.reportCount(), 0);
    }
}

TEST(StatViews, SalesAreSummedExactly)
{
    TestEnv env;
    fill();
    const StatFilter f = none();
    const StatResult r = ComputeStat(f);
    ASSERT_TRUE(r.salesOk);
    // Per item the exact sum of its live receipts' amounts: 0.1 and 0.2 as many
    // times as they were sold, to the last digit a double can hold.
    int checked = 0;
    for (int row = 0; row < r.sales.recordCount(); ++row) {
        const QString code = r.sales.asString(row, QStringLiteral("Code"));
        if (code != QStringLiteral("C0") && code != QStringLiteral("C1")) continue;
        const qint64 count = r.sales.asInteger(row, QStringLiteral("TotalNum"));
        ASSERT_GT(count, 10);
        const double exact = static_cast<double>(count * (code == QStringLiteral("C0") ? 1 : 2)) / 10; // one rounding
        EXPECT_EQ(r.sales.asFloat(row, QStringLiteral("SubTotal")), exact) << qPrintable(code);
        EXPECT_EQ(r.sales.asFloat(row, QStringLiteral("ActualSubTotal")), exact) << qPrintable(code);
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    // An item whose amounts are all empty sums to nothing; quantities stay numbers.
    bool empty = false;
    for (int row = 0; row < r.sales.recordCount(); ++row)
        if (r.sales.isNull(row, QStringLiteral("Code"))) {
            empty = true;
            EXPECT_TRUE(r.sales.isNull(row, QStringLiteral("SubTotal")));
            EXPECT_EQ(r.sales.asInteger(row, QStringLiteral("TotalNum")), 2);
        }
    EXPECT_TRUE(empty);
}

TEST(StatViews, TheTimetableSharesTheCellsOfTheResultsItCameFrom)
{
    TestEnv env;
    fill();
    const StatFilter f = none();
    StatResult r = ComputeStat(f);
    const QStringList before = rowsOf(r.timetable);
    ASSERT_FALSE(before.isEmpty());
    // The results it shares with are let go and others are read into fresh memory:
    // the timetable keeps its own values.
    r.receipts.close();
    r.lines.close();
    const StatResult again = ComputeStat(f);
    ASSERT_TRUE(again.timetableOk);
    EXPECT_EQ(rowsOf(r.timetable), before);
}

TEST(StatViews, ReadingAheadChangesNoResultAndStopsWithTheConnection)
{
    TestEnv env;
    fill();
    const StatFilter f = none();
    const StatResult plain = ComputeStat(f);
    CloseConnection();
    // Pressed while the window still reads ahead: the press waits for it.
    ReadAheadOnReader(StatReadAheadSql());
    const StatResult ahead = ComputeStat(f);
    EXPECT_EQ(rowsOf(ahead.lines), rowsOf(plain.lines));
    EXPECT_EQ(rowsOf(ahead.sales), rowsOf(plain.sales));
    EXPECT_EQ(rowsOf(ahead.timetable), rowsOf(plain.timetable));
    // The window closes the connection (a restore, another file) while it reads ahead.
    ReadAheadOnReader(StatReadAheadSql());
    CloseConnection();
    EXPECT_EQ(rowsOf(ComputeStat(f).timetable), rowsOf(plain.timetable));
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
