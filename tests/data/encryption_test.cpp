// Switching the database file between encrypted and plain.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "core/db/Backup.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace {

bool opens(const QString& path, const QByteArray& key)
{
    try {
        sqlite3_close(OpenDatabaseFile(path, key));
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool iniHasKey(const TestEnv& env)
{
    QFile f(env.configPath());
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("DBPwdEmpty");
}

TEST(Encryption, DecryptThenEncryptKeepsTheDataAndTheConfigInStep)
{
    TestEnv env;
    const QByteArray key = DatabaseKey().toUtf8();
    ASSERT_TRUE(opens(env.dbPath(), key));
    ASSERT_FALSE(opens(env.dbPath(), {}));
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("实验小学")}));

    DecryptDatabaseCommand();
    EXPECT_TRUE(AppState::DBPwdEmpty);
    EXPECT_TRUE(ReadIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), false, CONFIG_INI));
    EXPECT_TRUE(opens(env.dbPath(), {}));
    EXPECT_FALSE(opens(env.dbPath(), key));
    // The very next operation works without a restart.
    EXPECT_TRUE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("实验小学")));

    EncryptDatabaseCommand();
    EXPECT_FALSE(AppState::DBPwdEmpty);
    EXPECT_FALSE(iniHasKey(env));
    EXPECT_TRUE(opens(env.dbPath(), key));
    EXPECT_FALSE(opens(env.dbPath(), {}));
    EXPECT_TRUE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("实验小学")));
    EXPECT_EQ(env.reportCount(), 0);
    EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral("*.rekey*")}, QDir::Files).size(), 0);
}

TEST(Encryption, KeyComesFromTheSetting)
{
    TestEnv env;
    DecryptDatabaseCommand();
    ASSERT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QStringLiteral("another-key"), CONFIG_INI));
    EncryptDatabaseCommand();
    EXPECT_TRUE(opens(env.dbPath(), "another-key"));
    EXPECT_FALSE(opens(env.dbPath(), DefaultDBKey().toUtf8()));
    EXPECT_TRUE(TestConnection());
}

// 更换数据库密钥: the file under a new random key, the data kept, the old key
// remembered so that a backup made before still restores (under the new key).
TEST(Encryption, ChangingTheKeyKeepsTheDataAndOlderBackups)
{
    TestEnv env;
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("实验小学")}));
    const QByteArray old = DatabaseKey().toUtf8();
    QString error;
    const QString backup = MakeBackup(DatabasePath(), old, BackupFolder(), Now(), &error);
    ASSERT_FALSE(backup.isEmpty()) << error.toStdString();
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"), {QStringLiteral("二中")}));

    ChangeDatabaseKeyCommand();
    const QByteArray now = DatabaseKey().toUtf8();
    EXPECT_NE(now, old);
    EXPECT_EQ(now.size(), 64);
    EXPECT_TRUE(opens(env.dbPath(), now));
    EXPECT_FALSE(opens(env.dbPath(), old));
    EXPECT_TRUE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("二中")));
    EXPECT_EQ(ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKeyOld"), QString(), CONFIG_INI), QString::fromUtf8(old));
    EXPECT_TRUE(ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKeyNew"), QString(), CONFIG_INI).isEmpty());

    // The backup opens with the remembered key and comes back under the new one.
    const auto key = KeyThatOpens(backup, KnownDatabaseKeys());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, old);
    ASSERT_TRUE(RestoreBackup(backup, *key, &error)) << error.toStdString();
    EXPECT_TRUE(opens(env.dbPath(), now));
    EXPECT_TRUE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("实验小学")));
    EXPECT_FALSE(Exists(QStringLiteral("tb_School"), QStringLiteral("Name"), QStringLiteral("二中")));
    EXPECT_EQ(env.reportCount(), 0);
    EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral("*.rekey*")}, QDir::Files).size(), 0);
}

// A change cut off after the file was replaced is finished at the next start;
// one cut off before is forgotten.
TEST(Encryption, AKeyChangeCutOffIsFinishedOrForgotten)
{
    TestEnv env;
    const QString old = DatabaseKey();
    const QString fresh = NewDatabaseKey();
    ASSERT_EQ(fresh.size(), 64);
    ASSERT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKeyNew"), fresh, CONFIG_INI));
    FinishDatabaseKeyChange(); // the file was never re-keyed
    EXPECT_EQ(DatabaseKey(), old);
    EXPECT_TRUE(ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKeyNew"), QString(), CONFIG_INI).isEmpty());

    CloseConnection();
    const QString copy = env.dbPath() + QStringLiteral(".copy");
    ExportDatabaseFile(env.dbPath(), old.toUtf8(), copy, fresh.toUtf8());
    ASSERT_TRUE(QFile::remove(env.dbPath()));
    ASSERT_TRUE(QFile::rename(copy, env.dbPath()));
    ASSERT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKeyNew"), fresh, CONFIG_INI));
    FinishDatabaseKeyChange();
    EXPECT_EQ(DatabaseKey(), fresh);
    EXPECT_EQ(ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKeyOld"), QString(), CONFIG_INI), old);
    EXPECT_TRUE(TestConnection());
}

TEST(Encryption, FailedRekeyLeavesTheOriginalFileAndConfigIntact)
{
    TestEnv env;
    CloseConnection();
    const QByteArray before = digest(env.dbPath());
    const QByteArray iniBefore = digest(env.configPath());
    // Config.ini and the file disagree: the file is encrypted, the command thinks it is plain.
    EXPECT_THROW(EncryptDatabaseCommand(), DatabaseError);
    EXPECT_TRUE(AppState::DBPwdEmpty); // as set in the command's first step
    EXPECT_EQ(digest(env.dbPath()), before);
    EXPECT_EQ(digest(env.configPath()), iniBefore);
    EXPECT_EQ(QDir(env.dataDir()).entryList({QStringLiteral("*.rekey*")}, QDir::Files).size(), 0);

    // With the flag set right again, the file still opens.
    AppState::DBPwdEmpty = false;
    EXPECT_TRUE(TestConnection());
}

} // namespace
