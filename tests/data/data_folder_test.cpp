// Which Data folder a start uses, and how a new one is laid out from the
// delivered files without ever replacing what a school has.

#include "core/db/ADOHelper.h"
#include "core/db/DataFolder.h"
#include "core/base/IniHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMain = QStringLiteral("Main");

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

QByteArray checksum(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The delivered files as the source tree holds them (Config.ini, Template/).
QString share()
{
    return QStringLiteral(TF_DATA_SOURCE_DIR "/");
}

// Rows of tb_User in the database at path opened with key; -1 when it does not open.
int userRows(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    try {
        db = OpenDatabaseFile(path, key);
    } catch (const DatabaseError&) {
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "select count(*) from tb_User", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

TEST(DataFolder, TheFolderNamedAtTheStartComesFirstThenTheProgramsOwnThenTheUsers)
{
    QTemporaryDir tmp;
    const QString program = tmp.filePath(QStringLiteral("program"));
    const QString xdg = tmp.filePath(QStringLiteral("xdg"));
    ASSERT_TRUE(QDir().mkpath(program));

    // Installed: no Data/ beside the program.
    DataFolderChoice c = ChooseDataFolder(program, QString(), xdg);
    EXPECT_EQ(c.source, DataFolderSource::UserData);
    EXPECT_EQ(c.path, xdg + QStringLiteral("/Tallyfern/Data/"));
    // A file called Data is no folder to work in.
    ASSERT_TRUE(writeFile(program + QStringLiteral("/Data"), "x"));
    EXPECT_EQ(ChooseDataFolder(program, QString(), xdg).source, DataFolderSource::UserData);
    ASSERT_TRUE(QFile::remove(program + QStringLiteral("/Data")));

    // The build and a portable copy: a writable Data/ beside the program.
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/Data")));
    c = ChooseDataFolder(program, QString(), xdg);
    EXPECT_EQ(c.source, DataFolderSource::BesideProgram);
    EXPECT_EQ(c.path, program + QStringLiteral("/Data/"));
    // Only the probe touched it.
    EXPECT_TRUE(QDir(program + QStringLiteral("/Data"))
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A folder named at the start wins even there, spelt however it was typed.
    c = ChooseDataFolder(program, tmp.filePath(QStringLiteral("usb/../stick/Data")), xdg);
    EXPECT_EQ(c.source, DataFolderSource::Chosen);
    EXPECT_EQ(c.path, tmp.filePath(QStringLiteral("stick/Data/")));

    // A relative XDG_DATA_HOME does not count; the default below the home folder is used.
    ASSERT_TRUE(QDir().rmdir(program + QStringLiteral("/Data")));
    EXPECT_EQ(ChooseDataFolder(program, QString(), QStringLiteral("relative/share")).path,
              QDir::homePath() + QStringLiteral("/.local/share/Tallyfern/Data/"));
}

TEST(DataFolder, AReadOnlyDataFolderBesideTheProgramIsPassedOver)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("Data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0500), 0);
    EXPECT_EQ(ChooseDataFolder(tmp.path(), QString(), tmp.filePath(QStringLiteral("xdg"))).source,
              DataFolderSource::UserData);
    QString error;
    EXPECT_FALSE(PrepareDataFolder(data, share(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("不能写入"))) << error.toStdString();
    ::chmod(QFile::encodeName(data).constData(), 0700);
}

TEST(DataFolder, ANewFolderIsLaidOutPrivatelyWithADatabaseAndKeyOfItsOwn)
{
    const mode_t old = ::umask(022); // whatever the session's umask, the folder is private
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("share/Tallyfern/Data"));
    QString error;
    bool made = false;
    ASSERT_TRUE(PrepareDataFolder(data, share(), &error, &made)) << error.toStdString();
    EXPECT_TRUE(made);
    ::umask(old);

    const QDir dir(data);
    const QString ini = dir.filePath(QStringLiteral("Config.ini"));
    const QString key = ReadIniString(kMain, QStringLiteral("DBKey"), QString(), ini);
    EXPECT_EQ(key.size(), 64);
    EXPECT_FALSE(ReadIniString(kMain, QStringLiteral("DailyCodeSecret"), QString(), ini).isEmpty());
    // The delivered settings came along.
    EXPECT_EQ(ReadIniString(kMain, QStringLiteral("LastLogin"), QString(), ini),
              QStringLiteral("超级管理员"));
    EXPECT_EQ(userRows(dir.filePath(QStringLiteral("Data.dll")), key.toUtf8()), 1); // the delivered account
    const QStringList templates = QDir(share() + QStringLiteral("Template")).entryList(QDir::Files);
    ASSERT_FALSE(templates.isEmpty());
    for (const QString& t : templates)
        EXPECT_EQ(checksum(dir.filePath(QStringLiteral("Template/") + t)),
                  checksum(share() + QStringLiteral("Template/") + t))
            << t.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Grid"))).isDir());

    for (const QString& d : {data, tmp.filePath(QStringLiteral("share/Tallyfern")),
                             dir.filePath(QStringLiteral("Template")), dir.filePath(QStringLiteral("Grid"))})
        EXPECT_EQ(modeOf(d), mode_t(0700)) << d.toStdString();
    for (const QString& f : {ini, dir.filePath(QStringLiteral("Data.dll")),
                             dir.filePath(QStringLiteral("Template/") + templates.first())})
        EXPECT_EQ(modeOf(f), mode_t(0600)) << f.toStdString();
    // No probe file stays behind.
    EXPECT_TRUE(dir.entryList({QStringLiteral(".tallyfern-probe*")}, QDir::Hidden | QDir::Files).isEmpty());

    // Another user's folder gets another key.
    const QString other = tmp.filePath(QStringLiteral("other"));
    ASSERT_TRUE(PrepareDataFolder(other, share(), &error)) << error.toStdString();
    const QString otherKey = ReadIniString(kMain, QStringLiteral("DBKey"), QString(),
                                           QDir(other).filePath(QStringLiteral("Config.ini")));
    EXPECT_EQ(otherKey.size(), 64);
    EXPECT_NE(otherKey, key);
}

TEST(DataFolder, AFolderThatHoldsAnInstallationIsNeverChanged)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("Data"));
    QString error;
    ASSERT_TRUE(PrepareDataFolder(data, share(), &error)) << error.toStdString();
    const QDir dir(data);
    // The school's own changes: a setting, an edited template, a removed one.
    const QString ini = dir.filePath(QStringLiteral("Config.ini"));
    ASSERT_TRUE(WriteIniString(kMain, QStringLiteral("ShortcutName"), QStringLiteral("一中收费"), ini));
    const QString edited = dir.filePath(QStringLiteral("Template/A5收据.fr3"));
    ASSERT_TRUE(writeFile(edited, "<edited/>"));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("Template/三等分收据.fr3"))));
    const QDir templateDir(dir.filePath(QStringLiteral("Template")));
    const QStringList templates = templateDir.entryList(QDir::Files, QDir::Name);
    const QByteArray before[] = {checksum(ini), checksum(dir.filePath(QStringLiteral("Data.dll"))),
                                 checksum(edited)};

    // A newer package brings other delivered files.
    const QString newer = tmp.filePath(QStringLiteral("newer/"));
    ASSERT_TRUE(QDir().mkpath(newer + QStringLiteral("Template")));
    ASSERT_TRUE(writeFile(newer + QStringLiteral("Config.ini"), "[Main]\nLastLogin=新\n"));
    ASSERT_TRUE(writeFile(newer + QStringLiteral("Template/A5收据.fr3"), "<newer/>"));
    ASSERT_TRUE(writeFile(newer + QStringLiteral("Template/三等分收据.fr3"), "<newer/>"));
    bool made = true;
    ASSERT_TRUE(PrepareDataFolder(data, newer, &error, &made)) << error.toStdString();
    EXPECT_FALSE(made);
    const QByteArray after[] = {checksum(ini), checksum(dir.filePath(QStringLiteral("Data.dll"))),
                                checksum(edited)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Template/三等分收据.fr3"))));
    EXPECT_EQ(templateDir.entryList(QDir::Files, QDir::Name), templates);

    // A folder that lost its database keeps its key and gets no empty database in
    // its place: the start offers the backups instead.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("Data.dll"))));
    EXPECT_FALSE(IsNewDataFolder(data));
    ASSERT_TRUE(PrepareDataFolder(data, newer, &error, &made)) << error.toStdString();
    EXPECT_FALSE(made);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Data.dll"))));
    EXPECT_EQ(checksum(ini), before[0]);
}

