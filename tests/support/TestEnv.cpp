#include "support/TestEnv.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DamageWatch.h"
#include "core/base/IniHelper.h"
#include "core/db/PgServerSetup.h"
#include "core/db/PgStore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

// The schema of the TestEnv alive now (one at a time).
QString g_schema;

// The server named by TALLYFERN_TEST_PG as store settings.
PgSettings testServer()
{
    QString error;
    const PgSettings s = PgSettingsFromConnInfo(qgetenv("TALLYFERN_TEST_PG"), &error);
    if (!error.isEmpty()) ADD_FAILURE() << "TALLYFERN_TEST_PG: " << error.toStdString();
    return s;
}

bool runOn(const PgSettings& s, const QString& sql)
{
    QString error;
    PGconn* pg = PgConnect(s, &error);
    // Without a connection the statement is skipped and the text left by PgConnect() is reported.
    // PQfinish() accepts a null pointer, so both paths can end there.
    const bool ok = pg && PgExec(pg, sql.toUtf8().constData(), &error);
    if (!ok) ADD_FAILURE() << "shared store: " << error.toStdString();
    PQfinish(pg);
    return ok;
}

} // namespace

QString TestEnv::deskRole() { return PgDefaultDeskRole(); }

PgSettings TestEnv::ownerSettings()
{
    PgSettings s = testServer();
    s.schema = g_schema;
    return s;
}

int TestEnv::asOwner(const QString& sql, const QList<QVariant>& params)
{
    if (!sharedStore()) return ExecSQLRows(sql, params);
    QString error;
    PGconn* pg = PgConnect(ownerSettings(), &error);
    // A failed connection gives the same -1 as a failed script, so callers test one value.
    const int rows = pg ? PgExecScript(pg, sql, params, &error) : -1;
    PQfinish(pg);
    if (rows < 0) ADD_FAILURE() << "as the owner: " << error.toStdString();
    return rows;
}

bool TestEnv::sharedStore() { return !qgetenv("TALLYFERN_TEST_PG").isEmpty(); }

QString TestEnv::failingTrigger(const QString& name, const QString& table, const QString& event,
                                const QString& condition, const QString& message, const QString& action)
{
    if (!sharedStore())
        return QStringLiteral("create trigger %1 before %2 on %3 when %4 begin select raise(%5, '%6'); end")
            .arg(name, event, table, condition, action, message);
    // A PostgreSQL row trigger that returns null before the change silently skips the row. On
    // delete new is null, so old has to be returned for rows the condition spares.
    const QString row = event == u"delete" ? QStringLiteral("old") : QStringLiteral("new");
    return QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin if %4 then "
                          "raise exception '%5'; end if; return %6; end $$; "
                          "create trigger %1 before %2 on %3 for each row execute function %1()")
        .arg(name, event, table, condition, message, row);
}

TestEnv::TestEnv() : m_reports(new std::vector<std::pair<QString, QString>>)
{
    CloseConnection();
    ForgetDatabaseDamage();
    const QString data = dataDir();
    QDir().mkpath(data + QStringLiteral("Template"));
    QDir().mkpath(data + QStringLiteral("Grid"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(TF_PRISTINE_DB), dbPath())) << "no prepared database at " TF_PRISTINE_DB;
    EXPECT_TRUE(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Config.ini"), configPath()));
    // The prepared database opens with the key it was made with.
    const QString key = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(),
                                      QStringLiteral(TF_PRISTINE_CONFIG));
    EXPECT_FALSE(key.isEmpty()) << "no key beside the prepared database";
    EXPECT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), key, configPath()));
    // and with the cipher recorded beside the key.
    const QString cipher = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBCipher"), QString(),
                                         QStringLiteral(TF_PRISTINE_CONFIG));
    if (!cipher.isEmpty()) {
        EXPECT_TRUE(WriteIniString(QStringLiteral("Main"), QStringLiteral("DBCipher"), cipher, configPath()));
    }
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner);
    SetProgramDir(dir());
    // A start in a test works on this folder, never on one the environment names.
    qunsetenv("TALLYFERN_DATA");
    SetBackupRootFolder(dir() + QStringLiteral("Backup"));
    SetClock(QDateTime());
    AppState::DBPwdEmpty = false;
    AppState::ShowSgProduct = true;
    AppState::TemplateIndex = 0;
    AppState::TemplateName.clear();
    AppState::CurrentUser = TUser{};
    if (sharedStore()) {
        PgSettings s = testServer();
        m_pgSchema = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // The desks' role is the cluster's: made once, by whichever test comes first.
        const QString role = deskRole();
        runOn(s, QStringLiteral("begin; select pg_advisory_xact_lock(hashtext('tallyfern setup')); "
                                "do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') then "
                                "create role %1 login; end if; end $$; commit;")
                     .arg(role));
        if (runOn(s, QStringLiteral("create schema %1").arg(m_pgSchema))) {
            g_schema = m_pgSchema;
            s.schema = m_pgSchema;
            QString error;
            PGconn* pg = PgConnect(s, &error);
            EXPECT_TRUE(pg && PgInitServer(pg, role, &error)) << error.toStdString();
            PQfinish(pg);
            s.user = role;
            EXPECT_TRUE(WritePgSettings(true, s));
        }
    }
    auto* reports = m_reports;
    SetErrorReporter([reports](const QString& method, const QString& message) {
        reports->emplace_back(method, message);
    });
}

TestEnv::~TestEnv()
{
    // A connection still holding locks in the schema would make the drop wait.
    CloseConnection();
    if (!m_pgSchema.isEmpty()) {
        PgSettings s = testServer();
        runOn(s, QStringLiteral("drop schema %1 cascade").arg(m_pgSchema));
        g_schema.clear();
    }
    SetErrorReporter(nullptr);
    delete m_reports;
}

int TestEnv::damageTablePage(const QString& table)
{
    const int page = GetValueList(QStringLiteral("select rootpage from sqlite_master where name = ?"), {table})
                         .value(0)
                         .toInt();
    const int size = GetValueList(QStringLiteral("pragma page_size")).value(0).toInt();
    CloseConnection();
    if (page <= 0 || size <= 0 || QFile::exists(DatabasePath() + QStringLiteral("-wal"))) return 0;
    QFile f(DatabasePath());
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * size + size / 2)) return 0;
    QByteArray bytes = f.read(8);
    for (char& b : bytes) b = char(~b);
    if (!f.seek(qint64(page - 1) * size + size / 2) || f.write(bytes) != 8) return 0;
    return page;
}

QString TestEnv::dir() const { return m_tmp.path() + u'/'; }

std::vector<std::pair<QString, QString>> TestEnv::takeReports()
{
    auto out = std::move(*m_reports);
    // A moved-from vector has unspecified contents; clear() makes the next count start at 0.
    m_reports->clear();
    return out;
}
