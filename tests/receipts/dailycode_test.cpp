// The daily access code: its derivation, each installation's own secret, the
// maintenance command that gives support the code, and no code without a secret.

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/users/DailyCode.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kMain = QStringLiteral("Main");
const QDate kDay(2018, 10, 18);

struct AdminRun
{
    int exitCode = -1;
    QString out, err;
};

AdminRun admin(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TF_ADMIN_EXE), args);
    AdminRun run;
    if (!p.waitForFinished(60000)) return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

TEST(DailyAccessCode, MatchesTheDerivationSupportUses)
{
    TestEnv env;
    ASSERT_TRUE(WriteIniString(kMain, "DailyCodeSecret",
                               "9f2c4e71a0b85d3e6c17f4a29b0e5d8c3a61f7e2d4b09c85e1a3f6d27b4c0e95",
                               CONFIG_INI));
    // Reference values worked out apart from this program (BLAKE2b-256 of the
    // secret as the key of HMAC-SHA256 over the date), so both sides agree.
    EXPECT_EQ(DailyAccessCode(kDay), "786657");
    EXPECT_EQ(DailyAccessCode(QDate(2024, 2, 29)), "437068");
}

TEST(DailyAccessCode, IsSixDigitsChangingWithTheDateAndTheSecret)
{
    TestEnv env;
    ASSERT_TRUE(EnsureDailyCodeSecret());
    const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    QSet<QString> codes;
    for (int i = 0; i < 10; ++i) {
        const QString code = DailyAccessCode(kDay.addDays(i));
        EXPECT_TRUE(sixDigits.match(code).hasMatch()) << code.toStdString();
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 5);

    const QString before = DailyAccessCode(kDay);
    ASSERT_TRUE(WriteIniString(kMain, "DailyCodeSecret", "another school", CONFIG_INI));
    EXPECT_NE(DailyAccessCode(kDay), before);
}

TEST(DailyAccessCode, CheckAcceptsOnlyTodaysCodeExactly)
{
    TestEnv env;
    ASSERT_TRUE(EnsureDailyCodeSecret());
    SetClock(QDateTime(kDay, QTime(23, 59, 59)));
    const QString code = DailyAccessCode(kDay);
    ASSERT_EQ(code.size(), 6);
    QString wrong = code;
    wrong[5] = QChar(u'0' + (wrong[5].digitValue() + 1) % 10);

    EXPECT_TRUE(CheckDailyCode(code));
    for (const QString& entry : {wrong, QString(), code.left(5), code + u'0', u' ' + code, code + u' ',
                                 DailyAccessCode(kDay.addDays(-1))})
        EXPECT_FALSE(CheckDailyCode(entry)) << entry.toStdString();

    SetClock(QDateTime(kDay.addDays(1), QTime(0, 0, 1)));
    EXPECT_FALSE(CheckDailyCode(code));
    EXPECT_TRUE(CheckDailyCode(DailyAccessCode(kDay.addDays(1))));
    SetClock(QDateTime());
}

// Six digits fall to guessing unless wrong entries run out: after five in a day
// even the right code is refused until the next day.
TEST(DailyAccessCode, FiveWrongEntriesCloseTheDay)
{
    TestEnv env;
    ASSERT_TRUE(EnsureDailyCodeSecret());
    SetClock(QDateTime(kDay, QTime(9, 0)));
    const QString code = DailyAccessCode(kDay);
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < kDailyCodeTries - 1; ++i)
        EXPECT_FALSE(CheckDailyCode(wrong));
    EXPECT_FALSE(DailyCodeLocked());
    EXPECT_TRUE(CheckDailyCode(code)); // a right one does not reset the day's count
    EXPECT_FALSE(CheckDailyCode(wrong));
    EXPECT_TRUE(DailyCodeLocked());
    EXPECT_FALSE(CheckDailyCode(code));
    SetClock(QDateTime(kDay.addDays(1), QTime(0, 0, 1)));
    EXPECT_FALSE(DailyCodeLocked());
    EXPECT_TRUE(CheckDailyCode(DailyAccessCode(kDay.addDays(1))));
    SetClock(QDateTime());
}

TEST(DailyAccessCode, EachInstallationMakesItsOwnSecretOnce)
{
    TestEnv first;
    ASSERT_TRUE(DailyCodeSecret().isEmpty()); // the delivered Config.ini has none
    ASSERT_TRUE(EnsureDailyCodeSecret());
    const QString firstSecret = DailyCodeSecret();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(firstSecret).hasMatch());
    ASSERT_TRUE(EnsureDailyCodeSecret()); // kept, not made again
    EXPECT_EQ(DailyCodeSecret(), firstSecret);
    const QString firstCode = DailyAccessCode(kDay);

    TestEnv second; // the program folder is now the second installation's
    ASSERT_TRUE(EnsureDailyCodeSecret());
    EXPECT_NE(DailyCodeSecret(), firstSecret);
    EXPECT_NE(DailyAccessCode(kDay), firstCode);
    EXPECT_EQ(DailyAccessCode(kDay, first.configPath()), firstCode);
    EXPECT_EQ(ReadIniString(kMain, "DailyCodeSecret", {}, first.configPath()), firstSecret);
}

// Without a secret no entry opens anything, in particular not the code that the
// former built-in secret gave for the day (568813).
TEST(DailyAccessCode, WithoutASecretEveryEntryIsRefused)
{
    TestEnv env;
    SetClock(QDateTime(kDay, QTime(12, 0)));
    const auto refusesAll = [] {
        EXPECT_TRUE(DailyAccessCode(kDay).isEmpty());
        for (const char* entry : {"", "568813", "000000", "123456"})
            EXPECT_FALSE(CheckDailyCode(QString::fromLatin1(entry))) << entry;
    };
    refusesAll(); // not made yet

    // A Config.ini that cannot be written: no secret is made, and none is assumed.
    ASSERT_TRUE(QFile::remove(env.configPath()));
    ASSERT_TRUE(QDir().mkpath(env.configPath()));
    EXPECT_FALSE(EnsureDailyCodeSecret());
    refusesAll();
    SetClock(QDateTime());
}

TEST(DailyAccessCode, AdminCommandGivesTheCodeOfTheDataFolderItIsGiven)
{
    TestEnv env;
    ASSERT_TRUE(EnsureDailyCodeSecret());
    AdminRun run = admin({"daily-code", "2018-10-18", "--data", env.dataDir()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), DailyAccessCode(kDay));
    run = admin({"daily-code", "--data", env.dataDir()});
    EXPECT_EQ(run.out.trimmed(), DailyAccessCode(QDate::currentDate()));

    // A folder whose program has not started yet: an error, and no secret made there.
    QTemporaryDir other;
    const QString data = other.filePath(QStringLiteral("Data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Config.ini"), data + "/Config.ini"));
    QFile::setPermissions(data + "/Config.ini", QFile::ReadOwner | QFile::WriteOwner);
    run = admin({"daily-code", "2018-10-18", "--data", data});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("DailyCodeSecret"))) << run.err.toStdString();
    EXPECT_TRUE(DailyCodeSecret(data + "/Config.ini").isEmpty());

    // init-db lays out a new installation with its own secret.
    ASSERT_TRUE(QFile::remove(data + "/Config.ini"));
    run = admin({"init-db", data + "/Data.dll"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString code = DailyAccessCode(kDay, data + "/Config.ini");
    ASSERT_FALSE(code.isEmpty());
    EXPECT_NE(code, DailyAccessCode(kDay));
    run = admin({"daily-code", "2018-10-18", "--data", data});
    EXPECT_EQ(run.out.trimmed(), code);
}

} // namespace