TEST(DataFolder, ASettingsFileWithoutAKeyIsKeptAndTheDatabaseMadeBesideIt)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("Data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString ini = QDir(data).filePath(QStringLiteral("Config.ini"));
    ASSERT_TRUE(writeFile(ini, "[Main]\nShortcutName=一中收费\n"));
    EXPECT_TRUE(IsNewDataFolder(data));
    QString error;
    bool made = false;
    ASSERT_TRUE(PrepareDataFolder(data, share(), &error, &made)) << error.toStdString();
    EXPECT_TRUE(made);
    EXPECT_EQ(ReadIniString(kMain, QStringLiteral("ShortcutName"), QString(), ini),
              QStringLiteral("一中收费"));
    EXPECT_TRUE(ReadIniString(kMain, QStringLiteral("LastLogin"), QString(), ini)
                    .isEmpty()); // not replaced by the delivered one
    const QByteArray key = ReadIniString(kMain, QStringLiteral("DBKey"), QString(), ini).toUtf8();
    EXPECT_EQ(userRows(QDir(data).filePath(QStringLiteral("Data.dll")), key), 1);

    // A desk of the shared store needs no database file.
    const QString desk = tmp.filePath(QStringLiteral("desk"));
    ASSERT_TRUE(QDir().mkpath(desk));
    ASSERT_TRUE(writeFile(QDir(desk).filePath(QStringLiteral("Config.ini")), "[Main]\nStore=postgresql\n"));
    EXPECT_FALSE(IsNewDataFolder(desk));
}

