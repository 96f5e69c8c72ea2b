// The recycle bin's restore and removal for good over thousands of ticked
// receipts, and what a failure half-way leaves behind.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/RecycleBin.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Fills a recycle bin with 5,000 receipts, restores or permanently removes them in one call, and
// checks the tables afterwards with plain SQL. SetUp writes the rows and builds ticked, the list
// each test hands to UnDeleteReceipts or ShiftDeleteReceipts; both return how many receipts they
// changed, or -1 on failure. The failure tests install a trigger before the call and then expect
// the counts SetUp left, so a half-done batch shows. They also collect the error reports, while
// the successful runs expect none.
constexpr int kBinned = 5000;

class RecycleBinTest : public ::testing::Test
{
protected:
    TestEnv env;
    QStringList ticked; // every binned receipt but KEEP

    // The query adds i to 100000 and drops the first digit, so 7 becomes 100007 and then R00007.
    // Five digits are the limit: from 100000 receipts on, these numbers would no longer match
    // those in ticked.
    void SetUp() override
    {
        // R00001 … R05000 in the bin, one line each, written as one statement.
        ASSERT_EQ(
            ExecSQLRows(
                QStringLiteral(
                    "insert into tb_ReceiptMain (Selected, ReceiptNO, Status, Total, IsDeleted, DeleteTime, "
                    "Deleter) "
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                    "select 0, 'R' || substr(cast(100000 + i as text), 2), '正常', 100, 1, '2018-01-10 09:00:00', "
                    "'王主管' from n"),
                {kBinned}),
            kBinned);
        // KEEP is in the bin but not ticked, so it shows whether a call follows the list or
        // empties the bin. LIVE has a null IsDeleted, which marks a receipt outside the bin.
        ASSERT_TRUE(
            InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, Status, IsDeleted) values "
                                     "('KEEP', '正常', 1), ('LIVE', '正常', null)")));
        // Must follow both header inserts, because it makes one line per header it finds.
        ASSERT_EQ(
            ExecSQLRows(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Name, SubTotal) "
                                       "select 1, ReceiptNO, '学费', 100 from tb_ReceiptMain")),
            kBinned + 2);
        // Pads to five digits exactly as the SQL does: 42 gives R00042.
        for (int i = 1; i <= kBinned; ++i)
            ticked << QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
    }

    // An empty result reads as 0, since value(0) then yields an empty string.
    int count(const char* sql) { return GetValueList(QString::fromUtf8(sql)).value(0).toInt(); }
    // The receipt numbers a table holds, in order.
    std::string numbers(const char* table)
    {
        return GetValueList(QStringLiteral("select distinct ReceiptNO from %1 order by ReceiptNO")
                                .arg(QLatin1String(table)))
            .join(u' ')
            .toStdString();
    }

    // Makes any change to receipt R04999 (in the last chunk of numbers) fail.
    void failOnLastReceipt()
    {
        // Restoring updates the header and removal deletes it, so each needs its own trigger. The
        // condition uses old because a delete has no new row.
        for (const char* event : {"update", "delete"})
            ASSERT_EQ(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("fail_") + QLatin1String(event),
                                                          QStringLiteral("tb_ReceiptMain"), QLatin1String(event),
                                                          QStringLiteral("old.ReceiptNO = 'R04999'"))),
                      0);
    }
};

TEST_F(RecycleBinTest, RestoreBringsBackEveryTickedReceipt)
{
    EXPECT_EQ(UnDeleteReceipts(ticked), kBinned);
    // One more than was restored, because LIVE already met this condition.
    EXPECT_EQ(count("select count(*) from tb_ReceiptMain where IsDeleted is null and DeleteTime is null "
                    "and Deleter is null"),
              kBinned + 1);
    EXPECT_EQ(count("select count(*) from tb_ReceiptMain where IsDeleted = 1 and ReceiptNO = 'KEEP'"), 1);
    EXPECT_EQ(count("select count(*) from tb_ReceiptDetail"), kBinned + 2);
    EXPECT_EQ(env.reportCount(), 0);
}

TEST_F(RecycleBinTest, RemovalTakesEveryTickedHeaderWithItsLinesAndNothingOutsideTheBin)
{
    // LIVE was restored by another desk after the bin was shown.
    AppState::CurrentUser.Realname = QStringLiteral("李会计");
    SetClock(QDateTime(QDate(2018, 1, 12), QTime(16, 30)));
    // LIVE is passed in too, yet the result stays 5,000: being on the list is not enough, the
    // receipt must still be in the bin.
    EXPECT_EQ(ShiftDeleteReceipts(ticked + QStringList{QStringLiteral("LIVE")}), kBinned);
    EXPECT_EQ(numbers("tb_ReceiptMain"), "KEEP LIVE");
    EXPECT_EQ(numbers("tb_ReceiptDetail"), "KEEP LIVE");
    // One record per removed receipt, saying what it was and who removed it when.
    EXPECT_EQ(count("select count(*) from tb_ReceiptRemoval"), kBinned);
    // Together with the row count above, the distinct count proves that no receipt was recorded
    // twice and none with wrong values.
    EXPECT_EQ(count("select count(distinct ReceiptNO) from tb_ReceiptRemoval where ReceiptNO like 'R%' "
                    "and Total = 100 and Status = '正常' and Deleter = '王主管' "
                    "and DeleteTime = '2018-01-10 09:00:00' and Remover = '李会计' "
                    "and RemoveTime = '2018-01-12 16:30:00'"),
              kBinned);
    EXPECT_EQ(env.reportCount(), 0);
}

TEST_F(RecycleBinTest, AFailureOnTheLastReceiptLeavesEveryReceiptAsItWas)
{
    failOnLastReceipt();
    EXPECT_EQ(UnDeleteReceipts(ticked), -1);
    EXPECT_EQ(ShiftDeleteReceipts(ticked), -1);
    const auto reports = env.takeReports();
    // One report for each of the two failed calls.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& [method, message] : reports)
        EXPECT_TRUE(message.contains(QStringLiteral("injected fault")));
    // The 5,000 ticked receipts plus KEEP. Changes made before R04999 was reached must have been
    // rolled back.
    EXPECT_EQ(count("select count(*) from tb_ReceiptMain where IsDeleted = 1"), kBinned + 1);
    EXPECT_EQ(count("select count(*) from tb_ReceiptDetail"), kBinned + 2);
    // No record of a removal that did not happen.
    EXPECT_EQ(count("select count(*) from tb_ReceiptRemoval"), 0);
}

TEST_F(RecycleBinTest, NoRemovalWithoutItsRecord)
{
    // Here the headers could be deleted without trouble; it is the insert of the record that
    // fails, and it has to undo the deletions with it.
    ASSERT_EQ(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("fail_record"), QStringLiteral("tb_ReceiptRemoval"),
                                                  QStringLiteral("insert"), QStringLiteral("new.ReceiptNO = 'R04999'"))),
              0);
    EXPECT_EQ(ShiftDeleteReceipts(ticked), -1);
    EXPECT_EQ(env.takeReports().size(), 1u);
    EXPECT_EQ(count("select count(*) from tb_ReceiptMain where IsDeleted = 1"), kBinned + 1);
    EXPECT_EQ(count("select count(*) from tb_ReceiptDetail"), kBinned + 2);
    EXPECT_EQ(count("select count(*) from tb_ReceiptRemoval"), 0);
}

} // namespace
