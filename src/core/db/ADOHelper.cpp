#include "core/db/ADOHelper.h"

#include "core/db/AppContext.h"
#include "core/db/CipherSettings.h"
#include "core/db/DamageWatch.h"
#include "core/db/IniHelper.h"
#include "core/db/PgStore.h"
#include "core/db/SchemaUpgrade.h"
#include "core/db/StatementCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <sqlcipher/sqlite3.h>
#include <thread>

namespace {

ErrorReporter g_reporter;
HeldReports* g_held = nullptr; // the innermost holder, if any

// A connection and the settings it was opened with.
struct OpenConnection
{
    sqlite3* db = nullptr;
    QString path;
    QByteArray key;
    bool plain = false;
    StatementCache statements; // cleared before db closes

    void close()
    {
        statements.clear();
        if (db) sqlite3_close(db);
        db = nullptr;
    }
};

// The one connection.
struct ConnectionState : OpenConnection
{
    // Config.ini as last read for the key: re-read only when the file changes.
    IniFileStamp iniStamp;
    QString iniKey;
} g_conn;

// A second connection to the same file, for reading on a worker thread while
// the first one serves this thread; opened with the same settings.
OpenConnection g_reader;

constexpr int kBusyTimeoutMs = 5000;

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

// The damage just announced on this thread (the box that offers a restore):
// the report of the same failure is not shown beside it.
thread_local bool t_damageAnnounced = false;

const QString kDamagedText = QStringLiteral("数据库文件已损坏");

QString engineMessage(sqlite3* db)
{
    // The engine failures a user can act on get words the user understands.
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("数据库正被另一个程序占用，等待 %1 秒后仍未释放。请关闭占用数据库的程序"
                              "（或另一个已打开的本程序）后再试。")
            .arg(kBusyTimeoutMs / 1000);
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    // A connection of the program's that opened fine: a page that does not read
    // is damage of the file, whatever statement met it.
    if (IsDamageResult(code, db == g_conn.db || db == g_reader.db)) {
        if (NoteDatabaseDamage(engine)) t_damageAnnounced = true;
        return kDamagedText + QStringLiteral("，请从备份恢复（") + engine + u'）';
    }
    return engine;
}

QString cachedKey()
{
    if (g_conn.iniStamp.changed(CONFIG_INI) || g_conn.iniKey.isNull())
        g_conn.iniKey = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), DefaultDBKey(), CONFIG_INI);
    return g_conn.iniKey;
}

// Binds values to one statement, taking them from params starting at *next.
bool bindParams(sqlite3_stmt* st, const SqlParams& params, qsizetype* next, QString* error)
{
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
        if (*next >= params.size()) {
            *error = QStringLiteral("missing value for parameter %1").arg(i);
            return false;
        }
        const QVariant& v = params.at((*next)++);
        int rc;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr: rc = sqlite3_bind_null(st, i); break;
        case QMetaType::Bool: rc = sqlite3_bind_int(st, i, v.toBool() ? 1 : 0); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, i, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(st, i, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (v.isNull()) {
                rc = sqlite3_bind_null(st, i);
                break;
            }
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
    }
    return true;
}

