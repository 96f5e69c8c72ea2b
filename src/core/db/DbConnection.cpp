// The connections of the database helpers: the file's, opened with its key and
// reopened when the settings change, its reader for a worker thread, and the
// server's (PgStore).

#include "core/db/DbConnection.h"
#include "core/db/ErrorReports.h"

#include "core/base/AppContext.h"
#include "core/db/CipherSettings.h"
#include "core/db/ConnectionState.h"
#include "core/db/PgStore.h"
#include "core/db/SchemaUpgrade.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <sqlcipher/sqlite3.h>
#include <thread>

namespace dbstate {
ConnectionState g_conn;
OpenConnection g_reader;

void OpenConnection::close()
{
    statements.clear();
    if (db) sqlite3_close(db);
    db = nullptr;
}
} // namespace dbstate

using namespace dbstate;

namespace {

// Waits for a lock another desk holds by looking again every millisecond or
// two until the timeout, instead of the engine's own back-off that sleeps up to
// 100 ms at a time: with several desks storing back to back, a desk that sleeps
// long keeps finding the lock taken and can wait out the whole timeout.
int waitForLock(void*, int count)
{
    thread_local std::chrono::steady_clock::time_point since;
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) since = now;
    if (now - since >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + 500 * (count % 3)));
    return 1;
}

// The engine counts every allocation under one process-wide lock unless told
// not to: two connections reading at once (the statistics' receipts and lines)
// would take turns at it. Set before the engine's first use.
const bool g_allocationsUncounted = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();

QString cachedKey()
{
    if (g_conn.iniStamp.changed(CONFIG_INI) || g_conn.iniKey.isNull())
        g_conn.iniKey = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), DefaultDBKey(), CONFIG_INI);
    return g_conn.iniKey;
}

} // namespace

// ---- connection ------------------------------------------------------------

QString DefaultDBKey() { return QStringLiteral("k7Rw-pQ2m-Zx9"); }
QString DatabasePath() { return DataPath(QStringLiteral("Data.dll")); }
QString DatabaseKey() { return cachedKey(); }
QByteArray KeyInForce() { return AppState::DBPwdEmpty ? QByteArray() : DatabaseKey().toUtf8(); }

QString GetConnectionString()
{
    if (UsingPostgres()) return PgDescription(ReadPgSettings());
    QString s = QStringLiteral("Provider Name=SQLite;Direct=True;Database=") + DatabasePath() +
                QStringLiteral(";Login Prompt=False;Encryption Algorithm=Blowfish");
    if (!AppState::DBPwdEmpty) s += QStringLiteral(";Encryption Key=") + DatabaseKey();
    return s;
}

namespace {
sqlite3* openWith(const QString& path, const QByteArray& key, bool create, const CipherSettings& cipher);
} // namespace

sqlite3* OpenDatabaseFile(const QString& path, const QByteArray& key, bool create, const CipherSettings* cipher)
{
    // The engine would make a new database in an empty or cut-off file; only a
    // deliberate create may do that.
    if (!create && QFileInfo::exists(path) && QFileInfo(path).size() < 512)
        throw DatabaseError("文件太小，不是数据库文件");
    const QList<CipherSettings> tries = cipher ? QList<CipherSettings>{*cipher}
                                        : create || key.isEmpty() ? QList<CipherSettings>{RecordedCipher()}
                                                                  : CipherCandidates();
    for (qsizetype i = 0;; ++i) {
        try {
            return openWith(path, key, create, tries.at(i));
        } catch (const DatabaseError& e) {
            // Made under other settings, or not with this key: the next settings decide.
            if ((e.code & 0xff) != SQLITE_NOTADB || i + 1 == tries.size()) throw;
        }
    }
}

