// The numbering audit over stored, void, binned and removed receipts.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/SchemaUpgrade.h"
#include "core/db/PgServerSetup.h"
#include "core/history/NumberAudit.h"
#include "core/history/RecycleBin.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

// Checks the numbering audit against stored receipt rows. Rows go in by SQL, AuditNumbers turns a
// date range into days of entries and totals, and shown flattens a day to strings, so that order,
// kind and gap ranges are compared in one expectation. The fixture holds the environment as a
// member, so each test runs on its own. UniqueNumberTest builds on it for the unique index: there
// makeOlder must come before a number is stored twice, and reopen after it, because the index
// would refuse the second row.
class AuditTest : public ::testing::Test
{
protected:
    TestEnv env;

    // Inserts one row directly, so a test can store any number, date or status. The three bin
    // columns go together: inBin fills IsDeleted, DeleteTime and Deleter, otherwise all three are
    // null rather than 0. The edits go to DataEditCount, while StatusEditCount stays 0. A failed
    // ASSERT_TRUE leaves only this helper; the calling test goes on, marked as failed.
    void receipt(const char* no, const char* date, const char* status, const char* actual, int edits = 0,
                 bool inBin = false)
    {
        ASSERT_TRUE(InsertSQL(
            QStringLiteral("insert into tb_ReceiptMain (Selected, ReceiptNO, ReceiptDate, Status, StudentName, "
                           "Actual, PrintCount, StatusEditCount, DataEditCount, IsDeleted, DeleteTime, Deleter) "
                           "values (0, ?, ?, ?, '张三', ?, 1, 0, ?, ?, ?, ?)"),
            {QString::fromUtf8(no), QString::fromUtf8(date), QString::fromUtf8(status), QString::fromUtf8(actual),
             edits, inBin ? QVariant(1) : QVariant(), inBin ? QVariant(QStringLiteral("2018-10-18 17:00:00")) : QVariant(),
             inBin ? QVariant(QStringLiteral("王主管")) : QVariant()}));
    }

    // Each entry as "number kind", a gap as "first-last 缺号×n".
    static QStringList shown(const AuditDay& d)
    {
        QStringList out;
        for (const AuditEntry& e : d.entries) {
            QString s = e.receiptNo;
            // lastNo is empty for a gap of a single number, which then shows as "SJ201810180003
            // 缺号×1" without a range.
            if (!e.lastNo.isEmpty()) s += u'-' + e.lastNo;
            s += u' ' + AuditKindText(e.kind);
            if (e.kind == AuditKind::Gap) s += QStringLiteral("×%1").arg(e.count);
            out << s;
        }
        return out;
    }
};

