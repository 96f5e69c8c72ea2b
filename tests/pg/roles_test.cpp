// The shared store's two roles: what the desks' role may not do, the receipt
// codes the server makes with a secret the desks cannot read, setting up a
// database with tallyfern-admin, and how a desk reaches the server (TLS by
// default for another computer, a .pgpass that libpq ignores).

#include "core/db/ADOHelper.h"
#include "core/db/PgServerSetup.h"
#include "core/db/PgStore.h"
#include "core/receipts/ReceiptSeal.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

// Three ways to the server are used side by side: the program's own connection as the desk role,
// short connections as the owner that prepare and inspect data, and the administrator's tool run
// as a separate process.
class DeskRoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, so the tests may use env without checking it for
        // null.
        if (!TestEnv::sharedStore()) GTEST_SKIP() << "no server: TALLYFERN_TEST_PG is not set";
        env = std::make_unique<TestEnv>();
    }
    // One statement on a connection of its own as the owner; its first value.
    static QString asOwner(const QString& sql)
    {
        QString error;
        PGconn* pg = PgConnect(TestEnv::ownerSettings(), &error);
        Query q;
        // A failed connection gives null, which short-circuits the query; PQfinish accepts null,
        // so the connection is closed the same way in both cases.
        const bool ok = pg && PgFetch(pg, q, sql, {}, &error);
        PQfinish(pg);
        // EXPECT and not ASSERT, which can only be used in functions returning void. After a
        // failure the caller gets an empty string and goes on.
        EXPECT_TRUE(ok) << error.toStdString();
        return ok ? q.asString(0, 0) : QString();
    }
    // The owner's connection string for tallyfern-admin.
    static QString ownerConnInfo(const QString& schema)
    {
        const PgSettings o = TestEnv::ownerSettings();
        // The search_path option makes the tool's unqualified table names resolve inside the given
        // schema. The quotes are needed because the option's value contains a space.
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 options='-c search_path=%5'")
            .arg(o.host, o.port, o.database, o.user, schema);
    }
    // Returns the exit code and the error output. The code -1 marks a process that did not finish
    // within 60 seconds or could not be started, so it cannot be mistaken for the 0 or 1 expected
    // by the tests.
    static std::pair<int, QString> admin(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(TF_ADMIN_EXE), args);
        if (!p.waitForFinished(60000)) return {-1, QStringLiteral("timed out")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    std::unique_ptr<TestEnv> env;
};

