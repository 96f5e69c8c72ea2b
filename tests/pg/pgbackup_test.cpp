// The shared store's backups (tallyfern-admin backup --pg): the connection
// reaches pg_dump through libpq's environment variables, never its command
// line; a dump is checked before it gets its name, nothing stays behind when
// it fails, and the file backups' retention rule thins the .dump files. Tools
// standing in for pg_dump and pg_restore show what the real ones were given;
// the tests that dump a real database run when TALLYFERN_TEST_PG names a server.

#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/base/IniHelper.h"
#include "core/db/PgBackup.h"
#include "core/db/PgServerSetup.h"
#include "core/db/PgStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <map>
#include <optional>

namespace {

using Vars = std::map<QByteArray, QByteArray>;

// Sets (or with nullopt removes) an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

std::optional<Vars> environmentFor(const QString& conninfo, QString* error = nullptr)
{
    QList<std::pair<QByteArray, QByteArray>> list;
    QString problem;
    const bool ok = PgConnInfoEnvironment(conninfo, &list, &problem);
    if (error) *error = problem;
    if (!ok) {
        EXPECT_TRUE(list.isEmpty()) << conninfo.toStdString();
        return std::nullopt;
    }
    return Vars(list.begin(), list.end());
}

TEST(PgBackupEnvironment, EveryKeywordOfTheConnectionBecomesLibpqsVariable)
{
    const ScopedEnv noService("PGSERVICE", std::nullopt), noTimeout("PGCONNECT_TIMEOUT", std::nullopt);
    const struct
    {
        const char* conninfo;
        Vars expected;
    } cases[] = {
        {"host=db.school.lan port=6432 dbname=tallyfern user=tallyfern password='p w;x\\'y' "
         "sslrootcert=/etc/r.crt "
         "application_name=nightly options='-c statement_timeout=0' connect_timeout=3",
         {{"PGHOST", "db.school.lan"},
          {"PGPORT", "6432"},
          {"PGDATABASE", "tallyfern"},
          {"PGUSER", "tallyfern"},
          {"PGPASSWORD", "p w;x'y"},
          {"PGSSLROOTCERT", "/etc/r.crt"},
          {"PGAPPNAME", "nightly"},
          {"PGOPTIONS", "-c statement_timeout=0"},
          {"PGCONNECT_TIMEOUT", "3"},
          // Another computer, no sslmode: the desks' default, never plain text.
          {"PGSSLMODE", "verify-full"}}},
        {"postgresql://owner:s%40cret@db:5433/tf?sslmode=require&sslcert=/c",
         {{"PGHOST", "db"},
          {"PGPORT", "5433"},
          {"PGDATABASE", "tf"},
          {"PGUSER", "owner"},
          {"PGPASSWORD", "s@cret"},
          {"PGSSLMODE", "require"},
          {"PGSSLCERT", "/c"},
          {"PGCONNECT_TIMEOUT", "10"}}},
        {"host=/var/run/postgresql dbname=tf target_session_attrs=read-write",
         {{"PGHOST", "/var/run/postgresql"},
          {"PGDATABASE", "tf"},
          {"PGTARGETSESSIONATTRS", "read-write"},
          {"PGSSLMODE", "disable"},
          {"PGCONNECT_TIMEOUT", "10"}}},
    };
    for (const auto& c : cases) {
        QString error;
        const auto vars = environmentFor(QString::fromUtf8(c.conninfo), &error);
        ASSERT_TRUE(vars) << c.conninfo << ": " << error.toStdString();
        EXPECT_EQ(*vars, c.expected) << c.conninfo;
    }
    // A bare name is a database's, as libpq reads it; a service stands alone.
    EXPECT_EQ(environmentFor(QStringLiteral("tallyfern")).value_or(Vars{})["PGDATABASE"], "tallyfern");
    EXPECT_EQ(environmentFor(QStringLiteral("service=school")).value_or(Vars{})["PGSERVICE"], "school");
}

TEST(PgBackupEnvironment, WhatCannotReachPgDumpWholeIsRefusedByName)
{
    const ScopedEnv noService("PGSERVICE", std::nullopt);
    const struct
    {
        const char* conninfo;
        const char* named;
    } cases[] = {
        {"host=h dbname=d keepalives=1", "keepalives"},
        {"host=h sslpassword=x fallback_application_name=y", "sslpassword"},
        {"host=h sslpassword=x fallback_application_name=y", "fallback_application_name"},
        // pg_dump would let the service's own entries win over these.
        {"service=school host=h password=x", "service=school"},
        {"host='unterminated", "无法读取连接串"},
        {"host=h nonsense=1", "nonsense"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(environmentFor(QString::fromUtf8(c.conninfo), &error)) << c.conninfo;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << c.conninfo << ": " << error.toStdString();
    }
    const ScopedEnv service("PGSERVICE", QByteArray("school"));
    QString error;
    EXPECT_FALSE(environmentFor(QStringLiteral("host=h dbname=d"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("PGSERVICE"))) << error.toStdString();
    EXPECT_TRUE(environmentFor(QStringLiteral("service=other")));
}

// A folder on PATH holding stand-ins for pg_dump and pg_restore (shell
// scripts that use only the shell's own commands), for one test.
class FakeTools
{
public:
    FakeTools() : m_path("PATH", m_dir.path().toUtf8()) {}
    QString dir() const { return m_dir.path(); }
    void write(const char* name, const QString& body) const
    {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body.toUtf8() + '\n');
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // pg_dump that keeps its arguments and the password it was given, then
    // writes the archive's first bytes to its --file.
    void recordingDump() const
    {
        write("pg_dump",
              QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1/args'; case $a in "
                             "--file=*) out=${a#--file=};; esac; done\n"
                             "printf '%s' \"$PGPASSWORD\" > '%1/password'\nprintf PGDMP > \"$out\"")
                  .arg(dir()));
    }
    void listing(const char* toc) const
    {
        write("pg_restore", QStringLiteral("printf '%1'").arg(QString::fromUtf8(toc)));
    }
    QByteArray file(const char* name) const
    {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_path;
};

const char kGoodToc[] =
    ";\\n; Archive created\\n;\\n3367; 0 16397 TABLE DATA public tb_receiptmain tallyfern\\n";

TEST(PgBackup, ThePasswordGoesToPgDumpInItsEnvironmentNeverOnItsCommandLine)
{
    const ScopedEnv noService("PGSERVICE", std::nullopt);
    FakeTools tools;
    tools.recordingDump();
    tools.listing(kGoodToc);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("dumps"));
    // A .part of a dump cut off two hours ago goes; one of a dump running now stays.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stale = folder + QStringLiteral("/Data-20260101-000000.dump.part");
    const QString running = folder + QStringLiteral("/Data-20260101-000001.dump.part");
    for (const QString& path : {stale, running}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (path == stale)
            f.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime);
    }

    const QString conninfo =
        QStringLiteral("host=db.school.lan dbname=tallyfern user=tallyfern password=Hush-4711");
    const QDateTime moment(QDate(2026, 5, 4), QTime(10, 20, 30));
    QString error;
    const QString made = MakePgBackup(conninfo, folder, moment, &error);
    ASSERT_EQ(made, folder + QStringLiteral("/Data-20260504-102030.dump")) << error.toStdString();
    const QByteArray args = tools.file("args");
    EXPECT_FALSE(args.contains("Hush-4711")) << args.constData();
    EXPECT_FALSE(args.contains("db.school.lan")) << args.constData();
    EXPECT_TRUE(args.contains("--format=custom\n")) << args.constData();
    EXPECT_TRUE(args.contains("--no-password\n")) << args.constData();
    EXPECT_EQ(tools.file("password"), "Hush-4711");
    QFile dump(made);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), "PGDMP");
    EXPECT_EQ(dump.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    EXPECT_FALSE(QFileInfo::exists(made + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(running));

    // A second one in the same second gets the neighbouring name.
    EXPECT_EQ(MakePgBackup(conninfo, folder, moment, &error),
              folder + QStringLiteral("/Data-20260504-102031.dump"))
        << error.toStdString();
}

TEST(PgBackup, AFailedDumpOrCheckLeavesNothingBehindAndSaysWhy)
{
    const ScopedEnv noService("PGSERVICE", std::nullopt);
    const struct
    {
        const char* dump;    // body of pg_dump; null: none on PATH
        const char* restore; // body of pg_restore
        const char* message;
    } cases[] = {
        {nullptr, "exit 0", "找不到 pg_dump"},
        {"for a in \"$@\"; do case $a in --file=*) printf PG > \"${a#--file=}\";; esac; done\n"
         "printf 'pg_dump: error: connection to server failed: Connection refused\\n' >&2; exit 1",
         "exit 0", "Connection refused"},
        {"printf 'pg_dump: error: aborting because of server version mismatch\\n' >&2; exit 1", "exit 0",
         "服务器的版本比这台电脑上的 pg_dump 新"},
        {"exit 0",
         "printf 'pg_restore: error: input file does not appear to be a valid archive\\n' >&2; exit 1",
         "valid archive"},
        {"exit 0", "printf '3367; 0 16397 TABLE DATA public tb_student tallyfern\\n'", "tb_ReceiptMain"},
        {"exit 0", "exit 0", "tb_ReceiptMain"},
    };
    for (const auto& c : cases) {
        FakeTools tools;
        if (c.dump) tools.write("pg_dump", QString::fromUtf8(c.dump));
        tools.write("pg_restore", QString::fromUtf8(c.restore));
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("dumps"));
        QString error;
        EXPECT_TRUE(MakePgBackup(QStringLiteral("host=h dbname=d password=Hush-4711"), folder,
                                 QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30)), &error)
                        .isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.message << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("Hush-4711")));
        // Not the temporary file, nor the folder made for it.
        EXPECT_FALSE(QFileInfo::exists(folder)) << c.message;
    }
}