namespace {
sqlite3* openWith(const QString& path, const QByteArray& key, bool create, const CipherSettings& cipher)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString msg = db ? engineMessage(db) : QStringLiteral("out of memory");
        const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
        sqlite3_close(db);
        throw DatabaseError(msg.toStdString(), code);
    }
    QString error;
    bool ok = ApplyCipher(db, key, cipher, &error);
    // Reading the catalogue proves the key; WAL with full sync keeps a stored
    // receipt through a power cut; the busy timeout rides out a second instance.
    // The busy timeout comes first: a file another program holds is waited for, not refused.
    ok = ok && sqlite3_busy_handler(db, waitForLock, nullptr) == SQLITE_OK;
    ok = ok && execPlain(db, "select count(*) from sqlite_master;", &error);
    ok = ok && execPlain(db, "pragma journal_mode=WAL; pragma synchronous=FULL;", &error);
    // Every page read from an encrypted file is decrypted again once it leaves
    // the cache, and sorts that spill go to encrypted temporary files: a larger
    // cache and in-memory sorting keep the statistics over a year of receipts fast.
    ok = ok && execPlain(db, "pragma cache_size=-262144; pragma temp_store=MEMORY;", &error);
    if (!ok) {
        if (error.isEmpty()) error = engineMessage(db);
        const int code = sqlite3_extended_errcode(db);
        sqlite3_close(db);
        throw DatabaseError(error.toStdString(), code);
    }
    return db;
}
} // namespace

namespace {
// The background read of ReadAheadOnReader; the reader connection is its
// alone until it is joined. A program ending meanwhile stops it.
struct ReadAhead
{
    std::thread thread;
    ~ReadAhead()
    {
        if (!thread.joinable()) return;
        if (g_reader.db) sqlite3_interrupt(g_reader.db);
        thread.join();
    }
} g_readAhead;

void finishReadAhead(bool stop)
{
    if (!g_readAhead.thread.joinable()) return;
    if (stop && g_reader.db) sqlite3_interrupt(g_reader.db);
    g_readAhead.thread.join();
}
} // namespace

void CloseConnection()
{
    finishReadAhead(true);
    ClosePgConnections();
    g_conn.close();
    g_reader.close();
}

namespace {
// The connection for the current settings, reopened when they changed.
sqlite3* connectionFor(OpenConnection& c, QString* error, int* code = nullptr)
{
    const QString path = DatabasePath();
    const bool plain = AppState::DBPwdEmpty;
    const QByteArray key = KeyInForce();
    if (c.db && c.path == path && c.plain == plain && c.key == key) return c.db;
    c.close();
    try {
        c.db = OpenDatabaseFile(path, key);
    } catch (const DatabaseError& e) {
        if (error) *error = QString::fromUtf8(e.what());
        if (code) *code = e.code;
        return nullptr;
    }
    c.path = path;
    c.plain = plain;
    c.key = key;
    // A database made before the newest tables gets them now; one that cannot
    // be written to still serves everything else, and says why once.
    QString upgradeError;
    if (!UpgradeSchema(c.db, &upgradeError)) ReportError(QStringLiteral("UpgradeSchema"), upgradeError);
    return c.db;
}
} // namespace

sqlite3* ReaderConnection(QString* error)
{
    finishReadAhead(false);
    return connectionFor(g_reader, error);
}

void ReadAheadOnReader(const QStringList& statements)
{
    if (UsingPostgres()) return;
    // The page cache holds 256 MB: reading more would only push out what was read first.
    if (QFileInfo(DatabasePath()).size() > 200ll * 1024 * 1024) return;
    sqlite3* db = ReaderConnection();
    if (!db) return;
    g_readAhead.thread = std::thread([db, script = statements.join(u';').toUtf8()] {
        // Only memory is at stake: a failure leaves the pages to be read when asked for.
        sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr);
    });
}

sqlite3* Connection(QString* error, int* code)
{
    // Within a transaction the file cannot change: the settings are not looked at again.
    if (fileTransactionOpen()) return g_conn.db;
    return connectionFor(g_conn, error, code);
}

bool ConnectionLost() { return UsingPostgres() && PgConnectionBroken(); }

bool TestConnection() { return UsingPostgres() ? PgConnection(nullptr) != nullptr : Connection() != nullptr; }