TEST_F(DeskRoleTest, TheDeskRoleIsRefusedWhatOnlyTheOwnerMayDo)
{
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptLog (ReceiptNO, Action) values ('R1', '新建')")));
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptRemoval (ReceiptNO) values ('R0')")));
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptLog")), QStringList{"1"});
    ASSERT_EQ(env->reportCount(), 0);

    QString error;
    PGconn* desk = PgConnect(ReadPgSettings(), &error);
    ASSERT_NE(desk, nullptr) << error.toStdString();
    const char* refused[] = {
        "select Value from tb_Installation",
        "update tb_Installation set Value = 'x'",
        "delete from tb_ReceiptLog",
        "update tb_ReceiptLog set Action = '修改'",
        "truncate tb_ReceiptLog",
        "delete from tb_ReceiptRemoval",
        "update tb_ReceiptRemoval set ReceiptNO = 'R9'",
        // Refunds' links and daily closings only grow.
        "delete from tb_Refund",
        "update tb_RefundDetail set Amount = 0",
        "update tb_DailyClosing set Expected = 0",
        "delete from tb_DailyClosingLine",
        "drop table tb_ReceiptMain",
        "truncate tb_ReceiptMain",
        "alter table tb_ReceiptMain add column Extra text",
        "create table tb_Extra (id integer)",
        "create index ix_Extra on tb_ReceiptMain (ReceiptNO)",
        "update tf_schema_version set version = 1",
        "drop function tf_receipt_signature(text, text, text)",
        "create or replace function tf_receipt_signature(a text, b text, c text) returns text "
        "language sql as $$ select 'x' $$",
    };
    for (const char* sql : refused) {
        EXPECT_LT(PgExecScript(desk, QString::fromUtf8(sql), {}, &error), 0) << sql;
        EXPECT_TRUE(error.contains(QStringLiteral("permission denied")) || error.contains(QStringLiteral("must be owner")))
            << sql << ": " << error.toStdString();
    }
    // A table of the desk's own in its temporary schema does not stand in for
    // the secrets inside the owner's function.
    const SealedFacts facts{QStringLiteral("R1"), QDate(2026, 3, 5), Decimal::parse(QStringLiteral("10")).value()};
    const QByteArray key = ReceiptSealKeyFor(
        asOwner(QStringLiteral("select Value from tb_Installation where Name = 'ReceiptSecret'")));
    ASSERT_GE(PgExecScript(desk,
                           QStringLiteral("create temp table tb_installation (id integer, name text, value text); "
                                          "insert into tb_installation values (0, 'ReceiptSealKey', repeat('00', 32))"),
                           {}, &error),
              0)
        << error.toStdString();
    Query q;
    ASSERT_TRUE(PgFetch(desk, q, QStringLiteral("select tf_receipt_signature('R1', '20260305', '10.00')"), {}, &error))
        << error.toStdString();
    EXPECT_EQ(q.asString(0, 0), SealSignature(key, facts));
    PQfinish(desk);

    EXPECT_EQ(asOwner(QStringLiteral("select count(*) from tb_ReceiptLog")), QStringLiteral("1"));
    EXPECT_EQ(asOwner(QStringLiteral("select count(*) from tb_ReceiptRemoval")), QStringLiteral("1"));
    EXPECT_EQ(asOwner(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringLiteral("0"));
}

// The server signs with the key of the secret the administrator's tool made;
// the file store signs the same facts with the same secret alike, and the
// server checks what it signed.
TEST_F(DeskRoleTest, TheServerSignsAsTheFileDoes)
{
    const QString secret = asOwner(QStringLiteral("select Value from tb_Installation where Name = 'ReceiptSecret'"));
    ASSERT_EQ(secret.size(), 64);
    // With the shared store the program holds no key itself, as the desk role cannot read the
    // secret. The seal made below therefore has to come from the server.
    EXPECT_TRUE(ReceiptSealKey().isEmpty());
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Actual, Status) values "
                                         "('收-1:2', '2026-03-05 09:00:00', 3260.505, '正常')")));
    const SealTexts server = SealStoredReceipt(QStringLiteral("收-1:2"), QStringLiteral("2026-03-05 09:00:00"),
                                               QStringLiteral("3260.505"));
    // The stored 3260.505 has to be signed as 3260.51, so the server must round the half up to two
    // decimals. The time of day is not part of the signed facts, only the date.
    const SealTexts file =
        MakeSealTexts(ReceiptSealKeyFor(secret),
                      {QStringLiteral("收-1:2"), QDate(2026, 3, 5), Decimal::parse(QStringLiteral("3260.51")).value()});
    // Two empty texts would compare as equal, so this must hold before the comparisons mean
    // anything.
    ASSERT_FALSE(file.qrText.isEmpty());
    EXPECT_EQ(server.qrText, file.qrText);
    EXPECT_EQ(server.shortText, file.shortText);
    EXPECT_EQ(CheckSeal(server.qrText).verdict, SealVerdict::Genuine);
    EXPECT_EQ(CheckSeal(server.shortText).verdict, SealVerdict::Genuine);
    // Another secret's code for the same facts is forged here.
    const SealTexts other = MakeSealTexts(ReceiptSealKeyFor(NewReceiptSecret()),
                                          {QStringLiteral("收-1:2"), QDate(2026, 3, 5),
                                           Decimal::parse(QStringLiteral("3260.51")).value()});
    EXPECT_EQ(CheckSeal(other.qrText).verdict, SealVerdict::Forged);
    EXPECT_EQ(env->reportCount(), 0);
}

