// The cipher a database file is made with: 4 KB pages for new databases,
// recorded beside the key; files made before keep their 1 KB pages through
// every open, backup and restore; 更换数据库密钥 moves a file to the new pages.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/CipherSettings.h"
#include "core/db/DataFolder.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace {

const QString kMain = QStringLiteral("Main");

// The cipher the file at path opens with under key (through the program's own open).
CipherSettings cipherOfFile(const QString& path, const QByteArray& key)
{
    sqlite3* db = OpenDatabaseFile(path, key);
    const CipherSettings s = CipherOf(db);
    sqlite3_close(db);
    return s;
}

// The file at path copied whole to target under targetKey and the given
// cipher, by the engine alone.
void exportAs(const QString& path, const QByteArray& key, const QString& target, const QByteArray& targetKey,
              const CipherSettings& cipher)
{
    CloseConnection();
    sqlite3* db = OpenDatabaseFile(path, key);
    QFile(target).open(QIODevice::WriteOnly);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "attach database ?1 as copy key ?2", -1, &st, nullptr), SQLITE_OK);
    const QByteArray file = QFile::encodeName(target);
    sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, targetKey.constData(), int(targetKey.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    ASSERT_TRUE(ApplyAttachedCipher(db, "copy", cipher, nullptr));
    ASSERT_EQ(
        sqlite3_exec(db, "select sqlcipher_export('copy'); detach database copy;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
}

// The Data folder as an installation made before ciphers were recorded left
// it: a file of 1 KB pages and no DBCipher beside the key.
void makeOlderInstallation(const TestEnv& env)
{
    const QString older = env.dbPath() + QStringLiteral(".older");
    exportAs(env.dbPath(), DatabaseKey().toUtf8(), older, DatabaseKey().toUtf8(), LegacyCipher());
    ASSERT_TRUE(QFile::remove(env.dbPath()));
    ASSERT_TRUE(QFile::rename(older, env.dbPath()));
    ASSERT_TRUE(DeleteIniKey(kMain, QStringLiteral("DBCipher"), CONFIG_INI));
    ASSERT_EQ(cipherOfFile(env.dbPath(), DatabaseKey().toUtf8()), LegacyCipher());
}

int schools()
{
    return GetValueList(QStringLiteral("select count(*) from tb_School")).value(0).toInt();
}

} // namespace

TEST(Cipher, SettingsReadBackAndOnlyValuesTheEngineTakes)
{
    for (const CipherSettings& s : {LegacyCipher(), NewCipher(), CipherSettings{8192, 1000, false}})
        EXPECT_EQ(ParseCipher(CipherText(s)), s) << CipherText(s).toStdString();
    EXPECT_EQ(ParseCipher(QStringLiteral(" cipher_page_size = 4096 ; ")),
              (CipherSettings{4096, 64000, true}));
    for (const char* bad :
         {"", "4096", "cipher_page_size=3000", "cipher_page_size=256", "cipher_page_size=131072",
          "kdf_iter=0", "cipher_use_hmac=2", "cipher_page_size=4k", "cipher_page_size=4096;page=1"})
        EXPECT_FALSE(ParseCipher(QString::fromLatin1(bad)).has_value()) << bad;

    TestEnv env;
    EXPECT_EQ(RecordedCipher(), NewCipher()); // the prepared database's, beside its key
    ASSERT_TRUE(WriteIniString(kMain, QStringLiteral("DBCipher"), QStringLiteral("cipher_page_size=lots"),
                               CONFIG_INI));
    EXPECT_EQ(RecordedCipher(), LegacyCipher());
}

// A new Data folder (the program's first start, tallyfern-admin init-db): 4 KB
// pages, recorded beside the new key, and the file does not read under the old pages.
TEST(Cipher, ANewDatabaseGets4KPagesRecordedBesideItsKey)
{
    TestEnv env;
    QTemporaryDir other;
    const QString path = other.filePath(QStringLiteral("Data.dll"));
    QString error;
    ASSERT_TRUE(InitInstallationDatabase(path, std::nullopt, &error)) << error.toStdString();
    const QString ini = other.filePath(QStringLiteral("Config.ini"));
    const QByteArray key = ReadIniString(kMain, QStringLiteral("DBKey"), QString(), ini).toUtf8();
    EXPECT_EQ(RecordedCipher(ini), NewCipher());
    EXPECT_EQ(cipherOfFile(path, key), NewCipher());
    EXPECT_EQ(QFileInfo(path).size() % 4096, 0);
    const CipherSettings older = LegacyCipher();
    EXPECT_THROW(sqlite3_close(OpenDatabaseFile(path, key, false, &older)), DatabaseError);
}

// An older installation's file keeps its pages: it opens, takes receipts,
// backs up, checks and restores as it is, also where the Config.ini beside it
// names the new pages.
TEST(Cipher, AnOlderFileKeepsItsPagesThroughBackupAndRestore)
{
    TestEnv env;
    makeOlderInstallation(env);
    const QByteArray key = DatabaseKey().toUtf8();
    ASSERT_TRUE(
        InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("实验小学")}));
    QString error;
    const QString backup = MakeBackup(DatabasePath(), key, BackupFolder(), Now(), &error);
    ASSERT_FALSE(backup.isEmpty()) << error.toStdString();
    EXPECT_EQ(cipherOfFile(backup, key), LegacyCipher());
    ASSERT_TRUE(
        InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("二中")}));
    const int both = schools();

    ASSERT_TRUE(RecordCipher(NewCipher())); // a Config.ini that disagrees with the file
    CloseConnection();
    EXPECT_EQ(schools(), both);
    qint64 receipts = -1;
    EXPECT_TRUE(VerifyDatabaseFile(backup, key, &receipts, &error)) << error.toStdString();
    ASSERT_TRUE(RestoreBackup(backup, &error)) << error.toStdString();
    EXPECT_EQ(schools(), both - 1);
    EXPECT_EQ(cipherOfFile(env.dbPath(), key), LegacyCipher());
    EXPECT_EQ(env.reportCount(), 0);
}

