// Backups: whole while receipts are stored, checked before they count, rotated,
// and restored only from a file that opens whole with the key.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/BackupEngine.h"
#include "core/db/CipherSettings.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <thread>

namespace {

const QDateTime kMoment(QDate(2026, 12, 14), QTime(9, 30, 0));

// A receipt with two lines, stored in one transaction as the entry window does.
bool storeReceipt(int n)
{
    Transaction t(QStringLiteral("test"));
    const QString no = QStringLiteral("B%1").arg(n, 6, 10, QLatin1Char('0'));
    return ExecSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, Total, Actual) "
                                  "values (0, '正常', ?, 20, 20)"),
                   {no}) &&
           ExecSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Name, SubTotal) values "
                                  "(1, ?, '学费', 10); insert into tb_ReceiptDetail ([index], ReceiptNO, Name, "
                                  "SubTotal) values (2, ?, '书费', 10)"),
                   {no, no}) &&
           t.commit();
}

qint64 scalar(const char* sql)
{
    return GetValueList(QString::fromLatin1(sql)).value(0).toLongLong();
}

QByteArray key() { return DatabaseKey().toUtf8(); }

class BackupTest : public ::testing::Test
{
protected:
    TestEnv env;
    // The installation's own folder below the shared one.
    QString folder() const { return BackupFolder(); }
};

TEST_F(BackupTest, ABackupTakenWhileReceiptsAreStoredHoldsEveryCommittedOne)
{
    // Receipts stay in the write-ahead log: a copy of Data.dll alone would lack them.
    ASSERT_NE(Connection(), nullptr);
    ASSERT_EQ(sqlite3_exec(Connection(), "pragma wal_autocheckpoint=0", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(storeReceipt(i));
    const qint64 committed = scalar("select count(*) from tb_ReceiptMain");

    std::atomic_bool done{false};
    QString path, error;
    std::thread backup([&] {
        path = MakeBackup(DatabasePath(), key(), folder(), kMoment, &error);
        done = true;
    });
    int stored = 300;
    while (!done) ASSERT_TRUE(storeReceipt(stored++));
    backup.join();
    ASSERT_FALSE(path.isEmpty()) << qPrintable(error);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Data-20261214-093000.dll"));
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("Data-*")}, QDir::Files),
              QStringList{QFileInfo(path).fileName()}); // nothing else left

    qint64 receipts = 0;
    ASSERT_TRUE(VerifyDatabaseFile(path, key(), &receipts, &error)) << qPrintable(error);
    EXPECT_GE(receipts, committed);
    EXPECT_LE(receipts, stored);
    // A consistent moment: every receipt in the backup has both its lines.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const QByteArray k = key();
    ApplyCipher(db, k, RecordedCipher(), nullptr);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from tb_ReceiptDetail", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 2 * receipts);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Closing the connection at exit folds the log into Data.dll: a copy taken