// tallyfern-admin init-db --pg: refused for a desk role that does not exist
// or could act as the owner, leaving nothing; then a database the desks use.
TEST_F(DeskRoleTest, InitDbMakesADatabaseTheDesksCanUse)
{
    // The time in milliseconds keeps the name apart from schemas left behind by earlier runs.
    const QString schema = QStringLiteral("init_%1").arg(QDateTime::currentMSecsSinceEpoch());
    const PgSettings owner = TestEnv::ownerSettings();
    // TestEnv::asOwner runs a script and returns a negative number on failure, unlike the
    // fixture's function of the same name, which returns the first value of a query.
    ASSERT_GE(TestEnv::asOwner(QStringLiteral("create schema %1").arg(schema)), 0);
    const QString conninfo = ownerConnInfo(schema);
    const struct
    {
        const char* role;
        const char* says;
    } refused[] = {{"tallyfern_nobody", "does not exist"}, {nullptr, "superuser"}};
    for (const auto& c : refused) {
        // The null entry stands for the owner itself, whose name is known only at run time. Its
        // refusal is expected to mention "superuser", so the test server's owner must be one.
        const QString role = c.role ? QString::fromLatin1(c.role) : owner.user;
        const auto [code, err] = admin({QStringLiteral("init-db"), QStringLiteral("--pg"), conninfo,
                                        QStringLiteral("--desk-role"), role});
        EXPECT_EQ(code, 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
        // to_regclass gives null for a missing table instead of raising an error, so "1" means
        // that the refused run created no receipt table.
        EXPECT_EQ(asOwner(QStringLiteral("select to_regclass('%1.tb_receiptmain') is null").arg(schema)),
                  QStringLiteral("1"));
    }
    // No desk role is named this time, so the tool's default applies, and that role must be the
    // one the desks log in with.
    auto [code, err] = admin({QStringLiteral("init-db"), QStringLiteral("--pg"), conninfo});
    ASSERT_EQ(code, 0) << err.toStdString();
    // A second run on the same schema must stop and point to upgrade-db rather than set up over
    // existing data.
    std::tie(code, err) = admin({QStringLiteral("init-db"), QStringLiteral("--pg"), conninfo});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("upgrade-db"))) << err.toStdString();

    PgSettings desk = ReadPgSettings();
    desk.schema = schema;
    // From here the program's own connection uses the new schema. The insert and the seal then
    // show that the tool gave the desk role the rights it needs.
    ASSERT_TRUE(WritePgSettings(true, desk));
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Actual) values "
                                         "('N1', '2026-03-05 09:00:00', 5)")));
    const SealTexts t = SealStoredReceipt(QStringLiteral("N1"), QStringLiteral("2026-03-05"), QStringLiteral("5"));
    EXPECT_EQ(CheckSeal(t.qrText).verdict, SealVerdict::Genuine);
    EXPECT_EQ(env->reportCount(), 0);
    // Dropping the schema needs exclusive locks on its tables, so the desk's connection is closed
    // first and cannot hold the drop up.
    CloseConnection();
    TestEnv::asOwner(QStringLiteral("drop schema %1 cascade").arg(schema));
}

TEST(PgConnectSettings, AnotherComputerIsReachedWithVerifiedTls)
{
    // An empty host or a path means a local socket, and with the loopback names it needs no TLS.
    // In a list of hosts, one other computer is enough to require verification for all. A mode
    // that was set explicitly is passed on unchanged.
    const struct
    {
        const char* host;
        const char* sslMode;
        const char* expected;
    } cases[] = {
        {"", "", "disable"},
        {"/run/postgresql", "", "disable"},
        {"localhost", "", "disable"},
        {"127.0.0.1", "", "disable"},
        {"::1", "", "disable"},
        {"db.school.example", "", "verify-full"},
        {"192.0.2.10", "", "verify-full"},
        {"localhost,192.0.2.10", "", "verify-full"},
        {"192.0.2.10", "require", "require"},
        {"192.0.2.10", "prefer", "prefer"}, // the administrator's explicit choice
    };
    for (const auto& c : cases) {
        PgSettings s;
        s.host = QString::fromLatin1(c.host);
        s.sslMode = QString::fromLatin1(c.sslMode);
        s.sslRootCert = QStringLiteral("/etc/tallyfern/root.crt");
        // Both start empty, so a parameter missing from the list fails the comparison.
        QByteArray mode, root;
        for (const auto& [k, v] : PgConnectParams(s, nullptr)) {
            if (k == "sslmode") mode = v;
            if (k == "sslrootcert") root = v;
        }
        EXPECT_EQ(mode, QByteArray(c.expected)) << c.host << " " << c.sslMode;
        // The certificate is passed on in every case, even where TLS is disabled.
        EXPECT_EQ(root, QByteArray("/etc/tallyfern/root.crt")) << c.host;
    }
}