TEST(DataFolder, AFolderThatCannotBeUsedIsRefusedWithItsName)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("file")), "x"));
    struct Case
    {
        const char* what;
        QString data;
        QString share;
        const char* says;
    } cases[] = {
        {"below a file", tmp.filePath(QStringLiteral("file/Data")), share(), "无法建立数据目录"},
        {"no delivered files", tmp.filePath(QStringLiteral("new/Data")),
         tmp.filePath(QStringLiteral("nowhere")), "找不到程序自带的文件"},
        {"no share at all", tmp.filePath(QStringLiteral("new2/Data")), QString(), "找不到程序自带的文件"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(PrepareDataFolder(c.data, c.share, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::cleanPath(c.data))) << c.what << ": " << error.toStdString();
        // Nothing half-made stays to be taken for an installation.
        EXPECT_FALSE(QFile::exists(QDir(c.data).filePath(QStringLiteral("Config.ini")))) << c.what;
    }
}

TEST(DataFolder, TheDeliveredFilesAreFoundBesideTheBinFolderOrInTheBuild)
{
    QTemporaryDir tmp;
    const QString bin = tmp.filePath(QStringLiteral("usr/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_TRUE(SharedDataDir(bin).isEmpty());
    // The build: share/tallyfern inside the program's folder.
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/share/tallyfern")));
    ASSERT_TRUE(writeFile(bin + QStringLiteral("/share/tallyfern/Config.ini"), "[Main]\n"));
    EXPECT_EQ(SharedDataDir(bin), bin + QStringLiteral("/share/tallyfern/"));
    // Installed: ../share/tallyfern, which comes first.
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("usr/share/tallyfern"))));
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("usr/share/tallyfern/Config.ini")), "[Main]\n"));
    EXPECT_EQ(SharedDataDir(bin), tmp.filePath(QStringLiteral("usr/share/tallyfern/")));
}

} // namespace
