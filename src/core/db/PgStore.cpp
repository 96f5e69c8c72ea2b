#include "core/db/PgStore.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/db/PgFaults.h"
#include "core/db/PgSql.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <atomic>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kSection = QStringLiteral("PostgreSQL");

// Type numbers of the server's built-in types (pg_type.oid), stable across versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

// The store setting as last read: re-read only when Config.ini changes.
struct StoreCache
{
    IniFileStamp stamp;
    bool postgres = false;
    PgSettings settings;
} g_cache;

void refreshCache()
{
    if (!g_cache.stamp.changed(CONFIG_INI)) return;
    g_cache.postgres =
        ReadIniString(kMain, QStringLiteral("Store"), QString(), CONFIG_INI).trimmed().toLower() == u"postgresql";
    PgSettings& s = g_cache.settings;
    const auto read = [](const char* key) {
        return ReadIniString(kSection, QString::fromLatin1(key), QString(), CONFIG_INI).trimmed();
    };
    s.host = read("Host");
    s.port = read("Port");
    s.database = read("Database");
    s.user = read("User");
    s.sslMode = read("SslMode");
    s.sslRootCert = read("SslRootCert");
    s.service = read("Service");
    s.schema = read("Schema");
    // Whole seconds; a missing or unreadable value keeps its default.
    const auto seconds = [](const char* key, int fallback) {
        bool ok = false;
        const int v = ReadIniString(kSection, QString::fromLatin1(key), QString(), CONFIG_INI).trimmed().toInt(&ok);
        return ok && v >= 0 && v <= 86400 ? v : fallback;
    };
    const PgTimeouts d;
    PgTimeouts& t = s.timeouts;
    t.idleInTransaction = seconds("IdleInTransactionTimeout", d.idleInTransaction);
    t.statement = seconds("StatementTimeout", d.statement);
    t.keepAliveIdle = seconds("KeepAliveIdle", d.keepAliveIdle);
    t.keepAliveInterval = seconds("KeepAliveInterval", d.keepAliveInterval);
    t.keepAliveCount = seconds("KeepAliveCount", d.keepAliveCount);
    t.tcpUserTimeout = seconds("TcpUserTimeout", d.tcpUserTimeout);
}

bool sameSettings(const PgSettings& a, const PgSettings& b)
{
    return a.host == b.host && a.port == b.port && a.database == b.database && a.user == b.user &&
           a.sslMode == b.sslMode && a.sslRootCert == b.sslRootCert && a.service == b.service &&
           a.schema == b.schema && a.timeouts == b.timeouts;
}

struct PgOpen
{
    PGconn* db = nullptr;
    PgSettings settings;
};
PgOpen g_main, g_reader;
// A transaction is open on the main connection (begun, not yet ended by its
// owner). A connection lost meanwhile is not replaced until the owner ends it:
// a fresh one would run the rest of the work outside the transaction.
bool g_mainTx = false;
// Set by a test: the next COMMIT on the main connection loses its answer.
bool g_loseCommitReply = false;

QString serverMessage(const PGconn* db)
{
    return QString::fromUtf8(PQerrorMessage(db)).trimmed();
}


// With expand, a "dbname" value that is a connection string or URI is read as one.
PGconn* connectWith(const QList<std::pair<QByteArray, QByteArray>>& params, QString* error, bool expand = false)
{
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* db = PQconnectdbParams(keys.data(), values.data(), expand ? 1 : 0);
    if (!db || PQstatus(db) != CONNECTION_OK) {
        if (error) {
            *error = QStringLiteral("无法连接 PostgreSQL 服务器：") +
                     (db ? serverMessage(db) : QStringLiteral("out of memory"));
            // libpq skips such a file without a word and then says only that no
            // password was supplied.
            if (const QString file = PgIgnoredPassFile(); !file.isEmpty())
                *error = QStringLiteral("密码文件 %1 其他用户也可以读取，PostgreSQL 客户端因此不使用它（也就没有提供密码）。"
                                        "请运行 chmod 600 %1 后再试。\r\r")
                             .arg(file) +
                         *error;
        }
        PQfinish(db);
        return nullptr;
    }
    // Every text in and out is UTF-8; dates stay text as written.
    PGresult* r = PQexec(db, "set client_encoding = 'UTF8'; set lock_timeout = '10s'; set client_min_messages = warning;");
    PQclear(r);
    return db;
}