// 更换数据库密钥 moves an older file to the new pages and records them with the
// new key; a backup made before (old key, old pages) still restores, and comes
// back under the new key and pages.
TEST(Cipher, ChangingTheKeyMovesTheFileToTheNewPages)
{
    TestEnv env;
    makeOlderInstallation(env);
    ASSERT_TRUE(
        InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("实验小学")}));
    const QByteArray old = DatabaseKey().toUtf8();
    QString error;
    const QString backup = MakeBackup(DatabasePath(), old, BackupFolder(), Now(), &error);
    ASSERT_FALSE(backup.isEmpty()) << error.toStdString();
    ASSERT_TRUE(
        InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("二中")}));

    ChangeDatabaseKeyCommand();
    const QByteArray now = DatabaseKey().toUtf8();
    EXPECT_EQ(RecordedCipher(), NewCipher());
    EXPECT_TRUE(ReadIniString(kMain, QStringLiteral("DBCipherNew"), QString(), CONFIG_INI).isEmpty());
    EXPECT_EQ(cipherOfFile(env.dbPath(), now), NewCipher());
    EXPECT_EQ(schools(), 2);

    const auto key = KeyThatOpens(backup, KnownDatabaseKeys());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, old);
    ASSERT_TRUE(RestoreBackup(backup, *key, &error)) << error.toStdString();
    EXPECT_EQ(schools(), 1);
    EXPECT_EQ(cipherOfFile(env.dbPath(), now), NewCipher());
    EXPECT_EQ(env.reportCount(), 0);
}

// A change cut off once the file had moved: the next start finds it under the
// new key and pages and records both.
TEST(Cipher, AKeyChangeCutOffAfterTheFileMovedRecordsItsCipher)
{
    TestEnv env;
    makeOlderInstallation(env);
    const QString fresh = NewDatabaseKey();
    ASSERT_TRUE(WriteIniString(kMain, QStringLiteral("DBCipherNew"), CipherText(NewCipher()), CONFIG_INI));
    ASSERT_TRUE(WriteIniString(kMain, QStringLiteral("DBKeyNew"), fresh, CONFIG_INI));
    const QString moved = env.dbPath() + QStringLiteral(".rekey");
    exportAs(env.dbPath(), DatabaseKey().toUtf8(), moved, fresh.toUtf8(), NewCipher());
    ASSERT_TRUE(QFile::remove(env.dbPath()));
    ASSERT_TRUE(QFile::rename(moved, env.dbPath()));

    FinishDatabaseKeyChange();
    EXPECT_EQ(DatabaseKey(), fresh);
    EXPECT_EQ(RecordedCipher(), NewCipher());
    EXPECT_TRUE(ReadIniString(kMain, QStringLiteral("DBCipherNew"), QString(), CONFIG_INI).isEmpty());
    EXPECT_TRUE(TestConnection());
}
