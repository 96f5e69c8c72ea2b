#pragma once
// Each test works on its own copy of a freshly prepared Data/ folder.

#include "core/db/PgStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>
#include <utility>
#include <vector>

class TestEnv
{
public:
    // Lays out <tmp>/Data (Config.ini, Data.dll, Template/, Grid/), points the
    // program folder at <tmp>, resets the process-wide state and the connection,
    // and starts capturing error reports.
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString dir() const;                            // program folder, trailing '/'
    QString dataDir() const { return dir() + QStringLiteral("Data/"); }
    QString configPath() const { return dataDir() + QStringLiteral("Config.ini"); }
    QString dbPath() const { return dataDir() + QStringLiteral("Data.dll"); }

    // True when the tests run on the shared store: TALLYFERN_TEST_PG holds a
    // libpq connection string (of a role that may make schemas and roles), and
    // each TestEnv works in a schema of its own there, made and dropped by that
    // role as the administrator's tool makes one (PgInitServer). The program
    // connects as the desks' role (tallyfern_desk, made when missing), as a
    // front desk does.
    static bool sharedStore();
    static QString deskRole();
    // The owner's settings for this test's schema (shared store only).
    static PgSettings ownerSettings();
    // Statements of a fixture that only the owner may run (schema changes,
    // triggers, the secrets): on the file through the helpers, on the shared
    // store as the owner in this test's schema. The changed rows, or -1 (a
    // failure of the test).
    static int asOwner(const QString& sql, const QList<QVariant>& params = {});

    // Statements that make every `event` ("insert", "update", "delete") on table
    // fail with message when condition (over new.X or old.X) holds, on either
    // store. action is how the embedded engine fails ("abort": the statement,
    // "rollback": the whole transaction); the shared store always loses the
    // transaction.
    static QString failingTrigger(const QString& name, const QString& table, const QString& event,
                                  const QString& condition, const QString& message = QStringLiteral("injected fault"),
                                  const QString& action = QStringLiteral("abort"));

    // Damages the database file as a failing disk does: the connection is
    // closed (its log checkpointed into the file), then 8 bytes in the middle of
    // the table's root page are flipped, so every read of the table meets it.
    // The page damaged, or 0 when the file could not be changed.
    static int damageTablePage(const QString& table);

    // Error reports captured since the last take: (method, message).
    std::vector<std::pair<QString, QString>> takeReports();
    int reportCount() const { return static_cast<int>(m_reports->size()); }

private:
    QTemporaryDir m_tmp;
    QString m_pgSchema;
    std::vector<std::pair<QString, QString>>* m_reports;
};
