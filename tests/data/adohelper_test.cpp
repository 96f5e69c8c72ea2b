// The database helpers: results, error reports, bound values, the connection flag.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/NumberText.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test builds a TestEnv with a prepared, encrypted database, runs the helpers against it and
// compares both the results and the error reports the environment collected. takeReports hands the
// reports over and clears them, so later counts in a test start from zero, while reportCount just
// looks. A report is a pair: the name of the helper it is filed under, then the detail text. The
// Query and NumberText tests need no database and work on values in memory.
TEST(ADOHelper, SyntaxErrorIsReportedOnceUnderGetQueryAndLeavesQueryClosed)
{
    TestEnv env;
    Query q;
    EXPECT_FALSE(GetQuery(q, QStringLiteral("selec * from tb_User")));
    EXPECT_FALSE(q.isOpen());
    EXPECT_EQ(q.recordCount(), 0);
    auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, QStringLiteral("GetQuery"));
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("syntax error"))) << reports[0].second.toStdString();
    // The report text is the method name and the detail under fixed headings, with CRLF line ends.
    EXPECT_EQ(ErrorReportText(reports[0].first, reports[0].second),
              QStringLiteral("【方法】GetQuery\r\n\r\n【详情】\r\n") + reports[0].second);
    // A failed query leaves nothing to walk.
    EXPECT_TRUE(GetValueList(QStringLiteral("select nothing from nowhere")).isEmpty());
    EXPECT_FALSE(Exists(QStringLiteral("select nothing from nowhere")));
    // One report from GetValueList and one from Exists; the first report was already taken.
    EXPECT_EQ(env.takeReports().size(), 2u);
}

TEST(ADOHelper, StatementThatChangesNoRowIsFalseWithoutReport)
{
    TestEnv env;
    // No user has this name, so the statement runs but changes nothing: the result is false, yet
    // that is no error.
    EXPECT_FALSE(UpdateSQL(QStringLiteral("update tb_User set Power = ? where RealName = ?"),
                           {QStringLiteral("管理员"), QStringLiteral("nobody")}));
    EXPECT_EQ(env.reportCount(), 0);
    // SQLite counts the rows an update matches, so this is true even if the status already had
    // this value.
    EXPECT_TRUE(UpdateSQL(QStringLiteral("update tb_User set Status = ? where RealName = ?"),
                          {QStringLiteral("有效"), QStringLiteral("超级管理员")}));
    EXPECT_FALSE(ExecSQL(QStringLiteral("update no_such_table set x = 1")));
    auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, QStringLiteral("ExecSQL"));
}

TEST(ADOHelper, ApostropheIsStoredAndFoundByBothFormsOfExists)
{
    TestEnv env;
    const QString name = QStringLiteral("O'Brien 欧'布莱恩");
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_Student (StudentName, School) values (?, ?)"),
                          {name, QStringLiteral("第一中学")}));
    // This form takes table, column and value; the next one takes a whole query with bound values.
    // The apostrophe is harmless in both because the value is never part of the SQL text.
    EXPECT_TRUE(Exists(QStringLiteral("tb_Student"), QStringLiteral("StudentName"), name));
    EXPECT_TRUE(Exists(QStringLiteral("select 1 from tb_Student where StudentName = ?"), {name}));
    // The whole value has to match; the beginning of a stored name is not enough.
    EXPECT_FALSE(Exists(QStringLiteral("tb_Student"), QStringLiteral("StudentName"), QStringLiteral("O'Brien")));
    EXPECT_EQ(GetValueList(QStringLiteral("select StudentName from tb_Student")), QStringList{name});
    // Names that are not plain identifiers never reach the SQL text.
    EXPECT_FALSE(Exists(QStringLiteral("tb_Student; drop table tb_User"), QStringLiteral("StudentName"), name));
    auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, QStringLiteral("Exists"));
    // tb_User still answers, so the drop statement in the refused table name did not run.
    EXPECT_TRUE(Exists(QStringLiteral("tb_User"), QStringLiteral("RealName"), QStringLiteral("超级管理员")));
}

TEST(ADOHelper, FlagSwitchedBetweenTwoOperationsTakesEffectAtOnce)
{
    TestEnv env;
    // The prepared Data folder has a key of its own, not the delivered one.
    EXPECT_NE(DatabaseKey(), DefaultDBKey());
    EXPECT_EQ(DatabaseKey().size(), 64);
    EXPECT_TRUE(GetConnectionString().endsWith(QStringLiteral(";Encryption Key=") + DatabaseKey()));
    EXPECT_TRUE(TestConnection());
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_User")), QStringList{QStringLiteral("1")});

    // The flag is read again for the next operation, so no reconnect call is needed between the
    // two.
    AppState::DBPwdEmpty = true; // the file is encrypted: without the key nothing opens
    EXPECT_FALSE(GetConnectionString().contains(QStringLiteral("Encryption Key")));
    EXPECT_FALSE(TestConnection());
    EXPECT_TRUE(GetValueList(QStringLiteral("select count(*) from tb_User")).isEmpty());
    auto reports = env.takeReports();
    // Two operations failed but one report came: TestConnection just returns false, and the query
    // is reported under GetQuery, which GetValueList goes through.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, QStringLiteral("GetQuery"));

    AppState::DBPwdEmpty = false;
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_User")), QStringList{QStringLiteral("1")});
}