TEST(PgConnectSettings, AServiceOnAnotherComputerGetsVerifiedTlsToo)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("pg_service.conf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three services: another computer without a mode, the same computer with a mode of its own,
    // and a local socket. The host stands only in this file, so it has to be read before the mode
    // can be chosen.
    f.write("[far]\nhost=192.0.2.10\ndbname=school\n[farrequire]\nhost=192.0.2.10\nsslmode=require\n"
            "[near]\nhost=/run/postgresql\n");
    f.close();
    // The old value is put back at the end because the variable belongs to the whole process. A
    // null value means it was not set, which differs from set but empty.
    const QByteArray before = qgetenv("PGSERVICEFILE");
    qputenv("PGSERVICEFILE", f.fileName().toLocal8Bit());
    for (const auto& [service, expected] : {std::pair{"far", "verify-full"}, std::pair{"farrequire", "require"},
                                            std::pair{"near", "disable"}}) {
        PgSettings s;
        s.service = QString::fromLatin1(service);
        QByteArray mode;
        for (const auto& [k, v] : PgConnectParams(s, nullptr))
            if (k == "sslmode") mode = v;
        EXPECT_EQ(mode, QByteArray(expected)) << service;
    }
    if (before.isNull())
        qunsetenv("PGSERVICEFILE");
    else
        qputenv("PGSERVICEFILE", before);
}

TEST(PgConnectSettings, TheRootCertificateIsASetting)
{
    // Declared before the settings are written, as it supplies the test's surroundings.
    TestEnv env;
    PgSettings s;
    s.host = QStringLiteral("db.school.example");
    s.sslRootCert = QStringLiteral("/etc/tallyfern/root.crt");
    ASSERT_TRUE(WritePgSettings(true, s));
    EXPECT_EQ(ReadPgSettings().sslRootCert, s.sslRootCert);
    QString error;
    // A connection string is the second way in: its sslrootcert must reach the same field as the
    // stored setting.
    EXPECT_EQ(PgSettingsFromConnInfo("host=x sslrootcert=/tmp/r.crt", &error).sslRootCert, QStringLiteral("/tmp/r.crt"));
}

// libpq skips a password file that others can read without a word; the
// program names it and the fix.
TEST(PgConnectSettings, APasswordFileOthersCanReadIsNamed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pgpass"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("*:*:*:*:secret\n");
    f.close();
    const QByteArray before = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", file.toLocal8Bit());
    PgSettings s;
    // A path as host makes libpq look for a socket in that directory. None exists there, so the
    // connection fails locally, without a network or a running server.
    s.host = dir.filePath(QStringLiteral("no-server"));
    s.port = QStringLiteral("5999");
    // The modes are 644, 640 and 600. Read access for the group alone is enough for the file to be
    // ignored; only the last one leaves it in use.
    for (const auto& [perms, named] :
         {std::pair{QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, true},
          std::pair{QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true},
          std::pair{QFile::ReadOwner | QFile::WriteOwner, false}}) {
        ASSERT_TRUE(QFile::setPermissions(file, perms));
        EXPECT_EQ(PgIgnoredPassFile(), named ? file : QString());
        QString error;
        EXPECT_EQ(PgConnect(s, &error), nullptr);
        // The advice must appear exactly when the file is ignored. With mode 600 it would mislead,
        // since the connection fails for another reason. The general message is expected in all
        // three cases.
        EXPECT_EQ(error.contains(QStringLiteral("chmod 600 ") + file), named) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("无法连接 PostgreSQL 服务器"))) << error.toStdString();
    }
    if (before.isNull())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", before);
}

} // namespace