PGconn* openFor(PgOpen& c, QString* error)
{
    refreshCache();
    const PgSettings& s = g_cache.settings;
    if (c.db && sameSettings(c.settings, s) && PQstatus(c.db) == CONNECTION_OK) return c.db;
    if (&c == &g_main && g_mainTx) {
        if (error)
            *error = QStringLiteral("与数据库服务器的连接在操作途中断开，这次操作没有保存，请重试。");
        return nullptr;
    }
    // Changed settings, or a connection the server dropped outside a transaction:
    // a new one.
    if (c.db) PQfinish(c.db);
    c.db = PgConnect(s, error);
    c.settings = s;
    // The desk's role cannot change the schema: an older one is the
    // administrator's to upgrade, and working on it would fail statement by statement.
    if (c.db) {
        if (const QString problem = PgSchemaProblem(c.db, s); !problem.isEmpty()) {
            PQfinish(c.db);
            c.db = nullptr;
            if (error) *error = problem;
        }
    }
    return c.db;
}

// The sslmode when the settings name none. Where the host or the mode comes
// from a service or the environment, libpq is asked what it would use: it
// works that out as a connection starts, which is dropped before the first
// message of the protocol goes out.
QByteArray defaultSslMode(const PgSettings& s, const QList<std::pair<QByteArray, QByteArray>>& given)
{
    QString host = s.host;
    if (host.isEmpty() || !s.service.isEmpty()) {
        std::vector<const char*> keys, values;
        for (const auto& [k, v] : given) {
            keys.push_back(k.constData());
            values.push_back(v.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* probe = PQconnectStartParams(keys.data(), values.data(), 0);
        QByteArray mode;
        if (PQconninfoOption* options = probe ? PQconninfo(probe) : nullptr) {
            for (PQconninfoOption* o = options; o->keyword; ++o) {
                if (!o->val) continue;
                if (qstrcmp(o->keyword, "host") == 0 && host.isEmpty()) host = QString::fromUtf8(o->val);
                if (qstrcmp(o->keyword, "sslmode") == 0) mode = o->val;
            }
            PQconninfoFree(options);
        }
        PQfinish(probe);
        // A mode the service or PGSSLMODE chose stands, unless it is one that
        // may fall back to plain text.
        if (!mode.isEmpty() && mode != "prefer" && mode != "allow") return mode;
    }
    return PgHostIsLocal(host) ? QByteArrayLiteral("disable") : QByteArrayLiteral("verify-full");
}

// Text of one parameter for the server, and its type (0: the server infers it).
struct PgParam
{
    QByteArray value;
    bool null = false;
    bool binary = false;
};

PgParam toParam(const QVariant& v)
{
    PgParam p;
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: p.null = true; break;
    case QMetaType::Bool: p.value = v.toBool() ? "1" : "0"; break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: p.value = QByteArray::number(v.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: p.value = QByteArray::number(v.toDouble(), 'g', 17); break;
    case QMetaType::QByteArray:
        p.value = v.toByteArray();
        p.binary = true;
        break;
    default:
        if (v.isNull())
            p.null = true;
        else
            p.value = v.toString().toUtf8();
    }
    return p;
}

void appendValue(Query& q, const PGresult* r, int row, int c)
{
    if (PQgetisnull(r, row, c)) {
        q.appendNull();
        return;
    }
    const char* v = PQgetvalue(r, row, c);
    const int len = PQgetlength(r, row, c);
    switch (PQftype(r, c)) {
    case kBool: q.appendInteger(v[0] == 't' ? 1 : 0); break;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: q.appendInteger(std::strtoll(v, nullptr, 10)); break;
    case kFloat4:
    case kFloat8: q.appendFloat(QByteArray::fromRawData(v, len).toDouble()); break;
    case kNumeric: {
        // Sums of whole numbers come back as numeric: whole ones stay whole.
        if (!std::strchr(v, '.') && len < 19)
            q.appendInteger(std::strtoll(v, nullptr, 10));
        else
            q.appendFloat(QByteArray::fromRawData(v, len).toDouble());
        break;
    }
    case kBytea: {
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        q.appendBlob(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
        PQfreemem(bytes);
        break;
    }
    default: q.appendText(v, len);
    }
}

// A statement's values as libpq takes them (pointers into `values`: not to be copied).
struct PgValues
{
    std::vector<PgParam> values;
    std::vector<const char*> pointers;
    std::vector<int> lengths, formats;
    std::vector<Oid> types;
};

void valuesOf(const SqlParams& params, qsizetype from, int count, PgValues* v)
{
    v->values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v->values.push_back(toParam(params.value(from + i)));
    const size_t n = v->values.size();
    v->pointers.resize(n);
    v->lengths.resize(n);
    v->formats.resize(n);
    v->types.resize(n);
    for (size_t i = 0; i < n; ++i) {
        v->pointers[i] = v->values[i].null ? nullptr : v->values[i].value.constData();
        v->lengths[i] = static_cast<int>(v->values[i].value.size());
        v->formats[i] = v->values[i].binary ? 1 : 0;
        v->types[i] = v->values[i].binary ? kBytea : 0;
    }
}

std::atomic<quint64> g_roundTrips{0};

// Runs one translated statement with its parameters.
PGresult* run(PGconn* db, const QString& pgSql, const SqlParams& params, qsizetype from, int count)
{
    ++g_roundTrips;
    PgValues v;
    valuesOf(params, from, count, &v);
    const QByteArray text = pgSql.toUtf8();
    return PQexecParams(db, text.constData(), count, v.types.data(), v.pointers.data(), v.lengths.data(),
                        v.formats.data(), 0);
}

} // namespace

QString PgResultMessage(const PGresult* r, const PGconn* db)
{
    const char* m = r ? PQresultErrorMessage(r) : nullptr;
    const QString text = QString::fromUtf8(m && *m ? m : PQerrorMessage(db)).trimmed();
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // Waiting for a row another desk holds longer than the server allows.
    if (state && (qstrcmp(state, "55P03") == 0 || qstrcmp(state, "57014") == 0))
        return QStringLiteral("数据库中的这些数据正被另一台电脑使用，请稍后再试。") + QStringLiteral("\r\n") + text;
    return text;
}

// ---- settings ------------------------------------------------------------------

bool UsingPostgres()
{
    refreshCache();
    return g_cache.postgres;
}

PgSettings ReadPgSettings()
{
    refreshCache();
    return g_cache.settings;
}

bool WritePgSettings(bool usePostgres, const PgSettings& s)
{
    bool ok = WriteIniString(kMain, QStringLiteral("Store"),
                             usePostgres ? QStringLiteral("postgresql") : QStringLiteral("embedded"), CONFIG_INI);
    const std::pair<const char*, const QString*> keys[] = {{"Host", &s.host},       {"Port", &s.port},
                                                           {"Database", &s.database}, {"User", &s.user},
                                                           {"SslMode", &s.sslMode}, {"SslRootCert", &s.sslRootCert},
                                                           {"Service", &s.service}, {"Schema", &s.schema}};
    for (const auto& [key, value] : keys)
        ok = WriteIniString(kSection, QString::fromLatin1(key), value->trimmed(), CONFIG_INI) && ok;
    return ok;
}

QString PgDescription(const PgSettings& s)
{
    QString where = s.host.isEmpty() ? QStringLiteral("本机") : s.host;
    if (!s.port.isEmpty()) where += u':' + s.port;
    if (!s.database.isEmpty()) where += u'/' + s.database;
    if (!s.service.isEmpty() && s.host.isEmpty() && s.database.isEmpty()) where = QStringLiteral("服务 ") + s.service;
    return QStringLiteral("PostgreSQL ") + where;
}

QList<std::pair<QByteArray, QByteArray>> PgConnectParams(const PgSettings& s, QString* error)
{
    QList<std::pair<QByteArray, QByteArray>> out;
    const std::pair<const char*, const QString*> keys[] = {{"service", &s.service}, {"host", &s.host},
                                                           {"port", &s.port},       {"dbname", &s.database},
                                                           {"user", &s.user},       {"sslmode", &s.sslMode},
                                                           {"sslrootcert", &s.sslRootCert}};
    for (const auto& [key, value] : keys)
        if (!value->isEmpty()) out.push_back({QByteArray(key), value->toUtf8()});
    if (s.sslMode.isEmpty()) out.push_back({"sslmode", defaultSslMode(s, out)});
    const PgTimeouts& t = s.timeouts;
    // This end notices a server that vanished; the session settings below make
    // the server notice a desk that did, and let go of a desk that froze.
    out.push_back({"keepalives", "1"});
    out.push_back({"keepalives_idle", QByteArray::number(t.keepAliveIdle)});
    out.push_back({"keepalives_interval", QByteArray::number(t.keepAliveInterval)});
    out.push_back({"keepalives_count", QByteArray::number(t.keepAliveCount)});
    out.push_back({"tcp_user_timeout", QByteArray::number(t.tcpUserTimeout * 1000)});
    QByteArray options = QByteArrayLiteral("-c idle_in_transaction_session_timeout=") +
                         QByteArray::number(t.idleInTransaction * 1000) + " -c statement_timeout=" +
                         QByteArray::number(t.statement * 1000) + " -c tcp_keepalives_idle=" +
                         QByteArray::number(t.keepAliveIdle) + " -c tcp_keepalives_interval=" +
                         QByteArray::number(t.keepAliveInterval) + " -c tcp_keepalives_count=" +
                         QByteArray::number(t.keepAliveCount) + " -c tcp_user_timeout=" +
                         QByteArray::number(t.tcpUserTimeout * 1000);
    if (!s.schema.isEmpty()) {
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
        if (!ident.match(s.schema).hasMatch()) {
            if (error) *error = QStringLiteral("PostgreSQL 设置中的 Schema 不是有效的名称：%1").arg(s.schema);
            return {};
        }
        options += " -c search_path=" + s.schema.toLower().toUtf8();
    }
    out.push_back({"options", options});
    out.push_back({"application_name", "tallyfern"});
    out.push_back({"connect_timeout", "10"});
    return out;
}

PgSettings PgSettingsFromConnInfo(const QByteArray& conninfo, QString* error)
{
    PgSettings s;
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &message);
    if (!options) {
        if (error) *error = QString::fromUtf8(message ? message : "unreadable connection string").trimmed();
        PQfreemem(message);
        return s;
    }
    const std::pair<const char*, QString*> keys[] = {{"host", &s.host},       {"port", &s.port},
                                                     {"dbname", &s.database}, {"user", &s.user},
                                                     {"sslmode", &s.sslMode}, {"sslrootcert", &s.sslRootCert},
                                                     {"service", &s.service}};
    for (PQconninfoOption* o = options; o->keyword; ++o)
        for (const auto& [key, value] : keys)
            if (o->val && qstrcmp(o->keyword, key) == 0) *value = QString::fromUtf8(o->val);
    PQconninfoFree(options);
    return s;
}

PGconn* PgConnect(const PgSettings& s, QString* error)
{
    QString problem;
    const auto params = PgConnectParams(s, &problem);
    if (params.isEmpty()) {
        if (error) *error = problem;
        return nullptr;
    }
    return connectWith(params, error);
}

QByteArray PgConnInfoSslMode(const QString& conninfo)
{
    const PgSettings named = PgSettingsFromConnInfo(conninfo.toUtf8(), nullptr);
    if (!named.sslMode.isEmpty()) return {};
    QList<std::pair<QByteArray, QByteArray>> given;
    if (!named.service.isEmpty()) given.push_back({"service", named.service.toUtf8()});
    if (!named.host.isEmpty()) given.push_back({"host", named.host.toUtf8()});
    given.push_back({"connect_timeout", "10"});
    return defaultSslMode(named, given);
}

PGconn* PgConnect(const QString& conninfo, QString* error)
{
    QList<std::pair<QByteArray, QByteArray>> params{{"application_name", "tallyfern-admin"},
                                                    {"dbname", conninfo.toUtf8()}};
    // The same default as the desks': never a mode that falls back to plain text.
    if (const QByteArray mode = PgConnInfoSslMode(conninfo); !mode.isEmpty())
        params.push_back({"sslmode", mode});
    return connectWith(params, error, true);
}

void PgClose(PGconn* db) { PQfinish(db); }

PGconn* PgConnection(QString* error) { return openFor(g_main, error); }
PGconn* PgReaderConnection(QString* error) { return openFor(g_reader, error); }

void ClosePgConnections()
{
    g_mainTx = false;
    for (PgOpen* c : {&g_main, &g_reader}) {
        if (c->db) PQfinish(c->db);
        c->db = nullptr;
    }
}

// ---- statements ------------------------------------------------------------------

bool PgFetch(PGconn* db, Query& q, const QString& sql, const SqlParams& params, QString* error)
{
    q.close();
    int count = 0;
    const QString text = PgSql(sql, &count);
    if (count > params.size()) {
        *error = QStringLiteral("missing value for parameter %1").arg(params.size() + 1);
        return false;
    }
    PGresult* r = run(db, text, params, 0, count);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        *error = PgResultMessage(r, db);
        PQclear(r);
        return false;
    }
    const int columns = PQnfields(r);
    QStringList fields;
    fields.reserve(columns);
    const QHash<QString, QString> spelled = PgStatementSpellings(sql);
    for (int c = 0; c < columns; ++c) fields << PgColumnSpelling(QString::fromUtf8(PQfname(r, c)), spelled);
    q.open(std::move(fields));
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) appendValue(q, r, row, c);
        q.endRow();
    }
    PQclear(r);
    return true;
}

