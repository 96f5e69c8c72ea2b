// Restores put back exactly what was checked and counted, and never under a
// program that still has the database open; damage is found, named once and
// not blamed on the backup folder.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DamageWatch.h"
#include "core/base/IniHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace {

bool storeReceipt(int n)
{
    return InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, Total, Actual) "
                                    "values (0, '正常', ?, 20, 20)"),
                     {QStringLiteral("R%1").arg(n, 6, 10, QLatin1Char('0'))});
}

qint64 receipts() { return GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toLongLong(); }

QByteArray key() { return DatabaseKey().toUtf8(); }

class RestoreTest : public ::testing::Test
{
protected:
    TestEnv env;
    void TearDown() override
    {
        SetDamageHandler(nullptr);
        ForgetDatabaseDamage();
    }
};

// A backup folder as another program left it: 100 receipts still in the -wal
// beside the main file. What the confirmation counts is what comes back.
TEST_F(RestoreTest, ABackupWithItsWalIsPutBackAsCounted)
{
    const QString backup = env.dir() + QStringLiteral("Copied/Data-20261201-070000.dll");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).absolutePath()));
    {
        const QString source = env.dir() + QStringLiteral("other.dll");
        ASSERT_TRUE(QFile::copy(DatabasePath(), source));
        sqlite3* db = OpenDatabaseFile(source, key());
        ASSERT_EQ(sqlite3_exec(db, "pragma wal_autocheckpoint=0", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < 100; ++i) {
            const QByteArray sql = QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO) values ('正常', 'W%1')")
                                       .arg(i)
                                       .toUtf8();
            ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // Copied while the program that wrote it still runs: the receipts are only in the log.
        ASSERT_TRUE(QFile::copy(source, backup));
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("-wal"), backup + QStringLiteral("-wal")));
        sqlite3_close(db);
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(storeReceipt(i));

    qint64 counted = 0;
    QString error;
    ASSERT_TRUE(VerifyDatabaseFile(backup, key(), &counted, &error)) << qPrintable(error);
    ASSERT_EQ(counted, 100);
    // Counted 99 by the operator's box: that is not what the file holds now.
    EXPECT_FALSE(RestoreBackup(backup, &error, 99));
    EXPECT_TRUE(error.contains(QStringLiteral("有了变化"))) << qPrintable(error);
    EXPECT_EQ(receipts(), 3);

    ASSERT_TRUE(RestoreBackup(backup, &error, counted)) << qPrintable(error);
    EXPECT_EQ(receipts(), 100);
    EXPECT_FALSE(QFile::exists(DatabasePath() + QStringLiteral(".restore")));
    // The data before it was kept, through the engine.
    const QList<BackupFile> kept = ListBackups(BackupFolder());
    ASSERT_EQ(kept.size(), 1);
    qint64 before = 0;
    ASSERT_TRUE(VerifyDatabaseFile(kept.first().path, key(), &before, &error)) << qPrintable(error);
    EXPECT_EQ(before, 3);
}

// Another program with the database open (a second copy on the same Data
// folder, an admin command) would go on writing to the replaced file.
TEST_F(RestoreTest, NothingIsReplacedWhileAnotherProgramHasTheDatabaseOpen)
{
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(storeReceipt(i));
    const QString backup = MakeBackup(DatabasePath(), key(), BackupFolder(), Now(), nullptr);
    ASSERT_FALSE(backup.isEmpty());
    ASSERT_TRUE(storeReceipt(5));

    sqlite3* other = OpenDatabaseFile(DatabasePath(), key());
    QString error;
    EXPECT_FALSE(RestoreBackup(backup, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("正被另一个程序使用"))) << qPrintable(error);
    EXPECT_EQ(receipts(), 6);
    EXPECT_EQ(ListBackups(BackupFolder()).size(), 1); // nothing kept, nothing changed
    EXPECT_FALSE(QFile::exists(DatabasePath() + QStringLiteral(".restore")));

    sqlite3_close(other);
    ASSERT_TRUE(RestoreBackup(backup, &error)) << qPrintable(error);
    EXPECT_EQ(receipts(), 5);
    // The restored file works on.
    ASSERT_TRUE(storeReceipt(9));
    EXPECT_EQ(receipts(), 6);
}

// A page of the table damaged: the first query that meets it calls the
// handler once and its report is not shown beside it; later reports say it in
// the program's words. The quick check and a backup name it as the database's damage.
TEST_F(RestoreTest, DamageIsNamedOnceWhereverItIsMet)
{
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(storeReceipt(i));
    ASSERT_GT(TestEnv::damageTablePage(QStringLiteral("tb_ReceiptMain")), 1);
    QStringList found;
    SetDamageHandler([&found](const QString& engineText) { found << engineText; });

    Query q;
    EXPECT_FALSE(GetQuery(q, QStringLiteral("select * from tb_ReceiptMain")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().contains(QStringLiteral("malformed"))) << qPrintable(found.first());
    EXPECT_TRUE(env.takeReports().empty());
    EXPECT_FALSE(GetQuery(q, QStringLiteral("select * from tb_ReceiptMain")));
    EXPECT_EQ(found.size(), 1);
    const auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.front().second.startsWith(QStringLiteral("数据库文件已损坏"))) << qPrintable(reports.front().second);

    QString problem;
    EXPECT_EQ(QuickCheckDatabaseFile(DatabasePath(), key(), &problem), FileCheck::Damaged);
    EXPECT_FALSE(problem.isEmpty());
    bool sourceDamaged = false;
    QString error;
    EXPECT_TRUE(MakeBackup(DatabasePath(), key(), BackupFolder(), Now(), &error, nullptr, &sourceDamaged).isEmpty());
    EXPECT_TRUE(sourceDamaged) << qPrintable(error);
    EXPECT_TRUE(ListBackups(BackupFolder()).isEmpty());

    // A whole file passes, and a folder that cannot be written is not the database's damage.
    env.takeReports();
    const QString good = env.dir() + QStringLiteral("good.dll");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TF_PRISTINE_DB), good));
    EXPECT_EQ(QuickCheckDatabaseFile(good, ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(),
                                                         QStringLiteral(TF_PRISTINE_CONFIG))
                                               .toUtf8(),
                                     &problem),
              FileCheck::Whole);
}

TEST_F(RestoreTest, ABackupIsNotBlamedOnTheDatabaseWhenTheFolderFails)
{
    const QString blocked = env.dir() + QStringLiteral("blocked");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool sourceDamaged = true;
    QString error;
    EXPECT_TRUE(MakeBackup(DatabasePath(), key(), blocked + QStringLiteral("/sub"), Now(), &error, nullptr,
                           &sourceDamaged)
                    .isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("无法创建备份目录"))) << qPrintable(error);
    EXPECT_FALSE(sourceDamaged);
}

} // namespace