// after the program closed is whole.
TEST_F(BackupTest, AFileCopiedAfterCloseIsWhole)
{
    ASSERT_NE(Connection(), nullptr);
    ASSERT_EQ(sqlite3_exec(Connection(), "pragma wal_autocheckpoint=0", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(storeReceipt(i));
    ASSERT_TRUE(QFileInfo(env.dbPath() + QStringLiteral("-wal")).size() > 0);
    CloseConnection();
    EXPECT_FALSE(QFileInfo::exists(env.dbPath() + QStringLiteral("-wal")));
    const QString copy = env.dir() + QStringLiteral("copy.dll");
    ASSERT_TRUE(QFile::copy(env.dbPath(), copy));
    qint64 receipts = 0;
    QString error;
    ASSERT_TRUE(VerifyDatabaseFile(copy, key(), &receipts, &error)) << qPrintable(error);
    EXPECT_EQ(receipts, 100);
}

// The backup's own check of its copy (the quick one) reads every page in use:
// one byte changed in any of them, in the receipts, the lines or an index,
// fails it as it fails the full check.
TEST_F(BackupTest, TheBackupsCheckOfItsCopyFindsAnyDamagedPage)
{
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(storeReceipt(i));
    QString error;
    const QString made = MakeBackup(DatabasePath(), key(), folder(), kMoment, &error);
    ASSERT_FALSE(made.isEmpty()) << qPrintable(error);
    ASSERT_TRUE(backup_engine::VerifyFile(made, key(), nullptr, true, nullptr, &error, nullptr)) << qPrintable(error);
    QFile original(made);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const qint64 pageSize = RecordedCipher().pageSize, pages = bytes.size() / pageSize;
    {
        sqlite3* db = OpenDatabaseFile(made, key());
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "pragma freelist_count", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        ASSERT_EQ(sqlite3_column_int(st, 0), 0) << "a copy without free pages: every page is in use";
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    for (const qint64 page : {qint64(1), pages / 3, pages / 2, pages - 1}) {
        SCOPED_TRACE(page);
        QByteArray damaged = bytes;
        damaged[page * pageSize + pageSize / 2] = char(damaged[page * pageSize + pageSize / 2] ^ 0x10);
        const QString path = env.dir() + QStringLiteral("damaged.dll");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        EXPECT_FALSE(backup_engine::VerifyFile(path, key(), nullptr, true, nullptr, &error, nullptr));
        EXPECT_FALSE(VerifyDatabaseFile(path, key(), nullptr, &error));
    }
}

// Retention by age, as the program rotates after every backup: 120 days of two
// backups a day (08:00 and 17:00), then the clock set ahead and back.
TEST_F(BackupTest, RetentionKeepsTwoDaysEveryDayForTwoMonthsAndEveryMonth)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const auto make = [this](const QDateTime& at) {
        const QString path = folder() + u'/' + BackupFileName(at);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    QFile other(folder() + QStringLiteral("/说明.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const BackupRetention rule; // the defaults: 48 hours, 60 days, 24 months
    const QDate first(2026, 1, 1);
    QDateTime now;
    for (int d = 0; d < 120; ++d)
        for (const QTime t : {QTime(8, 0), QTime(17, 0)}) {
            now = QDateTime(first.addDays(d), t);
            RotateBackups(folder(), rule, now, make(now));
        }
    ASSERT_EQ(now, QDateTime(QDate(2026, 4, 30), QTime(17, 0)));
    const auto kept = [this](const char* when) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(when), QStringLiteral("yyyy-MM-dd HH:mm"));
        return QFileInfo::exists(folder() + u'/' + BackupFileName(at));
    };
    // Every backup of the last 48 hours; the newest of each of the last 60 days;
    // the newest of each month before that.
    for (const char* when : {"2026-04-30 17:00", "2026-04-30 08:00", "2026-04-29 08:00", "2026-04-28 17:00",
                             "2026-04-27 17:00", "2026-03-02 17:00", "2026-02-28 17:00", "2026-01-31 17:00"})
        EXPECT_TRUE(kept(when)) << when;
    for (const char* when : {"2026-04-28 08:00", "2026-04-27 08:00", "2026-03-02 08:00", "2026-03-01 17:00",
                             "2026-02-27 17:00", "2026-01-30 17:00", "2026-01-01 17:00"})
        EXPECT_FALSE(kept(when)) << when;
    EXPECT_EQ(ListBackups(folder()).size(), 5 + 57 + 2);
    EXPECT_TRUE(other.exists()); // only backups are rotated

    // The clock set ahead for one backup, then corrected: the future-named one
    // is kept but is not the newest, and it pushes no real backup out.
    const QString ahead = make(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    now = QDateTime(QDate(2026, 5, 2), QTime(9, 0));
    EXPECT_EQ(NewestBackup(ListBackups(folder()), now).made, QDateTime(QDate(2026, 4, 30), QTime(17, 0)));
    const QString made = make(now);
    RotateBackups(folder(), rule, now, made);
    EXPECT_TRUE(QFile::exists(ahead));
    EXPECT_TRUE(QFile::exists(made));
    EXPECT_TRUE(kept("2026-04-30 17:00"));
    EXPECT_TRUE(kept("2026-04-29 17:00"));
    EXPECT_EQ(NewestBackup(ListBackups(folder()), now).path, made);
    // A rule of nothing at all still keeps the backup just made.
    RotateBackups(folder(), BackupRetention{0, 0, 0}, now, made);
    EXPECT_TRUE(QFile::exists(made));
}

// A file larger than one step of the copy, receipts stored all the while: the
// copy holds one read transaction across its steps, so it finishes instead of
// starting again from the first page after every store.
TEST_F(BackupTest, ALargeFileIsCopiedWhileReceiptsAreStoredAllTheWhile)
{
    ASSERT_GT(ExecSQLRows(QStringLiteral(
                  "create table bulk (b blob); insert into bulk (b) with recursive n(i) as (select 1 union all "
                  "select i + 1 from n where i < 12000) select randomblob(1000) from n")),
              0);
    std::atomic_bool done{false}, cancel{false};
    QString path, error;
    std::thread backup([&] {
        path = MakeBackup(DatabasePath(), key(), folder(), kMoment, &error, &cancel);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    int stored = 0;
    while (!done) {
        ASSERT_TRUE(storeReceipt(stored++));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (timer.elapsed() > 60000) cancel = true; // never finishing fails below
    }
    backup.join();
    ASSERT_FALSE(path.isEmpty()) << qPrintable(error);
    EXPECT_GT(stored, 0);
    qint64 receipts = 0;
    ASSERT_TRUE(VerifyDatabaseFile(path, key(), &receipts, &error)) << qPrintable(error);
    EXPECT_LE(receipts, stored);
}

// A backup cut off leaves its ".part": the next backup removes those an hour old
// and leaves one another process may be writing now.
TEST_F(BackupTest, StalePartsAreRemovedByTheNextBackup)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString stale = folder() + QStringLiteral("/Data-20261201-070000.dll.part");
    const QString fresh = folder() + QStringLiteral("/Data-20261214-075959.dll.part");
    for (const QString& path : {stale, fresh}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("half a copy") > 0);
    }
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime));
    }
    ASSERT_FALSE(MakeBackup(DatabasePath(), key(), folder(), kMoment, nullptr).isEmpty());
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(ListBackups(folder()).size(), 1);
}

// tallyfern-admin backup: the same verified backup from a timer or onto another
// disk, under the installation's key, named, thinned by its rule, the file printed.
TEST_F(BackupTest, TheAdminCommandMakesTheSameVerifiedBackup)
{
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(storeReceipt(i));
    const QString stick = env.dir() + QStringLiteral("Stick");
    const auto run = [](const QStringList& args, QString* out) {
        QProcess p;
        p.start(QStringLiteral(TF_ADMIN_EXE), args);
        if (!p.waitForFinished(120000)) return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    ASSERT_EQ(run({QStringLiteral("backup"), QStringLiteral("--data"), env.dataDir(), QStringLiteral("--to"), stick},
                  &out),
              0)
        << out.toStdString();
    const QList<BackupFile> made = ListBackups(stick);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(out, made.first().path);
    qint64 receipts = 0;
    QString error;
    EXPECT_TRUE(VerifyDatabaseFile(made.first().path, key(), &receipts, &error)) << error.toStdString();
    EXPECT_EQ(receipts, 3);
    // No installation there: a message and a failing exit, nothing made.
    EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("--data"), env.dir() + QStringLiteral("nowhere"),
                   QStringLiteral("--to"), stick},
                  &out),
              1);
    EXPECT_TRUE(out.contains(QStringLiteral("no Data.dll"))) << out.toStdString();
    EXPECT_EQ(ListBackups(stick).size(), 1);
}