int PgExecScript(PGconn* db, const QString& sql, const SqlParams& params, QString* error)
{
    int changed = 0;
    qsizetype next = 0;
    for (const QString& statement : PgSplitStatements(sql)) {
        if (PgOnlyComments(statement)) continue;
        int count = 0;
        const QString text = PgSql(statement, &count);
        if (next + count > params.size()) {
            *error = QStringLiteral("missing value for parameter %1").arg(params.size() + 1);
            return -1;
        }
        PGresult* r = run(db, text, params, next, count);
        next += count;
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            *error = PgResultMessage(r, db);
            PQclear(r);
            return -1;
        }
        if (status == PGRES_COMMAND_OK) changed += std::atoi(PQcmdTuples(r));
        PQclear(r);
    }
    return changed;
}

bool PgSendStatement(PGconn* db, const QString& sql, const SqlParams& params, QString* error)
{
    int count = 0;
    const QString text = PgSql(sql, &count);
    if (count > params.size()) {
        *error = QStringLiteral("missing value for parameter %1").arg(params.size() + 1);
        return false;
    }
    PgValues v;
    valuesOf(params, 0, count, &v);
    if (PQsendQueryParams(db, text.toUtf8().constData(), count, v.types.data(), v.pointers.data(), v.lengths.data(),
                          v.formats.data(), 0))
        return true;
    *error = serverMessage(db);
    return false;
}