TEST(PgBackup, AServerThatIsNotThereOrAFolderThatCannotBeMadeIsNamed)
{
    const ScopedEnv noService("PGSERVICE", std::nullopt);
    if (QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty())
        GTEST_SKIP() << "no pg_dump (postgresql-client)";
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("dumps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    // A socket folder where nothing listens, on a port no server uses.
    EXPECT_TRUE(
        MakePgBackup(QStringLiteral("host=%1 port=1 dbname=tf user=tf password=Hush-4711").arg(tmp.path()),
                     folder, Now(), &error)
            .isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("pg_dump 失败"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral(".s.PGSQL.1"))) << error.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Below a file, no folder can be made (whoever runs the test).
    QFile file(tmp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(
        MakePgBackup(QStringLiteral("host=h"), file.fileName() + QStringLiteral("/dumps"), Now(), &error)
            .isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("无法创建备份目录"))) << error.toStdString();
}

// A database of its own on the test server for each test, made and dropped by
// the server's owner role; the TestEnv makes the desks' role.
class PgBackupServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestEnv::sharedStore()) GTEST_SKIP() << "no server: TALLYFERN_TEST_PG is not set";
        env = std::make_unique<TestEnv>();
        database = makeDatabase();
    }
    void TearDown() override
    {
        for (const QString& name : made)
            run(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    }
    static QString server() { return QString::fromUtf8(qgetenv("TALLYFERN_TEST_PG")); }
    static QString connInfo(const QString& database)
    {
        return server() + QStringLiteral(" dbname=") + database;
    }
    static void run(const QString& sql, const QString& on = server())
    {
        QString error;
        PGconn* pg = PgConnect(on, &error);
        EXPECT_TRUE(pg && PgExecScript(pg, sql, {}, &error) >= 0)
            << sql.toStdString() << ": " << error.toStdString();
        PQfinish(pg);
    }
    QString makeDatabase()
    {
        const QString name = QStringLiteral("tf_dump_%1")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        run(QStringLiteral("create database %1").arg(name));
        made << name;
        return name;
    }
    // The program's tables as init-db makes them, with one receipt.
    void setUpSchoolDatabase()
    {
        QString error;
        PGconn* pg = PgConnect(connInfo(database), &error);
        ASSERT_TRUE(pg && PgInitServer(pg, TestEnv::deskRole(), &error)) << error.toStdString();
        PQfinish(pg);
        run(QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Total, "
                           "Actual, PrintCount, "
                           "StatusEditCount, DataEditCount) values (0, '正常', 'R-DUMP-1', '2026-05-04 "
                           "09:00:00', 300, 299.99, 0, 0, 0)"),
            connInfo(database));
    }
    static std::pair<int, QString> tool(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000)) return {-1, QStringLiteral("timed out")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    std::unique_ptr<TestEnv> env;
    QString database;
    QStringList made;
    QTemporaryDir tmp;
};

