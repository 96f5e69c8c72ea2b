// Why the database does not open, one cause at a time, and a file that is
// missing is never replaced by an empty one.

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/DatabaseCheck.h"
#include "core/db/IniHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace {

// The QFile goes out of scope on return, which flushes and closes it, so the bytes are on disk
// before the diagnosis reads them. The function returns void because ASSERT_TRUE cannot be used in
// one that returns a value.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(DatabaseCheck, EachCauseHasItsOwnMessageNamingTheFile)
{
    // One row per cause: `damage` spoils a fresh environment, the rest is what the diagnosis must
    // then say. "whole" is the control row with no damage; its empty `says` is not compared, as
    // the loop moves on first.
    const struct
    {
        const char* name;
        std::function<void(const TestEnv&)> damage;
        DatabaseFault fault;
        const char16_t* says; // a part of the message
        bool restore;
    } cases[] = {
        {"whole", [](const TestEnv&) {}, DatabaseFault::None, u"", false},
        {"missing", [](const TestEnv& e) { QFile::remove(e.dbPath()); }, DatabaseFault::Missing, u"找不到数据库文件",
         true},
        {"text file", [](const TestEnv& e) { writeFile(e.dbPath(), "not a database\n"); },
         DatabaseFault::NotADatabase, u"不是本程序的数据库文件", true},
        {"cut short",
         [](const TestEnv& e) {
             QFile f(e.dbPath());
             // The first half stays as it was, so a file of 40960 bytes becomes 20580. The fault
             // is the same as for the text file; the message is what tells the two apart.
             ASSERT_TRUE(f.resize(f.size() / 2 + 100));
         },
         DatabaseFault::NotADatabase, u"被截断", true},
        {"other key",
         [](const TestEnv& e) {
             // Here the file is untouched and the setting changes, so the configured key no longer
             // fits the file.
             WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QStringLiteral("wrong"), CONFIG_INI);
             (void)e;
         },
         DatabaseFault::KeyOrDamaged, u"DBKey", true},
        {"plain file",
         [](const TestEnv& e) {
             QFile::remove(e.dbPath());
             sqlite3* db = OpenDatabaseFile(e.dbPath(), QByteArray(), true);
             // SQLite writes nothing to a new file until something is stored. Without this table
             // the file would stay at zero bytes instead of being a plain database.
             sqlite3_exec(db, "create table t (x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         DatabaseFault::PlainButKeyed, u"DBPwdEmpty", true},
    };
    for (const auto& c : cases) {
        // A new environment for every row, so the damage of one case cannot reach the next.
        TestEnv env;
        c.damage(env);
        const DatabaseDiagnosis d = DiagnoseDatabase();
        EXPECT_EQ(d.fault, c.fault) << c.name;
        EXPECT_EQ(d.offerRestore, c.restore) << c.name;
        if (c.fault == DatabaseFault::None) continue;
        EXPECT_TRUE(d.message.contains(QString::fromUtf16(c.says))) << c.name << ": " << qPrintable(d.message);
        EXPECT_TRUE(d.message.contains(QDir::toNativeSeparators(env.dbPath()))) << c.name;
        // SQLite's own text begins "file is not a database"; finding a piece of it would mean the
        // raw engine message had reached the user.
        EXPECT_FALSE(d.message.contains(QStringLiteral("file is"))) << c.name; // no engine English
    }
}

TEST(DatabaseCheck, AMissingFileIsNotCreated)
{
    TestEnv env;
    QFile::remove(env.dbPath());
    EXPECT_EQ(DiagnoseDatabase().fault, DatabaseFault::Missing);
    EXPECT_FALSE(QFile::exists(env.dbPath()));
    // The second way to the file: an ordinary query has to open the connection, and SQLite's
    // default open would create a missing file. Hence the existence check is repeated afterwards.
    Query q;
    EXPECT_FALSE(GetQuery(q, QStringLiteral("select 1")));
    EXPECT_FALSE(QFile::exists(env.dbPath()));
}

TEST(DatabaseCheck, ReadOnlyFolderAndFile)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TestEnv env;
    QFile::setPermissions(env.dbPath(), QFile::ReadOwner);
    EXPECT_EQ(DiagnoseDatabase().fault, DatabaseFault::FileReadOnly);
    // The file is made writable again first, so that the folder is the one remaining cause.
    QFile::setPermissions(env.dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    // The execute permission stays, since without it the file inside could not even be reached.
    // Without the write permission SQLite cannot put a journal beside the database.
    QFile::setPermissions(env.dataDir(), QFile::ReadOwner | QFile::ExeOwner);
    const DatabaseDiagnosis d = DiagnoseDatabase();
    // Given back before the checks, because files in a folder without write permission cannot be
    // removed.
    QFile::setPermissions(env.dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(d.fault, DatabaseFault::FolderReadOnly);
    EXPECT_TRUE(d.message.contains(QStringLiteral("数据目录不能写入")));
}

// Another program holding the file: waited for (the busy timeout is set before
// the first read), then said in words, at start-up and when storing.
TEST(DatabaseCheck, AFileHeldByAnotherProgramIsWaitedForThenNamed)
{
    TestEnv env;
    sqlite3* other = OpenDatabaseFile(env.dbPath(), DatabaseKey().toUtf8());
    ASSERT_EQ(sqlite3_exec(other, "pragma locking_mode=EXCLUSIVE; begin exclusive;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closes the program's own connection, leaving `other` as the one holding the file.
    CloseConnection();
    QElapsedTimer timer;
    timer.start();
    const DatabaseDiagnosis d = DiagnoseDatabase();
    // A refusal without waiting would come back in a few milliseconds; four seconds show that the
    // busy timeout was in force.
    EXPECT_GE(timer.elapsed(), 4000);
    EXPECT_EQ(d.fault, DatabaseFault::Locked);
    EXPECT_TRUE(d.message.contains(QStringLiteral("另一个程序占用"))) << qPrintable(d.message);
    EXPECT_FALSE(d.offerRestore);
    // In exclusive locking mode a commit alone keeps the file lock. Going back to normal mode and
    // closing lets the next diagnosis in.
    sqlite3_exec(other, "commit; pragma locking_mode=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(DiagnoseDatabase().fault, DatabaseFault::None);

    // A store while another connection writes: the error report names the cause.
    sqlite3* writer = OpenDatabaseFile(env.dbPath(), DatabaseKey().toUtf8());
    // An immediate transaction takes the write lock but still lets others read, so it is the store
    // that fails and not the opening of the file.
    ASSERT_EQ(sqlite3_exec(writer, "begin immediate;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Empties the list, so that the count of one below covers the insert alone.
    env.takeReports();
    EXPECT_FALSE(InsertSQL(QStringLiteral("insert into tb_School (Name) values ('x')")));
    const auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("另一个程序占用"))) << qPrintable(reports[0].second);
    sqlite3_exec(writer, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

} // namespace
