#pragma once
// The shared store: a PostgreSQL database that several front desks use at
// once, reached through libpq. The database helpers (ADOHelper.h) send their
// statements here instead of to the embedded file when the settings choose it,
// so windows and core code write their SQL once.
//
// Statements are written in the embedded engine's dialect; PgSql() turns the
// few differences into PostgreSQL's: "?" placeholders become $1, $2 …, [name]
// and "Name" become lower-case quoted identifiers (PostgreSQL folds unquoted
// names to lower case, so the tables made by the schema have lower-case
// names), ifnull( and instr( become coalesce( and strpos(, like becomes ilike
// (the embedded engine ignores the case of Latin letters there) and the "+" of
// "+Column" goes. String literals pass unchanged.
//
// Settings, section [PostgreSQL] of Config.ini (Store=postgresql in [Main]):
// Host, Port, Database, User, SslMode, SslRootCert (the file of the root
// certificate that vouches for the server), Service (a service of
// pg_service.conf; its entries fill what the keys above leave empty) and
// Schema (where the tables are; default public). No password is kept there:
// libpq reads it from the user's ~/.pgpass (or PGPASSFILE) or the service file,
// and silently skips a .pgpass that others can read, so a failed connection
// names such a file and the fix.
//
// Without SslMode, a server on another computer is reached with verify-full
// (encrypted, and the certificate must name that host): libpq's own default,
// prefer, falls back to plain text without a word. A server on this computer
// (a Unix socket, localhost, 127.0.0.1, ::1) gets disable: nothing leaves the
// machine.
//
// The desks connect as a role that may read and write the working tables but
// not change the schema (core/db/PgServerSetup.h). So a desk never upgrades the
// schema: a server whose schema is older than the program refuses the
// connection with a message that asks for tallyfern-admin upgrade-db.
//
// A desk that freezes or drops off the network in the middle of a save holds
// the numbering row, and every other desk's save waits for it. So that the
// server lets go within seconds, the same section holds (in whole seconds):
// IdleInTransactionTimeout (5: a save sends its statements back to back, so a
// session silent that long inside a transaction is a lost desk), StatementTimeout
// (15: above the 10 s a save waits for a row another desk holds, far above what
// any of the program's statements takes), and for a desk that vanished without
// closing its connection, TCP keepalives on both ends: KeepAliveIdle (5),
// KeepAliveInterval (2), KeepAliveCount (3) and TcpUserTimeout (10).

#include "core/db/PgSql.h"
#include "core/db/Query.h"

#include <QList>
#include <QString>
#include <QVariant>

using SqlParams = QList<QVariant>;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

struct PgTimeouts
{
    int idleInTransaction = 5, statement = 15;
    int keepAliveIdle = 5, keepAliveInterval = 2, keepAliveCount = 3, tcpUserTimeout = 10;
    bool operator==(const PgTimeouts&) const = default;
};

struct PgSettings
{
    QString host, port, database, user, sslMode, sslRootCert, service, schema;
    PgTimeouts timeouts;
};

// True when Config.ini chooses the shared store (re-read when the file changes).
bool UsingPostgres();
PgSettings ReadPgSettings();
// Writes the store choice and the server settings (never a password).
bool WritePgSettings(bool usePostgres, const PgSettings& s);
// "PostgreSQL 服务器 host:port/database" for the status bar.
QString PgDescription(const PgSettings& s);

// libpq keyword/value pairs for the settings (validated: an invalid schema name
// gives an empty list and *error).
QList<std::pair<QByteArray, QByteArray>> PgConnectParams(const PgSettings& s, QString* error);
// A new connection from a libpq connection string or URI (the maintenance
// command), or from the settings; nullptr with the server's message.
PGconn* PgConnect(const QString& conninfo, QString* error);
PGconn* PgConnect(const PgSettings& s, QString* error);
// The settings a libpq connection string names (host, port, dbname, user,
// sslmode, sslrootcert, service); *error when it cannot be read.
PgSettings PgSettingsFromConnInfo(const QByteArray& conninfo, QString* error);
// The sslmode PgConnect(conninfo) adds when the string names none, by the
// desks' rule above; empty when it names one.
QByteArray PgConnInfoSslMode(const QString& conninfo);
void PgClose(PGconn* db);

// The open connection for the current settings (reopened when they change or
// the server dropped it), and a second one for a worker thread.
PGconn* PgConnection(QString* error = nullptr);
PGconn* PgReaderConnection(QString* error = nullptr);
void ClosePgConnections();

// One query, every row fetched. False with the server's message.
bool PgFetch(PGconn* db, Query& q, const QString& sql, const SqlParams& params, QString* error);
// One or more statements separated by ";", parameters consumed in order. The
// changed rows added up, or -1 with the message.
int PgExecScript(PGconn* db, const QString& sql, const SqlParams& params, QString* error);
// The server's words for a failed result (r may be null: the connection's), a
// lock waited for too long in the program's own.
QString PgResultMessage(const PGresult* r, const PGconn* db);
// Sends one statement without waiting for its result (core/db/PgPipeline);
// false with libpq's message.
bool PgSendStatement(PGconn* db, const QString& sql, const SqlParams& params, QString* error);
// True once when a test asked the next COMMIT on this connection to lose its
// answer (PgFaults.h); statements sent together honour it for their commit.
bool PgTakeLostCommitReply(PGconn* db);
// The round trips to the server so far, over every connection: each statement
// run is one, statements sent together are one in all (tests count them).
quint64 PgRoundTrips();
void PgCountRoundTrip();
// A statement without parameters or result (begin, commit …).
bool PgExec(PGconn* db, const char* sql, QString* error);
bool PgInTransaction(PGconn* db);
// The owner of a transaction on the main connection is done with it (commit
// or rollback attempted): a lost connection may be replaced again.
void PgEndTransaction();
// The main connection is missing or broken (the server or the network dropped it).
bool PgConnectionBroken();

// The whole schema in PostgreSQL's dialect, made from the embedded one.
QString PgSchemaSql();
// Makes the schema's tables, seed rows and indexes in an empty database (or
// schema); false with the message, then nothing was made. Inside a caller's
// transaction it becomes part of it.
bool PgCreateSchema(PGconn* db, QString* error);
// Adds the tables added later to a database made before them (the owner's
// work: tallyfern-admin upgrade-db and copy-to-pg).
bool PgUpgradeSchema(PGconn* db, QString* error);
// The version of the schema on the server (0 when it has none).
int PgSchemaVersion(PGconn* db);
// The message for a desk when the server's schema is older than the program's;
// empty when it is not.
QString PgSchemaProblem(PGconn* db, const PgSettings& s);

// True when host names this computer: empty, a Unix socket folder, localhost,
// 127.0.0.1 or ::1 (every entry of a comma list).
bool PgHostIsLocal(const QString& host);
// The password file libpq reads (PGPASSFILE, else ~/.pgpass) when others may
// read it, which libpq then ignores; empty otherwise.
QString PgIgnoredPassFile();
