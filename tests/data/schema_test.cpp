// The delivered database: seed rows, numeric affinity, the maintenance command.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/DbEncryption.h"
#include "core/db/SchemaUpgrade.h"
#include "core/base/IniHelper.h"
#include "support/TestEnv.h"
#include "core/users/Accounts.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Schema, SeedRowsAreThere)
{
    TestEnv env;
    // Table names are case-insensitive in SQLite, so tb_ReceiptNo here and tb_ReceiptNO below are
    // the same table.
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptNo")), QStringList{QStringLiteral("1")});
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select * from tb_ReceiptNO")));
    for (const char* col : {"CustomText", "FormatDate", "NumLong", "OverAgain", "CurrDay", "CurrNum"})
        EXPECT_FALSE(q.isNull(0, QString::fromLatin1(col))) << col;
    EXPECT_TRUE(Exists(QStringLiteral("select 1 from tb_Setting where id = 1")));
    EXPECT_TRUE(Exists(QStringLiteral("tb_Status"), QStringLiteral("Name"), QStringLiteral("作废")));
    for (const char* d : {"10", "9.5", "9", "8.8", "8.5", "8"})
        EXPECT_TRUE(Exists(QStringLiteral("tb_Discount"), QStringLiteral("Name"), QString::fromLatin1(d))) << d;
    for (const char16_t* p : {u"现金", u"微信", u"支付宝"})
        EXPECT_TRUE(Exists(QStringLiteral("tb_PayType"), QStringLiteral("Name"), QString::fromUtf16(p)));

    // The super administrator signs in with the empty password, and with nothing else.
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select * from tb_User")));
    // Exactly one account may be delivered. Even its empty password is stored as a hash with the
    // $argon2id$ prefix, so the sign-in is tested through CheckLogin and not by comparing the
    // column with a text.
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.str(QStringLiteral("RealName")), QStringLiteral("超级管理员"));
    EXPECT_EQ(q.str(QStringLiteral("Power")), QStringLiteral("超级管理员"));
    EXPECT_EQ(q.str(QStringLiteral("Status")), QStringLiteral("有效"));
    EXPECT_TRUE(q.str(QStringLiteral("Password")).startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(CheckLogin(QStringLiteral("超级管理员"), QString()).has_value());
    EXPECT_FALSE(CheckLogin(QStringLiteral("超级管理员"), QStringLiteral("x")).has_value());
}

TEST(Schema, TranslateRowsHoldTheSameWordings)
{
    TestEnv env;
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select * from tb_Translate order by Id")));
    ASSERT_EQ(q.recordCount(), 2);
    // Keeps the loop below from passing on a table with hardly any columns.
    EXPECT_GT(q.fieldCount(), 50);
    // Starts at 1 because the Id may differ between the two rows, so Id has to stay column 0;
    // every other column must be filled and hold the same text in both.
    for (int c = 1; c < q.fieldCount(); ++c) {
        EXPECT_FALSE(q.asString(0, c).isEmpty()) << q.fieldNames().at(c).toStdString();
        EXPECT_EQ(q.asString(0, c), q.asString(1, c)) << q.fieldNames().at(c).toStdString();
    }
    EXPECT_TRUE(q.hasField(QStringLiteral("StudentName")));
}

TEST(Schema, NumbersWrittenAsTextBehaveAsNumbers)
{
    TestEnv env;
    // The amounts are bound as text on purpose. The column's numeric affinity has to turn
    // 300.000000000 into the number 300, or the comparison with 99 below would go by characters,
    // where 3 sorts before 9.
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Status, Total, Actual) "
                                         "values (?, ?, ?, ?, ?)"),
                          {QStringLiteral("SJ0001"), QStringLiteral("2018-10-18 09:05:00"), QStringLiteral("正常"),
                           QStringLiteral("300.000000000"), QStringLiteral("280.000000000")}));
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, SubTotal) values "
                                         "(1, 'SJ0001', '300.000000000'), (2, 'SJ0001', '20.5')")));
    EXPECT_EQ(GetValueList(QStringLiteral("select sum(SubTotal) from tb_ReceiptDetail")),
              QStringList{QStringLiteral("320.5")});
    // Compared as numbers: 300 > 99 (as text it would not be).
    EXPECT_TRUE(Exists(QStringLiteral("select 1 from tb_ReceiptMain where Total > 99")));

    // Counters start at 0 and the recycle-bin flag is NULL on a new row.
    EXPECT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptMain set PrintCount = PrintCount + 1 where ReceiptNo = ?"),
                          {QStringLiteral("SJ0001")}));
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select PrintCount, StatusEditCount, DataEditCount, IsDeleted from tb_ReceiptMain")));
    // In SQL NULL + 1 is NULL, so a count of 1 after one update shows that the new row began at 0
    // although the insert did not name the column.
    EXPECT_EQ(q.str(QStringLiteral("PrintCount")), QStringLiteral("1"));
    EXPECT_EQ(q.str(QStringLiteral("StatusEditCount")), QStringLiteral("0"));
    EXPECT_EQ(q.str(QStringLiteral("DataEditCount")), QStringLiteral("0"));
    EXPECT_TRUE(q.isNull(0, QStringLiteral("IsDeleted")));
    // Period filters compare the date texts.
    EXPECT_TRUE(Exists(QStringLiteral("select 1 from tb_ReceiptMain where ReceiptDate between ? and ?"),
                       {QStringLiteral("2018-10-01 00:00:00"), QStringLiteral("2018-10-31 23:59:59")}));
    // Year-first texts of fixed width sort in time order: 2018-10-18 falls below 2018-11-01 at the
    // seventh character, so the November period leaves the row out.
    EXPECT_FALSE(Exists(QStringLiteral("select 1 from tb_ReceiptMain where ReceiptDate between ? and ?"),
                        {QStringLiteral("2018-11-01 00:00:00"), QStringLiteral("2018-11-30 23:59:59")}));
}