TEST_F(PgBackupServerTest, ADumpHoldsTheReceiptsAndRestoresIntoAnEmptyDatabase)
{
    setUpSchoolDatabase();
    const QString folder = tmp.filePath(QStringLiteral("dumps"));
    QString error;
    const QString dump =
        MakePgBackup(connInfo(database), folder, QDateTime(QDate(2026, 5, 4), QTime(18, 5, 9)), &error);
    ASSERT_EQ(dump, folder + QStringLiteral("/Data-20260504-180509.dump")) << error.toStdString();
    const auto [listed, toc] = tool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), dump});
    EXPECT_EQ(listed, 0) << toc.toStdString();
    EXPECT_TRUE(toc.contains(QStringLiteral("TABLE DATA public tb_receiptmain"))) << toc.toStdString();

    // As the README restores one: into an empty database, in one transaction.
    const QString restored = makeDatabase();
    const auto [code, output] =
        tool(QStringLiteral("pg_restore"),
             {QStringLiteral("--dbname=") + connInfo(restored), QStringLiteral("--exit-on-error"),
              QStringLiteral("--single-transaction"), dump});
    ASSERT_EQ(code, 0) << output.toStdString();
    PGconn* pg = PgConnect(connInfo(restored), &error);
    Query q;
    ASSERT_TRUE(pg && PgFetch(pg, q, QStringLiteral("select ReceiptNO from tb_ReceiptMain"), {}, &error))
        << error.toStdString();
    PQfinish(pg);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString(0, 0), QStringLiteral("R-DUMP-1"));
}