TEST_F(AuditTest, EachDayListsEveryNumberWhateverBecameOfItAndTheMissingOnes)
{
    // The delivered rule: SJ, yyyyMMdd, four digits, restarting every day.
    receipt("SJ201810180001", "2018-10-18 08:00:00", "正常", "300.1", 2);
    receipt("SJ201810180002", "2018-10-18 08:10:00", "作废", "50");
    // Both this receipt and 0005 start in the bin; only 0005 is removed for good below. 0003, 0006
    // and 0007 are never stored and make the gaps.
    receipt("SJ201810180004", "2018-10-18 09:00:00", "正常", "0.2", 0, true);
    receipt("SJ201810180005", "2018-10-18 09:30:00", "正常", "19.99", 1, true);
    receipt("SJ201810180008", "2018-10-18 10:00:00", "正常", "0.1");
    receipt("SJ201810190003", "2018-10-19 08:00:00", "正常", "10");
    receipt("旧-7", "2018-10-19 09:00:00", "正常", "5");
    receipt("SJ201810200001", "2018-10-20 08:00:00", "正常", "1"); // outside the period
    // The user and the clock are set before the removal because the audit's note on 0005 is
    // expected to carry this name and this time.
    AppState::CurrentUser.Realname = QStringLiteral("李会计");
    SetClock(QDateTime(QDate(2018, 10, 19), QTime(12, 0)));
    ASSERT_EQ(ShiftDeleteReceipts({QStringLiteral("SJ201810180005")}), 1);

    QList<AuditDay> days;
    ASSERT_TRUE(AuditNumbers(QDate(2018, 10, 17), QDate(2018, 10, 19), &days));
    // Three days are asked for, but the 17th has no receipts and yields no entry at all, so index
    // 0 is the 18th.
    ASSERT_EQ(days.size(), 2);

    const AuditDay& first = days.at(0);
    EXPECT_EQ(first.day, QDate(2018, 10, 18));
    EXPECT_EQ(shown(first), (QStringList{QStringLiteral("SJ201810180001 正常"), QStringLiteral("SJ201810180002 作废"),
                                         QStringLiteral("SJ201810180003 缺号×1"), QStringLiteral("SJ201810180004 在回收站"),
                                         QStringLiteral("SJ201810180005 已彻底删除"),
                                         QStringLiteral("SJ201810180006-SJ201810180007 缺号×2"),
                                         QStringLiteral("SJ201810180008 正常")}));
    // Two live, one void, one in the bin and one removed make 5. The gaps below count missing
    // numbers, 1 + 2 = 3, not the two gap entries.
    EXPECT_EQ(first.receipts, 5);
    EXPECT_EQ(first.live, 2);
    EXPECT_EQ(first.voided, 1);
    EXPECT_EQ(first.inBin, 1);
    EXPECT_EQ(first.removed, 1);
    EXPECT_EQ(first.gaps, 3);
    EXPECT_EQ(first.edited, 1); // the removed receipt's edits are no longer known
    // Exact sums: 300.1 + 0.1 is 300.20, not 300.2000000001.
    EXPECT_EQ(first.liveActual.toFixed(9), QStringLiteral("300.200000000"));
    EXPECT_EQ(first.voidActual.toFixed(2), QStringLiteral("50.00"));
    EXPECT_EQ(first.binActual.toFixed(2), QStringLiteral("0.20"));
    // The amount of a removed receipt stays known to the audit although its row is gone from
    // tb_ReceiptMain, and it is kept apart from the live sum.
    EXPECT_EQ(first.removedActual.toFixed(2), QStringLiteral("19.99"));
    EXPECT_EQ(first.entries.at(0).dataEditCount, 2);
    EXPECT_EQ(first.entries.at(3).note, QStringLiteral("王主管 于 2018-10-18 17:00:00 移入回收站"));
    EXPECT_EQ(first.entries.at(4).note, QStringLiteral("李会计 于 2018-10-19 12:00:00 彻底删除"));

    // Restarting every day, the day's counter starts at 1; a number of another
    // rule is listed after the counted ones.
    EXPECT_EQ(shown(days.at(1)), (QStringList{QStringLiteral("SJ201810190001-SJ201810190002 缺号×2"),
                                             QStringLiteral("SJ201810190003 正常"), QStringLiteral("旧-7 正常")}));

    // The table for export and print: one row per entry, one per day's totals.
    const QList<QStringList> rows = AuditRows(days);
    // The 18th has seven entries and the 19th three, each followed by a totals row, which makes
    // 12. Index 7 is therefore the totals row of the 18th.
    ASSERT_EQ(rows.size(), 7 + 1 + 3 + 1);
    EXPECT_EQ(rows.at(7).at(1), QStringLiteral("合计"));
    EXPECT_EQ(rows.at(7).at(6), QStringLiteral("300.20"));
    EXPECT_TRUE(rows.at(7).at(10).contains(QStringLiteral("已彻底删除 1 张 19.99")));
    EXPECT_EQ(rows.at(0).size(), AuditHeader().size());
    EXPECT_EQ(env.reportCount(), 0);
}

TEST_F(AuditTest, WithoutDailyRestartOnlyTheHolesBetweenTheDaysNumbersAreGaps)
{
    // With no date in the number and no daily restart, the counter runs on from day to day. R0041
    // as the first number of the day then says nothing about 1 to 40, which may belong to earlier
    // days.
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptNO set CustomText = 'R', FormatDate = '', OverAgain = 0")));
    receipt("R0041", "2018-10-18 08:00:00", "正常", "1");
    receipt("R0043", "2018-10-18 09:00:00", "正常", "1");
    QList<AuditDay> days;
    ASSERT_TRUE(AuditNumbers(QDate(2018, 10, 18), QDate(2018, 10, 18), &days));
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(shown(days.at(0)),
              (QStringList{QStringLiteral("R0041 正常"), QStringLiteral("R0042 缺号×1"), QStringLiteral("R0043 正常")}));
}

TEST_F(AuditTest, ANumberRemovedAndDrawnAgainIsListedTwiceWithoutAGap)
{
    receipt("SJ201810180001", "2018-10-18 08:00:00", "正常", "1", 0, true);
    ASSERT_EQ(ShiftDeleteReceipts({QStringLiteral("SJ201810180001")}), 1);
    // The same number can be stored again because the removal took the first row out of
    // tb_ReceiptMain, so the unique index has nothing to object to.
    receipt("SJ201810180001", "2018-10-18 08:05:00", "正常", "2");
    QList<AuditDay> days;
    ASSERT_TRUE(AuditNumbers(QDate(2018, 10, 18), QDate(2018, 10, 18), &days));
    ASSERT_EQ(days.size(), 1);
    // The removed receipt comes before the live one with the same number. Neither hides the other,
    // and number 1 counts as used.
    EXPECT_EQ(shown(days.at(0)),
              (QStringList{QStringLiteral("SJ201810180001 已彻底删除"), QStringLiteral("SJ201810180001 正常")}));
    EXPECT_EQ(days.at(0).gaps, 0);
}

