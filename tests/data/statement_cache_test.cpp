// The prepared statements the database helpers keep: a text runs from its kept
// statements, whatever happened to it or to the file since, and closing the
// connection lets go of the file.

#include "core/db/ADOHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace {

int preparedOn(sqlite3* db)
{
    int n = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) ++n;
    return n;
}

int itemCount() { return GetValueList(QStringLiteral("select count(*) from tb_Product")).value(0).toInt(); }

TEST(StatementCache, ATextRunAgainUsesItsKeptStatementsAndStillCountsRows)
{
    TestEnv env;
    sqlite3* db = Connection();
    ASSERT_NE(db, nullptr);
    const int before = itemCount();
    const QString three = QStringLiteral("insert into tb_Product (Code, Name) values (?, ?);\r\n"
                                         "insert into tb_Product (Code, Name) values (?, ?);\r\n"
                                         "insert into tb_Product (Code, Name) values (?, ?);\r\n");
    EXPECT_EQ(ExecSQLRows(three, {"A1", "甲", "A2", "乙", "A3", "丙"}), 3);
    const int kept = preparedOn(db);
    EXPECT_EQ(ExecSQLRows(three, {"B1", "甲", "B2", "乙", "B3", "丙"}), 3);
    EXPECT_EQ(preparedOn(db), kept); // nothing prepared anew
    EXPECT_EQ(itemCount(), before + 6);
    // The values of one run are not left bound for the next.
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select Name from tb_Product where Code = ?"), {"B2"}));
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString(0, 0), QStringLiteral("乙"));
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select Name from tb_Product where Code = ?"), {"nothing"}));
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(env.reportCount(), 0);
}

TEST(StatementCache, AFailedRunLeavesTheTextUsableAndAChangedTableIsSeen)
{
    TestEnv env;
    ASSERT_EQ(ExecSQLRows(QStringLiteral("create table t (id integer primary key, v text not null)")), 0);
    const QString insert = QStringLiteral("insert into t (id, v) values (?, ?)");
    EXPECT_TRUE(ExecSQL(insert, {1, "one"}));
    EXPECT_FALSE(ExecSQL(insert, {1, "again"})); // the key is taken
    EXPECT_FALSE(ExecSQL(insert, {2, QVariant()})); // no value
    EXPECT_EQ(env.takeReports().size(), 2u);
    EXPECT_TRUE(ExecSQL(insert, {2, "two"}));
    Query q;
    const QString all = QStringLiteral("select * from t order by id");
    ASSERT_TRUE(GetQuery(q, all));
    EXPECT_EQ(q.fieldCount(), 2);
    // Another program changes the table: the kept statement reads what is there now.
    sqlite3* other = OpenDatabaseFile(DatabasePath(), KeyInForce());
    ASSERT_EQ(sqlite3_exec(other, "alter table t add column w text default 'x'; insert into t (id, v) values (3, 'three')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(GetQuery(q, all));
    EXPECT_EQ(q.fieldCount(), 3);
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.asString(2, QStringLiteral("v")), QStringLiteral("three"));
    EXPECT_EQ(q.asString(0, QStringLiteral("w")), QStringLiteral("x"));
}

TEST(StatementCache, ClosingTheConnectionLetsGoOfTheFile)
{
    TestEnv env;
    const QString path = QFileInfo(DatabasePath()).canonicalFilePath();
    const auto fileOpen = [&] {
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget() == path) return true;
        return false;
    };
    ASSERT_EQ(GetValueList(QStringLiteral("select count(*) from tb_User")).size(), 1);
    ASSERT_TRUE(ExecSQL(QStringLiteral("update tb_User set RealName = RealName")));
    ASSERT_NE(preparedOn(Connection()), 0);
    ASSERT_TRUE(fileOpen());
    CloseConnection();
    EXPECT_FALSE(fileOpen());
    // And the next operation opens it again and prepares anew.
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_User")), QStringList{QStringLiteral("1")});
}

} // namespace