void appendColumn(Query& q, sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: q.appendInteger(sqlite3_column_int64(st, c)); break;
    case SQLITE_FLOAT: q.appendFloat(sqlite3_column_double(st, c)); break;
    case SQLITE_TEXT:
        // The bytes as stored (the file is UTF-8): asking for them as text would
        // have the engine copy each value to add a terminating zero.
        q.appendText(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        break;
    case SQLITE_BLOB:
        q.appendBlob(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        break;
    default: q.appendNull();
    }
}

bool execPlain(sqlite3* db, const char* sql, QString* error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    const int code = sqlite3_errcode(db) & 0xff;
    if (error)
        *error = code == SQLITE_BUSY || code == SQLITE_LOCKED ? engineMessage(db)
                                                              : QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

// Statement texts that manage transactions themselves are not wrapped in one.
bool managesTransactions(const QString& sql)
{
    static const QRegularExpression re(
        QStringLiteral(R"((^|;)\s*(begin|commit|end|rollback|savepoint|release|vacuum)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

bool fileTransactionOpen() { return g_conn.db && !sqlite3_get_autocommit(g_conn.db); }

// Whether the helpers go to the server. A transaction open on the file keeps
// them on it without reading the settings again (each look is a file check).
bool onServer() { return !fileTransactionOpen() && UsingPostgres(); }

// The kept statements of the connection, if it is one of the program's own.
StatementCache* cacheFor(sqlite3* db)
{
    if (db && db == g_conn.db) return &g_conn.statements;
    if (db && db == g_reader.db) return &g_reader.statements;
    return nullptr;
}

// Binds the next values to one statement and runs it to its end; counts the
// rows it changed. The statement is left reset.
bool runStatement(sqlite3* db, sqlite3_stmt* st, const SqlParams& params, qsizetype* next, int* changed,
                  QString* error)
{
    const int before = sqlite3_total_changes(db);
    if (!bindParams(st, params, next, error)) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        *error = engineMessage(db);
        sqlite3_reset(st);
        return false;
    }
    if (!sqlite3_stmt_readonly(st)) *changed += sqlite3_total_changes(db) - before;
    sqlite3_reset(st);
    return true;
}

// Runs every statement of sql in order, consuming params; counts changed rows.
// The statements of a text run before are taken from the connection's cache.
bool runScript(sqlite3* db, const QString& sql, const SqlParams& params, int* changed, int* statements,
               QString* error)
{
    const QByteArray text = sql.toUtf8();
    qsizetype next = 0;
    *changed = 0;
    *statements = 0;
    StatementCache* cache = cacheFor(db);
    StatementCache::Statements kept = cache ? cache->take(text) : StatementCache::Statements{};
    if (!kept.empty()) {
        bool ok = true;
        for (sqlite3_stmt* st : kept) {
            ++*statements;
            if (!(ok = runStatement(db, st, params, &next, changed, error))) break;
        }
        cache->give(text, std::move(kept));
        return ok;
    }
    const bool keep = cache && StatementCache::keeps(text);
    const char* tail = text.constData();
    const char* end = tail + text.size();
    bool ok = true;
    while (ok && tail < end) {
        sqlite3_stmt* st = nullptr;
        const char* rest = nullptr;
        if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &st, &rest) != SQLITE_OK) {
            *error = engineMessage(db);
            ok = false;
            break;
        }
        tail = rest;
        if (!st) continue; // blank or comment only
        ++*statements;
        ok = runStatement(db, st, params, &next, changed, error);
        // Each statement is prepared after the one before it ran, as it may
        // depend on what that one did; kept, they run again in that order.
        if (keep)
            kept.push_back(st);
        else
            sqlite3_finalize(st);
    }
    if (ok && keep)
        cache->give(text, std::move(kept));
    else
        for (sqlite3_stmt* st : kept) sqlite3_finalize(st);
    return ok;
}


} // namespace

// ---- error reports ---------------------------------------------------------

QString ErrorReportText(const QString& method, const QString& message)
{
    return QStringLiteral("【方法】") + method + QStringLiteral("\r\n\r\n【详情】\r\n") + message;
}

void SetErrorReporter(ErrorReporter reporter) { g_reporter = std::move(reporter); }

void ReportError(const QString& method, const QString& message)
{
    if (t_damageAnnounced && message.startsWith(kDamagedText)) {
        t_damageAnnounced = false;
        return;
    }
    if (g_held) {
        g_held->m_reports.append({method, message});
        return;
    }
    if (g_reporter)
        g_reporter(method, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(ErrorReportText(method, message)));
}

HeldReports::HeldReports() : m_outer(g_held) { g_held = this; }

HeldReports::~HeldReports()
{
    g_held = m_outer;
    for (const auto& [method, message] : m_reports) ReportError(method, message);
}

QStringList HeldReports::take()
{
    QStringList out;
    for (const auto& report : std::as_const(m_reports)) out << report.second;
    m_reports.clear();
    return out;
}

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

// ---- operations --------------------------------------------------------------

namespace {
// FetchQuery, stopping after atMost rows when atMost is not negative.
bool fetchRows(sqlite3* db, Query& q, const QString& sql, const SqlParams& params, QString* error, int atMost)
{
    q.close();
    const QByteArray text = sql.toUtf8();
    StatementCache* cache = cacheFor(db);
    StatementCache::Statements kept = cache ? cache->take(text) : StatementCache::Statements{};
    sqlite3_stmt* st = kept.size() == 1 ? kept.front() : nullptr;
    if (!st)
        for (sqlite3_stmt* other : kept) sqlite3_finalize(other); // a script's: not for reading
    const bool reused = st != nullptr;
    const char* rest = nullptr;
    if (!st && sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, &rest) != SQLITE_OK) {
        *error = engineMessage(db);
        return false;
    }
    if (!st) {
        *error = QStringLiteral("no statement to run");
        return false;
    }
    // Only the first statement of a text is read: a text with more is not kept.
    const bool keep = cache && (reused || (QByteArrayView(rest, text.constData() + text.size() - rest).trimmed().isEmpty() &&
                                           StatementCache::keeps(text)));
    const auto done = [&](bool ok) {
        if (keep && ok)
            cache->give(text, {st});
        else
            sqlite3_finalize(st);
        return ok;
    };
    qsizetype next = 0;
    if (!bindParams(st, params, &next, error)) return done(false);
    // The columns are asked for after the first step: a kept statement is
    // prepared again there when another program changed the tables since.
    int rc = sqlite3_step(st);
    const int columns = sqlite3_column_count(st);
    QStringList fields;
    fields.reserve(columns);
    for (int c = 0; c < columns; ++c) fields << QString::fromUtf8(sqlite3_column_name(st, c));
    q.open(std::move(fields));
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        for (int c = 0; c < columns; ++c) appendColumn(q, st, c);
        q.endRow();
        if (q.recordCount() == atMost) return done(true);
    }
    if (rc != SQLITE_DONE) {
        *error = engineMessage(db);
        q.close();
        return done(false);
    }
    return done(true);
}