// Runs the command with the given standard input; its exit code, standard output in *out.
int admin(const QStringList& args, const QByteArray& input = {}, QString* out = nullptr)
{
    // TF_ADMIN_EXE has to be defined by the build as a string literal. The result is -1 when the
    // program does not start, or does not finish, within 60 seconds.
    QProcess p;
    p.start(QStringLiteral(TF_ADMIN_EXE), args);
    if (!p.waitForStarted(60000)) return -1;
    p.write(input);
    // Ends the standard input even when nothing was written, so a command that reads to the end
    // does not wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitCode();
}

TEST(AdminCommand, InitDbWritesAnEncryptedDatabaseAndCheckCountsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.dll"));
    // Each new installation gets a random key of its own in the Config.ini beside it.
    ASSERT_EQ(admin({QStringLiteral("init-db"), path}), 0);
    const QString ini = dir.filePath(QStringLiteral("Config.ini"));
    const QString key = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), ini);
    EXPECT_EQ(key.size(), 64);
    EXPECT_NE(key, DefaultDBKey());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // A second folder is needed to tell a random key from a fixed one that merely differs from
    // DefaultDBKey.
    QTemporaryDir second;
    ASSERT_EQ(admin({QStringLiteral("init-db"), second.filePath(QStringLiteral("Data.dll"))}), 0);
    EXPECT_NE(ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(),
                            second.filePath(QStringLiteral("Config.ini"))),
              key);

    QString out;
    EXPECT_EQ(admin({QStringLiteral("check"), path, QStringLiteral("--data"), dir.path()}, {}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("integrity: ok"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("tb_User\t1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("tb_Translate\t2"))) << out.toStdString();
    EXPECT_EQ(admin({QStringLiteral("check"), path, QStringLiteral("--key-stdin")}, key.toUtf8() + "\n"), 0);

    // Wrong key: refused; a key on the command line: refused before anything is read.
    EXPECT_NE(admin({QStringLiteral("check"), path, QStringLiteral("--key-stdin")}, "k2\n"), 0);
    EXPECT_EQ(admin({QStringLiteral("check"), path, QStringLiteral("--key"), key}), 2);
    // Existing file: never overwritten.
    EXPECT_NE(admin({QStringLiteral("init-db"), path, QStringLiteral("--plain")}), 0);
    // After the refused init-db the file must still open with its old key, which shows that it was
    // not replaced.
    EXPECT_EQ(admin({QStringLiteral("check"), path, QStringLiteral("--data"), dir.path()}), 0);
}

} // namespace

namespace {

// Every table and index with its statement, as the engine keeps them.
QStringList catalogue()
{
    // In SQL joining anything with NULL gives NULL, so ifnull keeps an entry without a statement
    // in the list. Names starting with sqlite_ are the engine's own; sorting by name makes two
    // catalogues comparable whatever order the tables were created in.
    return GetValueList(QStringLiteral("select type || ' ' || name || ': ' || ifnull(sql, '') from sqlite_master "
                                       "where name not like 'sqlite_%' order by name"));
}

} // namespace

TEST(Schema, ADatabaseMadeBeforeTheLaterTablesGetsThemWhenOpened)
{
    TestEnv env;
    const QStringList current = catalogue();
    ASSERT_TRUE(current.join(u'\n').contains(QStringLiteral("tb_ReceiptRemoval")));
    EXPECT_EQ(GetValueList(QStringLiteral("pragma user_version")), QStringList{QString::number(SchemaVersion())});
    EXPECT_GE(SchemaVersion(), 1);

    // The database as the first delivery made it: everything before the marker.
    CloseConnection();
    ASSERT_TRUE(QFile::remove(env.dbPath()));
    const QString all = SchemaSql();
    const qsizetype marker = all.indexOf(QStringLiteral("-- @added-later"));
    ASSERT_GT(marker, 0);
    CreatePreparedDatabase(env.dbPath(), all.left(marker), KeyInForce());
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, Status) values ('OLD1', '正常')")));

    EXPECT_EQ(catalogue(), current);
    EXPECT_EQ(GetValueList(QStringLiteral("pragma user_version")), QStringList{QString::number(SchemaVersion())});
    EXPECT_EQ(GetValueList(QStringLiteral("select ReceiptNO from tb_ReceiptMain")), QStringList{QStringLiteral("OLD1")});
    // The refund numbering's one row, once, however often the later part ran.
    EXPECT_EQ(GetValueList(QStringLiteral("select CustomText || Title || WordsPrefix from tb_RefundNO")),
              QStringList{QStringLiteral("TF退费单退")});
    ASSERT_GE(ExecSQLRows(AddedLaterSql()), 0);
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_RefundNO")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(env.reportCount(), 0);
}
