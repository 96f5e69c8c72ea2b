// Why the database does not open, one cause at a time, and a file that is
// missing is never replaced by an empty one.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/CipherSettings.h"
#include "core/db/DatabaseCheck.h"
#include "core/base/IniHelper.h"
#include "support/FailingVfs.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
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

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file in the older rollback-journal mode: opening it then writes (the
// switch to WAL), where a WAL file is only read.
void rollbackJournal(const TestEnv& e)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(e.dbPath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const QByteArray key = DatabaseKey().toUtf8();
    ApplyCipher(db, key, RecordedCipher(), nullptr);
    EXPECT_EQ(sqlite3_exec(db, "pragma journal_mode=DELETE;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// What a program stopped in its tracks leaves: a -wal (and its -shm) holding a
// receipt that is not in the file itself yet.
void leaveLogWithReceipt(const TestEnv& e)
{
    const QString wal = e.dbPath() + QStringLiteral("-wal");
    const QString shm = e.dbPath() + QStringLiteral("-shm");
    sqlite3* db = OpenDatabaseFile(e.dbPath(), DatabaseKey().toUtf8());
    const QByteArray before = readFile(e.dbPath());
    ASSERT_EQ(
        sqlite3_exec(db, "pragma wal_autocheckpoint=0; insert into tb_ReceiptMain (ReceiptNO) values ('W1');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    const QByteArray log = readFile(wal), index = readFile(shm);
    sqlite3_close(db); // checkpoints and removes both
    writeFile(e.dbPath(), before);
    writeFile(wal, log);
    writeFile(shm, index);
}

// The log files become another user's (as root, where permission bits do not
// bind) or unwritable ones (as anyone else).
void takeAway(const QString& path)
{
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    else
        ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions()));
}

void giveBack(const QString& path)
{
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
    else
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
}

// Each cause gets its own advice; a backup is offered only where it helps, and
// never for a full or failing disk or for log files another user holds, where it
// would put older receipts in place of good ones.
TEST(DatabaseCheck, EachCauseHasItsOwnMessageNamingTheFile)
{
    const auto none = [](const TestEnv&) {};
    const auto logsTakenAway = [](const TestEnv& e) {
        leaveLogWithReceipt(e);
        takeAway(e.dbPath() + QStringLiteral("-wal"));
        takeAway(e.dbPath() + QStringLiteral("-shm"));
    };
    const struct
    {
        const char* name;
        std::function<void(const TestEnv&)> damage;
        DatabaseFault fault;
        const char16_t* says; // a part of the message
        bool restore;
        int failWith = 0; // the file layer's calls of this kind fail with this code
        FailingVfs::Call call = FailingVfs::Read;
        const char16_t* details = nullptr; // a part of the details
    } cases[] = {
        {"whole", [](const TestEnv&) {}, DatabaseFault::None, u"", false},
        {"missing", [](const TestEnv& e) { QFile::remove(e.dbPath()); }, DatabaseFault::Missing, u"找不到数据库文件",
         true},
        {"text file", [](const TestEnv& e) { writeFile(e.dbPath(), "not a database\n"); },
         DatabaseFault::NotADatabase, u"不是本程序的数据库文件", true},
        {"cut short",
         [](const TestEnv& e) {
             QFile f(e.dbPath());
             ASSERT_TRUE(f.resize(f.size() / 2 + 100));
         },
         DatabaseFault::NotADatabase, u"被截断", true, 0, FailingVfs::Read, u"SQLITE_CORRUPT (11)"},
        {"cut at a page",
         [](const TestEnv& e) {
             QFile f(e.dbPath());
             ASSERT_TRUE(f.resize(4096));
         },
         DatabaseFault::Damaged, u"已损坏", true, 0, FailingVfs::Read,
         u"SQLITE_CORRUPT (11): database disk image is malformed"},
        {"other key",
         [](const TestEnv& e) {
             WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QStringLiteral("wrong"), CONFIG_INI);
             (void)e;
         },
         DatabaseFault::KeyOrDamaged, u"DBKey", true, 0, FailingVfs::Read,
         u"SQLITE_NOTADB (26): file is encrypted or is not a database"},
        {"disk full", rollbackJournal, DatabaseFault::DiskFull, u"磁盘已满", false, SQLITE_FULL,
         FailingVfs::Write, u"SQLITE_FULL (13): database or disk is full"},
        {"no room for the index", none, DatabaseFault::DiskFull, u"腾出空间", false, SQLITE_IOERR_SHMSIZE,
         FailingVfs::ShmMap, u"SQLITE_IOERR_SHMSIZE (4874): disk I/O error"},
        {"read error", none, DatabaseFault::DiskError, u"U 盘", false, SQLITE_IOERR_READ, FailingVfs::Read,
         u"SQLITE_IOERR_READ (266): disk I/O error"},
        {"out of memory", none, DatabaseFault::Other, u"out of memory", false, SQLITE_NOMEM, FailingVfs::Read,
         u"SQLITE_NOMEM (7): out of memory"},
        {"no access", none, DatabaseFault::NoAccess, u"没有权限", false, SQLITE_CANTOPEN, FailingVfs::Open,
         u"SQLITE_CANTOPEN (14): unable to open database file"},
        {"index that cannot be locked", none, DatabaseFault::NoAccess, u"sudo chown -R", false,
         SQLITE_READONLY_CANTLOCK, FailingVfs::ShmMap, u"SQLITE_READONLY_CANTLOCK (520)"},
        {"logs of another user", logsTakenAway, DatabaseFault::LogNotOurs, u"请不要删除它们", false, 0,
         FailingVfs::Read, u"Data.dll-shm"},
        {"plain file",
         [](const TestEnv& e) {
             QFile::remove(e.dbPath());
             sqlite3* db = OpenDatabaseFile(e.dbPath(), QByteArray(), true);
             sqlite3_exec(db, "create table t (x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         DatabaseFault::PlainButKeyed, u"DBPwdEmpty", true},
    };
    for (const auto& c : cases) {
        TestEnv env;
        c.damage(env);
        std::optional<FailingVfs> failing;
        if (c.failWith) failing.emplace(c.call, c.failWith);
        const DatabaseDiagnosis d = DiagnoseDatabase();
        failing.reset();
        EXPECT_EQ(d.fault, c.fault) << c.name;
        EXPECT_EQ(d.offerRestore, c.restore) << c.name;
        if (c.fault == DatabaseFault::None) continue;
        EXPECT_TRUE(d.message.contains(QString::fromUtf16(c.says))) << c.name << ": " << qPrintable(d.message);
        EXPECT_TRUE(d.message.contains(QDir::toNativeSeparators(env.dbPath()))) << c.name;
        EXPECT_FALSE(d.message.contains(QStringLiteral("file is"))) << c.name; // no engine English
        // The advice agrees with the buttons.
        EXPECT_EQ(d.message.contains(QStringLiteral("【从备份恢复】")), c.restore)
            << c.name << ": " << qPrintable(d.message);
        if (c.details) {
            EXPECT_TRUE(d.details.contains(QString::fromUtf16(c.details)))
                << c.name << ": " << qPrintable(d.details);
        }
    }
}

// Log files left by a run as another user (root) hold the newest receipts: the
// check names them and how to give them back, touches neither, and once they
// are given back the receipt in them is there.
TEST(DatabaseCheck, LogFilesOfAnotherUserAreNamedAndKept)
{
    TestEnv env;
    leaveLogWithReceipt(env);
    const QString wal = env.dbPath() + QStringLiteral("-wal");
    const QString shm = env.dbPath() + QStringLiteral("-shm");
    const QByteArray log = readFile(wal);
    ASSERT_FALSE(log.isEmpty());
    takeAway(wal);
    takeAway(shm);

    const DatabaseDiagnosis d = DiagnoseDatabase();
    EXPECT_EQ(d.fault, DatabaseFault::LogNotOurs);
    EXPECT_FALSE(d.offerRestore);
    EXPECT_TRUE(d.message.contains(QDir::toNativeSeparators(wal))) << qPrintable(d.message);
    EXPECT_TRUE(d.message.contains(QDir::toNativeSeparators(shm))) << qPrintable(d.message);
    EXPECT_TRUE(
        d.message.contains(::geteuid() == 0 ? QStringLiteral("sudo chown") : QStringLiteral("chmod u+rw")))
        << qPrintable(d.message);
    if (::geteuid() == 0) { // the owner, in the details
        EXPECT_TRUE(d.details.contains(QStringLiteral("（65534）"))) << qPrintable(d.details);
    }
    EXPECT_TRUE(QFile::exists(shm));
    giveBack(wal); // as root the file can still be read: compare it
    EXPECT_EQ(readFile(wal), log);

    giveBack(shm);
    EXPECT_EQ(DiagnoseDatabase().fault, DatabaseFault::None);
    EXPECT_TRUE(Exists(QStringLiteral("select 1 from tb_ReceiptMain where ReceiptNO = 'W1'")));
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
    // Writable but not readable: the engine cannot open it, and says which user may not.
    QFile::setPermissions(env.dbPath(), QFile::WriteOwner);
    const DatabaseDiagnosis denied = DiagnoseDatabase();
    EXPECT_EQ(denied.fault, DatabaseFault::NoAccess);
    EXPECT_FALSE(denied.offerRestore);
    EXPECT_TRUE(denied.details.contains(QStringLiteral("权限 0200"))) << qPrintable(denied.details);
    QFile::setPermissions(env.dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(env.dataDir(), QFile::ReadOwner | QFile::ExeOwner);
    const DatabaseDiagnosis d = DiagnoseDatabase();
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