// GetQuery stopping after atMost rows on the file (all rows when negative).
bool getRows(Query& q, const QString& sql, const SqlParams& params, int atMost)
{
    q.close();
    QString error;
    bool ok;
    if (onServer()) {
        PGconn* pg = PgConnection(&error);
        ok = pg && PgFetch(pg, q, sql, params, &error);
    } else {
        sqlite3* db = Connection(&error);
        ok = db && fetchRows(db, q, sql, params, &error, atMost);
    }
    if (!ok) ReportError(QStringLiteral("GetQuery"), error);
    return ok;
}
} // namespace

bool FetchQuery(sqlite3* db, Query& q, const QString& sql, const SqlParams& params, QString* error)
{
    return fetchRows(db, q, sql, params, error, -1);
}

bool GetQuery(Query& q, const QString& sql, const SqlParams& params) { return getRows(q, sql, params, -1); }

bool GetFirstRows(Query& q, const QString& sql, const SqlParams& params, int atMost)
{
    return getRows(q, sql, params, atMost);
}

namespace {
int pgExecRows(const QString& sql, const SqlParams& params)
{
    QString error;
    PGconn* db = PgConnection(&error);
    if (!db) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return -1;
    }
    QString body = sql.trimmed();
    while (body.endsWith(u';')) body = body.chopped(1).trimmed();
    const bool wrap = !PgInTransaction(db) && !managesTransactions(sql) && body.contains(u';');
    if (wrap && !PgExec(db, "begin;", &error)) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return -1;
    }
    int changed = PgExecScript(db, sql, params, &error);
    if (wrap) {
        if (changed >= 0 && !PgExec(db, "commit;", &error)) changed = -1;
        if (changed < 0 && PgInTransaction(db)) PgExec(db, "rollback;", nullptr);
        PgEndTransaction();
    }
    if (changed < 0) ReportError(QStringLiteral("ExecSQL"), error);
    return changed;
}
} // namespace