TEST(ADOHelper, MissingDatabaseIsAnErrorAndNoFileIsCreated)
{
    TestEnv env;
    ASSERT_TRUE(QFile::remove(env.dbPath()));
    EXPECT_FALSE(TestConnection());
    Query q;
    EXPECT_FALSE(GetQuery(q, QStringLiteral("select * from tb_User")));
    // SQLite's plain open call creates a missing file; an empty database here would hide the loss
    // of the real one.
    EXPECT_FALSE(QFile::exists(env.dbPath()));
    // The one report is from GetQuery; the failed TestConnection adds none.
    EXPECT_EQ(env.takeReports().size(), 1u);
}

TEST(ADOHelper, SeveralStatementsRunInOrderAsOneUnit)
{
    TestEnv env;
    // The values are handed out across the statements in order: 甲 and 乙 to the inserts, the second
    // 甲 to the update. The update finds its row only if the first insert has already run, which
    // gives 甲! and 乙.
    EXPECT_TRUE(ExecSQL(QStringLiteral("insert into tb_School (Name) values (?);\r\n"
                                       "insert into tb_School (Name) values (?);\r\n"
                                       "update tb_School set Name = Name || '!' where Name = ?;"),
                        {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("甲")}));
    EXPECT_EQ(GetValueList(QStringLiteral("select Name from tb_School order by id")),
              (QStringList{QStringLiteral("甲!"), QStringLiteral("乙")}));

    // The second statement fails: the first one is not kept either.
    EXPECT_FALSE(ExecSQL(QStringLiteral("insert into tb_School (Name) values ('丙'); insert into nowhere values (1);")));
    EXPECT_FALSE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("丙")));
    // The whole failed batch makes a single report.
    EXPECT_EQ(env.takeReports().size(), 1u);
    // One statement with its semicolon, and statements that cannot run inside a transaction, run as typed.
    EXPECT_EQ(ExecSQLRows(QStringLiteral("vacuum;")), 0);
    // This text brings its own begin and commit, so it cannot be wrapped in another transaction;
    // the one inserted row is still counted.
    EXPECT_EQ(ExecSQLRows(QStringLiteral("begin; insert into tb_School (Name) values ('丁'); commit;")), 1);
    EXPECT_EQ(env.reportCount(), 0);
}

TEST(ADOHelper, TransactionRollsBackUnlessCommitted)
{
    TestEnv env;
    {
        Transaction t(QStringLiteral("Save"));
        ASSERT_TRUE(t.isActive());
        // The insert itself succeeds; it is undone when t leaves the block without commit().
        EXPECT_TRUE(InsertSQL(QStringLiteral("insert into tb_Grade (Name) values ('一班')")));
    }
    EXPECT_FALSE(Exists(QStringLiteral("tb_Grade"), QStringLiteral("Name"), QStringLiteral("一班")));
    {
        Transaction t(QStringLiteral("Save"));
        EXPECT_TRUE(InsertSQL(QStringLiteral("insert into tb_Grade (Name) values ('二班')")));
        // After a commit, the end of the block has nothing left to roll back.
        EXPECT_TRUE(t.commit());
    }
    EXPECT_TRUE(Exists(QStringLiteral("tb_Grade"), QStringLiteral("Name"), QStringLiteral("二班")));
}

TEST(ADOHelper, RealColumnsReadBackInShortestForm)
{
    TestEnv env;
    // The numbers are bound as text with trailing zeros, and the columns turn them into real
    // values: 102.000000000 comes back as 102.
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_Product (Code, Name, Price, Discount, DiscountPrice) "
                                         "values ('A1', '学费', ?, ?, ?)"),
                          {QStringLiteral("120.00"), QStringLiteral("8.5"), QStringLiteral("102.000000000")}));
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select Price, Discount, DiscountPrice, Code from tb_Product")));
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.str(QStringLiteral("price")), QStringLiteral("120")); // field names without regard to case
    EXPECT_EQ(q.str(QStringLiteral("Discount")), QStringLiteral("8.5"));
    EXPECT_EQ(q.str(QStringLiteral("DiscountPrice")), QStringLiteral("102"));
    EXPECT_DOUBLE_EQ(q.number(QStringLiteral("Discount")), 8.5);
    EXPECT_EQ(q.str(QStringLiteral("Code")), QStringLiteral("A1"));
}

