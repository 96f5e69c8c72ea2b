// Switching the database file between encrypted and plain.

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/DbEncryption.h"
#include "core/db/IniHelper.h"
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
    const QByteArray key = DefaultDBKey().toUtf8();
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