int ExecSQLRows(const QString& sql, const SqlParams& params)
{
    if (onServer()) return pgExecRows(sql, params);
    QString error;
    sqlite3* db = Connection(&error);
    if (!db) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return -1;
    }
    // Several statements form one unit: all of them or none.
    QString body = sql.trimmed();
    while (body.endsWith(u';')) body = body.chopped(1).trimmed();
    const bool wrap = sqlite3_get_autocommit(db) && !managesTransactions(sql) && body.contains(u';');
    if (wrap && !execPlain(db, "begin immediate;", &error)) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return -1;
    }
    int changed = 0, statements = 0;
    bool ok = runScript(db, sql, params, &changed, &statements, &error);
    if (wrap) {
        if (ok && !execPlain(db, "commit;", &error)) ok = false;
        if (!ok && !sqlite3_get_autocommit(db)) execPlain(db, "rollback;", nullptr);
    }
    if (!ok) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return -1;
    }
    return changed;
}

bool ExecSQL(const QString& sql, const SqlParams& params) { return ExecSQLRows(sql, params) > 0; }

bool ExecSQL(const QString& sql, const QString& paramName, const QByteArray* data)
{
    const QString name = paramName.trimmed();
    if (name.isEmpty() || !data) return false;
    if (onServer()) {
        const QString marker = name.startsWith(u':') ? name : u':' + name;
        static const QRegularExpression word(QStringLiteral("\\w"));
        const qsizetype at = sql.indexOf(marker);
        if (at < 0 || (at + marker.size() < sql.size() && word.match(sql.at(at + marker.size())).hasMatch())) {
            ReportError(QStringLiteral("ExecSQL"), QStringLiteral("parameter %1 not found").arg(name));
            return false;
        }
        QString statement = sql;
        statement.replace(at, marker.size(), QStringLiteral("?"));
        return pgExecRows(statement, {*data}) > 0;
    }
    QString error;
    sqlite3* db = Connection(&error);
    if (!db) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return false;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK || !st) {
        ReportError(QStringLiteral("ExecSQL"), engineMessage(db));
        sqlite3_finalize(st);
        return false;
    }
    const QByteArray pname = (name.startsWith(u':') ? name : u':' + name).toUtf8();
    const int index = sqlite3_bind_parameter_index(st, pname.constData());
    if (index == 0) {
        sqlite3_finalize(st);
        ReportError(QStringLiteral("ExecSQL"), QStringLiteral("parameter %1 not found").arg(name));
        return false;
    }
    sqlite3_bind_blob(st, index, data->constData(), static_cast<int>(data->size()), SQLITE_TRANSIENT);
    const int before = sqlite3_total_changes(db);
    const int rc = sqlite3_step(st);
    const int changed = sqlite3_total_changes(db) - before;
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        error = engineMessage(db);
        sqlite3_finalize(st);
        ReportError(QStringLiteral("ExecSQL"), error);
        return false;
    }
    sqlite3_finalize(st);
    return changed > 0;
}

QString QuotedSqlText(const QString& text) { return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }

bool Exists(const QString& sql, const SqlParams& params)
{
    Query q; // the first row answers; the rest are not read
    return getRows(q, sql, params, 1) && q.recordCount() > 0;
}

bool Exists(const QString& table, const QString& field, const QString& value)
{
    // Table and field come from code; refuse anything else rather than paste it.
    const auto ident = [](const QString& name) {
        if (name.isEmpty() || name.front().isDigit()) return false;
        for (const QChar c : name)
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'))) return false;
        return true;
    };
    if (!ident(table) || !ident(field)) {
        ReportError(QStringLiteral("Exists"), QStringLiteral("invalid name: %1.%2").arg(table, field));
        return false;
    }
    return Exists(QStringLiteral("select [%1]\r\nfrom [%2]\r\nwhere [%1] = ?").arg(field, table), {value});
}

QStringList GetValueList(const QString& sql, const SqlParams& params)
{
    QStringList list;
    Query q;
    if (!GetQuery(q, sql, params)) return list;
    for (int r = 0; r < q.recordCount(); ++r) list << q.asString(r, 0);
    return list;
}

// ---- transactions ------------------------------------------------------------

namespace {
// A transaction these helpers began (a Transaction or BeginTransaction) is open.
// One open without it was left by a typed script: joining it would "commit"
// nothing and lose the work when it is rolled back.
bool g_helperTx = false;

const QString kForeignTransaction =
    QStringLiteral("数据库中有一个不是由本程序开始的事务尚未结束（例如开发者工具中执行了 begin），"
                   "这次操作没有保存。请重新启动程序后再试。");
} // namespace