TEST_F(PgBackupServerTest, ADatabaseWithoutTheReceiptsFailsTheCheckAndLeavesNothing)
{
    const QString folder = tmp.filePath(QStringLiteral("dumps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    EXPECT_TRUE(MakePgBackup(connInfo(database), folder, Now(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("备份校验失败"))) << error.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(PgBackupServerTest, TheTimersDumpsAreThinnedByTheFileBackupsRule)
{
    setUpSchoolDatabase();
    const QString folder = tmp.filePath(QStringLiteral("dumps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file backup of long ago in the same folder is the file backups' business.
    const QString fileBackup = folder + u'/' + BackupFileName(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    ASSERT_TRUE(QFile(fileBackup).open(QIODevice::WriteOnly));
    // The timer's runs, each thinning the folder as of its own moment.
    const QDateTime runs[] = {
        {QDate(2024, 3, 10), QTime(9, 0)},  {QDate(2024, 3, 20), QTime(9, 0)},
        {QDate(2024, 6, 1), QTime(8, 0)},   {QDate(2024, 6, 1), QTime(20, 0)},
        {QDate(2024, 6, 14), QTime(9, 0)},  {QDate(2024, 6, 14), QTime(9, 0)},
        {QDate(2024, 6, 15), QTime(12, 0)},
    };
    for (const QDateTime& at : runs) {
        QString error;
        const QString made = MakePgBackup(connInfo(database), folder, at, &error);
        ASSERT_FALSE(made.isEmpty()) << error.toStdString();
        RotateBackups(folder, BackupRetention{}, at, made, PgBackupSuffix());
    }
    QStringList left;
    for (const BackupFile& b : ListBackups(folder, PgBackupSuffix()))
        left << QFileInfo(b.path).fileName();
    EXPECT_EQ(left, (QStringList{
                        "Data-20240615-120000.dump", // the one just made
                        "Data-20240614-090001.dump", // the last 48 hours, the second of one second
                        "Data-20240614-090000.dump",
                        "Data-20240601-200000.dump", // the newest of its day, within 60 days
                        "Data-20240320-090000.dump", // the newest of its month, within 24 months
                    }));
    EXPECT_TRUE(QFileInfo::exists(fileBackup));
    EXPECT_EQ(ListBackups(folder).size(), 1);
}

TEST_F(PgBackupServerTest, TheAdminCommandPrintsTheDumpAndAppliesTheInstallationsRule)
{
    setUpSchoolDatabase();
    const QString folder = tmp.filePath(QStringLiteral("dumps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three hours old: kept by the default rule, not by one that keeps nothing.
    const QString old =
        folder + u'/' + BackupFileName(QDateTime::currentDateTime().addSecs(-3 * 3600), PgBackupSuffix());
    const QString oldFile = folder + u'/' + BackupFileName(QDateTime::currentDateTime().addSecs(-3 * 3600));
    for (const QString& path : {old, oldFile})
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    const auto admin = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(TF_ADMIN_EXE), args);
        p.waitForFinished(60000);
        return std::tuple{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                          QString::fromUtf8(p.readAllStandardError())};
    };
    const QStringList args{QStringLiteral("backup"), QStringLiteral("--pg"), connInfo(database),
                           QStringLiteral("--to"), folder};
    auto [code, printed, message] = admin(args);
    ASSERT_EQ(code, 0) << message.toStdString();
    EXPECT_TRUE(QFileInfo(printed).isFile()) << printed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(old));

    for (const char* key : {"BackupKeepHours", "BackupKeepDays", "BackupKeepMonths"})
        ASSERT_TRUE(WriteIniString(QStringLiteral("Main"), QString::fromLatin1(key), QStringLiteral("0"),
                                   env->configPath()));
    std::tie(code, printed, message) = admin(args + QStringList{QStringLiteral("--data"), env->dataDir()});
    ASSERT_EQ(code, 0) << message.toStdString();
    EXPECT_EQ(ListBackups(folder, PgBackupSuffix()).first().path, printed);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(oldFile));

    // A connection that fails: a message, a non-zero status, no new file.
    const qsizetype before = QDir(folder).entryList(QDir::Files).size();
    std::tie(code, printed, message) =
        admin({QStringLiteral("backup"), QStringLiteral("--pg"),
               connInfo(database) + QStringLiteral(" port=1"), QStringLiteral("--to"), folder});
    EXPECT_NE(code, 0);
    EXPECT_TRUE(message.contains(QStringLiteral("no backup made"))) << message.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), before);
}

} // namespace