// A result large enough to fill many storage chunks, with a value bigger than
// a chunk in the middle, reads back cell for cell.
TEST(Query, LargeResultReadsBackEveryCell)
{
    Query q;
    // Filled by hand without a database: open names the columns, then each row appends its cells
    // in that order and closes with endRow.
    q.open({QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("x")});
    const int rows = 200000;
    // 5 MiB and 3 bytes, so the size is no round multiple of a power of two.
    const QByteArray big(5 * 1024 * 1024 + 3, 'b');
    for (int r = 0; r < rows; ++r) {
        q.appendInteger(r);
        // 号 takes three bytes in UTF-8, so the length passed is in bytes, not characters: row 1
        // holds 7号, 4 bytes.
        const QByteArray text = QByteArray::number(r * 7) + "号";
        q.appendText(text.constData(), int(text.size()));
        // Tested first, because row 100000 leaves 1 when divided by 3 and would otherwise get a
        // number. Of the other rows, multiples of 3 get null: row 3 is null, row 4 holds 1.0.
        if (r == rows / 2)
            q.appendBlob(big.constData(), int(big.size()));
        else if (r % 3)
            q.appendFloat(r / 4.0);
        else
            q.appendNull();
        q.endRow();
    }
    ASSERT_EQ(q.recordCount(), rows);
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(q.asInteger(r, 0), r);
        ASSERT_EQ(q.asString(r, 1), QString::number(r * 7) + QStringLiteral("号"));
        if (r == rows / 2) {
            ASSERT_EQ(q.asBlob(r, QStringLiteral("x")), big);
        } else if (r % 3) {
            // Exact comparison is fine here: quarters of these whole numbers have an exact binary
            // form.
            ASSERT_EQ(q.asFloat(r, 2), r / 4.0);
        } else {
            ASSERT_EQ(q.type(r, 2), Query::Null);
        }
    }
    const Query copy = q; // copies share the stored cells
    EXPECT_EQ(copy.asString(rows - 1, 1), q.asString(rows - 1, 1));
}

// Empty texts and text read back exactly from the database.
TEST(ADOHelper, TextColumnsReadBackExactly)
{
    TestEnv env;
    // A text pasted from a file may begin with a byte order mark: it is the user's text and comes back whole.
    const QString marked = QChar(0xFEFF) + QStringLiteral("一中");
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_School (Name) values (?), (?), (?), (?)"),
                          {QString(), QStringLiteral("实验小学"), QStringLiteral("a\nb"), marked}));
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select Name, length(Name) from tb_School order by Id")));
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.asString(0, 0), QString());
    EXPECT_EQ(q.asString(1, 0), QStringLiteral("实验小学"));
    EXPECT_EQ(q.asString(2, 0), QStringLiteral("a\nb"));
    EXPECT_EQ(q.asInteger(1, 1), 4);
    EXPECT_EQ(q.asString(3, 0), marked);
    EXPECT_EQ(q.asInteger(3, 1), 3);
    EXPECT_EQ(GetValueList(QStringLiteral("select Name from tb_School where Id = (select max(Id) from tb_School)")),
              QStringList{marked});
}

TEST(NumberText, ShortestForm)
{
    // The values cover rounding to 15 significant digits (0.1 + 0.2 is slightly above 0.3 in
    // binary) and very small and large numbers, which must appear without an exponent.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{120.0, "120"},   {8.5, "8.5"},         {0.1 + 0.2, "0.3"},       {-2.25, "-2.25"},
                 {0.0, "0"},       {1e-7, "0.0000001"},  {123456789.123, "123456789.123"},
                 {1e15, "1000000000000000"}, {2.0 / 3.0, "0.666666666666667"}};
    for (const auto& c : cases) EXPECT_EQ(ShortestText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(ADOHelper, BinaryParameterIsStoredOrRefused)
{
    TestEnv env;
    // The length is given because the data has a zero byte in fourth place; without it the array
    // would end after three bytes.
    const QByteArray picture("\xFF\xD8\xFF\x00jpeg", 8);
    // The spaces around the name are trimmed before it is matched with :Logo.
    EXPECT_TRUE(UpdateSQL(QStringLiteral("update tb_Setting set Logo = :Logo"), QStringLiteral(" Logo "), &picture));
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select Logo from tb_Setting where id = 1")));
    EXPECT_EQ(q.asBlob(0, QStringLiteral("Logo")), picture);
    // Blank name or no data: nothing runs.
    EXPECT_FALSE(UpdateSQL(QStringLiteral("update tb_Setting set Logo = NULL"), QStringLiteral("  "), &picture));
    EXPECT_FALSE(UpdateSQL(QStringLiteral("update tb_Setting set Logo = NULL"), QStringLiteral("Logo"), nullptr));
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select Logo from tb_Setting where id = 1")));
    // Both refused statements would have set Logo to NULL, so the unchanged picture proves that
    // neither ran.
    EXPECT_EQ(q.asBlob(0, QStringLiteral("Logo")), picture);
    // A refusal shows only in the false result; it is not reported as an error.
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