quint64 PgRoundTrips() { return g_roundTrips; }
void PgCountRoundTrip() { ++g_roundTrips; }

bool PgTakeLostCommitReply(PGconn* db)
{
    const bool lose = g_loseCommitReply && db && db == g_main.db;
    if (lose) g_loseCommitReply = false;
    return lose;
}

namespace {
// Sends the COMMIT, waits until the server's answer is there to read (so it has
// committed), then puts a socket that reads as closed in the connection's place
// before the answer is read.
PGresult* commitLosingReply(PGconn* db)
{
    if (!PQsendQuery(db, "commit;")) return nullptr;
    pollfd answer{PQsocket(db), POLLIN, 0};
    poll(&answer, 1, 10000);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
        close(pair[1]);
        dup2(pair[0], PQsocket(db));
        close(pair[0]);
    }
    PGresult* r = PQgetResult(db);
    while (PGresult* more = PQgetResult(db)) PQclear(more);
    return r;
}
} // namespace

void PgFaults::loseNextCommitReply() { g_loseCommitReply = true; }

bool PgExec(PGconn* db, const char* sql, QString* error)
{
    const bool loseReply = g_loseCommitReply && db && db == g_main.db && qstrnicmp(sql, "commit", 6) == 0;
    if (loseReply) g_loseCommitReply = false;
    ++g_roundTrips;
    PGresult* r = loseReply ? commitLosingReply(db) : PQexec(db, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error) *error = PgResultMessage(r, db);
    PQclear(r);
    if (db && db == g_main.db) {
        if (qstrnicmp(sql, "begin", 5) == 0) g_mainTx = ok;
        else if (qstrnicmp(sql, "commit", 6) == 0 || qstrnicmp(sql, "rollback", 8) == 0) g_mainTx = false;
    }
    return ok;
}

void PgEndTransaction() { g_mainTx = false; }

bool PgConnectionBroken() { return !g_main.db || PQstatus(g_main.db) != CONNECTION_OK; }

bool PgInTransaction(PGconn* db)
{
    const PGTransactionStatusType s = PQtransactionStatus(db);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}
