// Files holding a school's data are private to the account that runs the
// program, whatever umask the desktop session has.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/base/IniHelper.h"
#include "core/db/PrivateFiles.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The mask strips the file type bits, so a regular file gives 0600 and not 0100600. A failed stat
// gives 0, which matches none of the modes expected below.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The process umask for one test, put back afterwards.
struct Umask
{
    // umask returns the mask it replaces, kept here for the destructor. Declared before TestEnv in
    // the tests, the guard is destroyed last, so the environment is taken down before the mask
    // changes back.
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};

TEST(PrivateFiles, WhatAnOlderVersionLeftOpenIsTightenedOnce)
{
    const Umask open(022);
    TestEnv env;
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_School (Name) values ('一中')"))); // a -wal beside the file
    QString error;
    const QString backup = MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(), Now(), &error);
    ASSERT_FALSE(backup.isEmpty()) << error.toStdString();
    const QString data = QFileInfo(env.dbPath()).absolutePath();
    const QStringList files{env.dbPath(), env.dbPath() + QStringLiteral("-wal"), env.configPath(), backup};
    // Sets the modes that files and folders commonly get under umask 022: 0666 without 022 is
    // 0644, and 0777 without it is 0755.
    for (const QString& f : files)
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0) << f.toStdString();
    for (const QString& d : {data, BackupFolder()})
        ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 0755), 0);

    TightenDataFiles();
    for (const QString& f : files)
        EXPECT_EQ(modeOf(f), mode_t(0600)) << f.toStdString();
    for (const QString& d : {data, BackupFolder()})
        EXPECT_EQ(modeOf(d), mode_t(0700)) << d.toStdString();
    // The database must still answer queries after the modes have changed.
    EXPECT_TRUE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("一中")));
}

TEST(PrivateFiles, WhatTheProgramMakesIsPrivateUnderAnOpenUmask)
{
    const Umask open(022);
    TestEnv env;
    UsePrivateFileMode();
    ASSERT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("Probe"), QStringLiteral("1"),
                               env.dataDir() + QStringLiteral("New.ini")));
    EXPECT_EQ(modeOf(env.dataDir() + QStringLiteral("New.ini")), mode_t(0600));
    QString error;
    // The test does not make this folder itself, so MakeBackup has to create it, and its mode is
    // checked along with the file's.
    const QString folder = env.dir() + QStringLiteral("Second");
    const QString backup = MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), folder, Now(), &error);
    ASSERT_FALSE(backup.isEmpty()) << error.toStdString();
    EXPECT_EQ(modeOf(backup), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

} // namespace