TEST_F(BackupTest, RestorePutsABackupInPlaceAndKeepsTheCurrentData)
{
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(storeReceipt(i));
    const QString path = MakeBackup(DatabasePath(), key(), folder(), kMoment, nullptr);
    ASSERT_FALSE(path.isEmpty());
    for (int i = 10; i < 15; ++i) ASSERT_TRUE(storeReceipt(i));

    QString error;
    ASSERT_TRUE(RestoreBackup(path, &error)) << qPrintable(error);
    EXPECT_EQ(scalar("select count(*) from tb_ReceiptMain"), 10);
    EXPECT_EQ(scalar("select count(*) from tb_ReceiptDetail"), 20);
    // The data before the restore became a backup of its own.
    const QList<BackupFile> backups = ListBackups(folder());
    ASSERT_EQ(backups.size(), 2);
    qint64 before = 0;
    ASSERT_TRUE(VerifyDatabaseFile(backups.first().path, key(), &before, &error)) << qPrintable(error);
    EXPECT_EQ(before, 15);
    // The restored file works on: a receipt stored now is there.
    ASSERT_TRUE(storeReceipt(99));
    EXPECT_EQ(scalar("select count(*) from tb_ReceiptMain"), 11);
}

TEST_F(BackupTest, ADamagedOrWrongKeyBackupIsRefusedAndChangesNothing)
{
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(storeReceipt(i));
    const QString good = MakeBackup(DatabasePath(), key(), folder(), kMoment, nullptr);
    ASSERT_FALSE(good.isEmpty());

    // Damaged in the middle of its pages.
    const QString damaged = env.dir() + QStringLiteral("damaged.dll");
    ASSERT_TRUE(QFile::copy(good, damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.seek(size / 2);
        f.write(QByteArray(64, '\x5a'));
    }
    // Made with another key.
    const QString otherKey = env.dir() + QStringLiteral("other.dll");
    {
        sqlite3* db = OpenDatabaseFile(otherKey, QByteArray("another-key"), true);
        ASSERT_EQ(sqlite3_exec(db, "create table tb_ReceiptMain (id integer)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const QString notADatabase = env.dir() + QStringLiteral("note.dll");
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are not the pages you are looking for");
    }

    for (const QString& bad : {damaged, otherKey, notADatabase, env.dir() + QStringLiteral("missing.dll")}) {
        QString error;
        EXPECT_FALSE(RestoreBackup(bad, &error)) << qPrintable(bad);
        EXPECT_TRUE(error.startsWith(QStringLiteral("所选备份不能恢复"))) << qPrintable(error);
        EXPECT_EQ(scalar("select count(*) from tb_ReceiptMain"), 50);
    }
    EXPECT_EQ(ListBackups(folder()).size(), 1); // a refused restore made no backup either
}

} // namespace