// Receipt numbers are unique by index. A database made before the index gets
// it when opened, unless its rows already hold a number twice: then it opens
// all the same, keeps them, and the audit names the number.
class UniqueNumberTest : public AuditTest
{
protected:
    static QString schemaVersion()
    {
        return GetValueList(TestEnv::sharedStore() ? QStringLiteral("select version from tf_schema_version")
                                                   : QStringLiteral("pragma user_version"))
            .value(0);
    }

    // The database as it was before the index: the index gone, the version one lower.
    void makeOlder()
    {
        // The desk is at work already: a server is checked when a desk connects,
        // and refuses one on a schema older than its own.
        ASSERT_EQ(GetValueList(QStringLiteral("select 1")), QStringList{"1"});
        ASSERT_GE(TestEnv::asOwner(QStringLiteral("drop index ux_ReceiptMain_ReceiptNO")), 0);
        const QString version = TestEnv::sharedStore() ? QStringLiteral("update tf_schema_version set version = %1")
                                                       : QStringLiteral("pragma user_version = %1");
        // Exactly one version lower, so that reopening has just the step with the index to do
        // again.
        ASSERT_GE(TestEnv::asOwner(version.arg(SchemaVersion() - 1)), 0);
    }

    // The program opens the database again. The desks cannot change the
    // server's schema: there the administrator upgrades it first (upgrade-db).
    static void reopen()
    {
        // For a local file this is all: the next query opens the database again and brings the
        // schema up to date then.
        CloseConnection();
        if (!TestEnv::sharedStore()) return;
        QString error;
        PGconn* pg = PgConnect(TestEnv::ownerSettings(), &error);
        // The && keeps a failed connection from reaching the upgrade. EXPECT rather than ASSERT
        // lets the function go on to PQfinish, which accepts a null connection.
        EXPECT_TRUE(pg && PgUpgradeServer(pg, TestEnv::deskRole(), &error)) << error.toStdString();
        PQfinish(pg);
    }

    // Returns the outcome of the second insert only: false while the index stands, true once
    // makeOlder has dropped it. The first is checked inside receipt. The twins differ in time and
    // status, so only the number is shared.
    bool storeTwice(const char* no)
    {
        receipt(no, "2018-10-18 08:00:00", "正常", "1");
        return InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Status) values (?, ?, ?)"),
                         {QString::fromUtf8(no), QStringLiteral("2018-10-18 09:00:00"), QStringLiteral("作废")});
    }
};

TEST_F(UniqueNumberTest, ANewDatabaseRefusesANumberStoredTwice)
{
    EXPECT_FALSE(storeTwice("SJ201810180001"));
    // The refused insert leaves one report, and the first row stays as it was.
    EXPECT_EQ(env.takeReports().size(), 1u);
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringList{"1"});
    EXPECT_TRUE(DuplicateReceiptNos().isEmpty());
}

TEST_F(UniqueNumberTest, AnOlderDatabaseWithANumberStoredTwiceOpensKeepsThemAndTheAuditNamesIt)
{
    makeOlder();
    ASSERT_TRUE(storeTwice("SJ201810180001"));
    receipt("SJ201810180002", "2018-10-18 10:00:00", "正常", "2");
    reopen();

    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringList{"3"});
    // The version reaches the current one even though the twins kept the index from being made, so
    // an unfit database is not held at the old version.
    EXPECT_EQ(schemaVersion(), QString::number(SchemaVersion()));
    EXPECT_EQ(env.reportCount(), 0);
    // One text per number with its count of receipts, not one text per row.
    EXPECT_EQ(DuplicateReceiptNos(), QStringList{QStringLiteral("SJ201810180001（2 张）")});
    QList<AuditDay> days;
    ASSERT_TRUE(AuditNumbers(QDate(2018, 10, 18), QDate(2018, 10, 18), &days));
    ASSERT_EQ(days.size(), 1);
    // Counts the receipts that share a number, both twins, rather than the one surplus copy.
    EXPECT_EQ(days.at(0).duplicates, 2);
    QStringList twins;
    for (const AuditEntry& e : days.at(0).entries)
        if (e.sameNumber > 1) twins << e.receiptNo + u' ' + e.note;
    // Both twins carry the same note, so the list holds the same text twice. 0002 has a number of
    // its own and is left out.
    EXPECT_EQ(twins, QStringList(2, QStringLiteral("SJ201810180001 单据号重复（共 2 张）")));
    EXPECT_TRUE(AuditRows(days).last().last().endsWith(QStringLiteral("单据号重复 2 张")));
}

TEST_F(UniqueNumberTest, AnOlderDatabaseWithoutTwinsGetsTheIndex)
{
    makeOlder();
    receipt("SJ201810180001", "2018-10-18 08:00:00", "正常", "1");
    reopen();
    EXPECT_EQ(schemaVersion(), QString::number(SchemaVersion()));
    // The number is the one already stored above, so this insert fails only if reopening really
    // built the index.
    EXPECT_FALSE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values ('SJ201810180001')")));
    EXPECT_EQ(env.takeReports().size(), 1u);
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringList{"1"});
}

} // namespace