bool ForeignTransactionOpen()
{
    return InTransaction() && !g_helperTx;
}

bool InTransaction()
{
    if (onServer()) {
        PGconn* pg = PgConnection();
        return pg && PgInTransaction(pg);
    }
    return fileTransactionOpen();
}

bool BeginTransaction(const QString& method)
{
    QString error;
    bool ok;
    if (onServer()) {
        PGconn* pg = PgConnection(&error);
        ok = pg && PgExec(pg, "begin;", &error);
    } else {
        sqlite3* db = Connection(&error);
        ok = db && execPlain(db, "begin immediate;", &error);
    }
    if (!ok) ReportError(method, error);
    g_helperTx = ok;
    return ok;
}

bool CommitTransaction(const QString& method)
{
    QString error;
    bool ok;
    if (onServer()) {
        PGconn* pg = PgConnection(&error);
        ok = pg && PgExec(pg, "commit;", &error);
        PgEndTransaction();
    } else {
        ok = g_conn.db && execPlain(g_conn.db, "commit;", &error);
    }
    if (!ok) ReportError(method, error);
    g_helperTx = g_helperTx && InTransaction();
    return ok;
}

void RollbackTransaction()
{
    g_helperTx = false;
    if (onServer()) {
        if (PGconn* pg = PgConnection(); pg && PgInTransaction(pg)) PgExec(pg, "rollback;", nullptr);
        PgEndTransaction();
        return;
    }
    if (!InTransaction()) return;
        execPlain(g_conn.db, "rollback;", nullptr);
}

Transaction::Transaction(const QString& method) : m_method(method)
{
    QString error;
    if (onServer()) {
        PGconn* pg = PgConnection(&error);
        if (!pg) {
            ReportError(m_method, error);
            return;
        }
        if (PgInTransaction(pg)) {
            // Only a transaction of these helpers encloses this one.
            m_ok = g_helperTx;
            if (!m_ok) ReportError(m_method, kForeignTransaction);
            return;
        }
        m_ok = true;
        if (!PgExec(pg, "begin;", &error)) {
            ReportError(m_method, error);
            m_ok = false;
            return;
        }
        m_owner = true;
        m_pg = true;
        g_helperTx = true;
        return;
    }
    sqlite3* db = Connection(&error);
    if (!db) {
        ReportError(m_method, error);
        return;
    }
    if (!sqlite3_get_autocommit(db)) {
        // Only a transaction of these helpers encloses this one.
        m_ok = g_helperTx;
        if (!m_ok) ReportError(m_method, kForeignTransaction);
        return;
    }
    m_ok = true;
    if (!execPlain(db, "begin immediate;", &error)) {
        ReportError(m_method, error);
        m_ok = false;
        return;
    }
    m_owner = true;
    g_helperTx = true;
}

bool Transaction::commit()
{
    if (!m_ok || m_done) return false;
    m_done = true;
    if (!m_owner) return true;
    g_helperTx = false;
    QString error;
    if (m_pg) {
        PGconn* pg = PgConnection(&error);
        const bool ok = pg && PgExec(pg, "commit;", &error);
        if (!ok) {
            ReportError(m_method, error);
            if (pg && PgInTransaction(pg)) PgExec(pg, "rollback;", nullptr);
        }
        PgEndTransaction();
        return ok;
    }
    if (g_conn.db && execPlain(g_conn.db, "commit;", &error)) return true;
    ReportError(m_method, error);
    if (g_conn.db && !sqlite3_get_autocommit(g_conn.db)) execPlain(g_conn.db, "rollback;", nullptr);
    return false;
}

Transaction::~Transaction()
{
    if (m_owner && !m_done) g_helperTx = false;
    if (m_pg) {
        if (m_owner && !m_done) {
            PGconn* pg = PgConnection();
            if (pg && PgInTransaction(pg)) PgExec(pg, "rollback;", nullptr);
            PgEndTransaction();
        }
        return;
    }
    if (m_owner && !m_done && g_conn.db && !sqlite3_get_autocommit(g_conn.db))
        execPlain(g_conn.db, "rollback;", nullptr);
}
