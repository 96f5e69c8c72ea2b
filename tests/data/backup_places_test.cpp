// Where backups go: each installation a folder of its own (a copied Data
// folder is another installation), and a second place each backup is copied to.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/base/IniHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QByteArray key() { return DatabaseKey().toUtf8(); }

class BackupPlacesTest : public ::testing::Test
{
protected:
    TestEnv env;
};

TEST_F(BackupPlacesTest, EachInstallationHasAFolderOfItsOwn)
{
    const QString own = BackupFolder();
    EXPECT_EQ(QFileInfo(own).absolutePath(), QFileInfo(BackupRootFolder()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(QFileInfo(own).fileName()).hasMatch())
        << qPrintable(own);
    EXPECT_EQ(BackupFolder(), own); // the same on every call
    EXPECT_EQ(ReadIniString(QStringLiteral("Main"), QStringLiteral("InstallationId"), QString(), CONFIG_INI),
              QFileInfo(own).fileName());

    // A training copy of the Data folder, Config.ini and all, is another installation.
    const QString copy = env.dir() + QStringLiteral("Training/Data");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const char* name : {"Config.ini", "Data.dll"})
        ASSERT_TRUE(QFile::copy(env.dataDir() + QString::fromLatin1(name), copy + u'/' + QString::fromLatin1(name)));
    const QString copyIni = copy + QStringLiteral("/Config.ini");
    const QString theirs = InstallationBackupFolder(copy, copyIni);
    EXPECT_NE(theirs, own);
    EXPECT_EQ(QFileInfo(theirs).absolutePath(), QFileInfo(own).absolutePath());
    EXPECT_EQ(InstallationBackupFolder(copy, copyIni), theirs);
    EXPECT_EQ(BackupFolder(), own); // the original keeps its own

    // The admin command backs each up into its own folder.
    for (const QString& data : {env.dataDir(), copy}) {
        QProcess admin;
        admin.start(QStringLiteral(TF_ADMIN_EXE), {QStringLiteral("backup"), QStringLiteral("--data"), data});
        ASSERT_TRUE(admin.waitForFinished(60000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    }
    // The command ran without the tests' folder setting: it used the home folder's.
    EXPECT_TRUE(ListBackups(BackupFolder()).isEmpty());
    const QString home = QDir::homePath() + QStringLiteral("/Tallyfern（备份目录）/");
    const QString ownAtHome = home + QFileInfo(own).fileName();
    const QString theirsAtHome = home + QFileInfo(theirs).fileName();
    EXPECT_EQ(ListBackups(ownAtHome).size(), 1);
    EXPECT_EQ(ListBackups(theirsAtHome).size(), 1);
    QDir(ownAtHome).removeRecursively();
    QDir(theirsAtHome).removeRecursively();

    // A restore offers the own folder and the one older versions shared.
    ASSERT_TRUE(QDir().mkpath(own));
    EXPECT_EQ(RestoreFolders(), (QStringList{own, BackupRootFolder()}));
}

TEST_F(BackupPlacesTest, ASecondPlaceGetsEachBackupAndKeepsByTheSameRule)
{
    const QString stick = env.dir() + QStringLiteral("usb");
    ASSERT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("BackupCopyFolder"), stick, CONFIG_INI));
    const QString copies = BackupCopyFolder();
    EXPECT_EQ(copies, stick + u'/' + QFileInfo(BackupFolder()).fileName());

    // Two backups ten days apart, a rule that keeps one a day for a day.
    const BackupRetention rule{0, 1, 0};
    const QDateTime first(QDate(2026, 12, 1), QTime(8, 0, 0));
    const QDateTime second = first.addDays(10);
    QString error;
    for (const QDateTime& at : {first, second}) {
        const QString made = MakeBackup(DatabasePath(), key(), BackupFolder(), at, &error);
        ASSERT_FALSE(made.isEmpty()) << qPrintable(error);
        ASSERT_TRUE(CopyBackupTo(made, copies, rule, at, &error)) << qPrintable(error);
    }
    const QList<BackupFile> there = ListBackups(copies);
    ASSERT_EQ(there.size(), 1);
    EXPECT_EQ(there.first().made, second);
    qint64 count = -1;
    EXPECT_TRUE(VerifyDatabaseFile(there.first().path, key(), &count, &error)) << qPrintable(error);
    EXPECT_TRUE(QDir(copies).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    EXPECT_TRUE(RestoreFolders().contains(copies));

    // A stick that is gone (a file stands where the folder should be): said, nothing left behind.
    const QString gone = env.dir() + QStringLiteral("gone");
    QFile blocker(gone);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CopyBackupTo(there.first().path, gone + QStringLiteral("/x"), rule, second, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("备份副本目录"))) << qPrintable(error);
}

} // namespace
