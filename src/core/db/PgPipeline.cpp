#include "core/db/PgPipeline.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether the bytes hold the server's ReadyForQuery: its answer to the whole
// pipeline is in. Each message is a type byte and a length that counts itself.
bool answerComplete(const char* data, qsizetype size)
{
    qsizetype at = 0;
    while (at + 5 <= size) {
        const auto* u = reinterpret_cast<const unsigned char*>(data + at + 1);
        const quint32 length = quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
        if (data[at] == 'Z') return true;
        at += 1 + qsizetype(length);
    }
    return false;
}

// The fault a test asked for (PgFaults.h): the server carries out the whole
// work, commit included, and its answer arrives; then a socket that reads as
// closed takes the connection's place before libpq reads any of it. For the
// tests' connections, which are not encrypted.
void loseTheAnswer(PGconn* db)
{
    const int fd = PQsocket(db);
    QByteArray seen(1 << 16, '\0');
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        pollfd answer{fd, POLLIN, 0};
        poll(&answer, 1, 100);
        const ssize_t n = recv(fd, seen.data(), size_t(seen.size()), MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
        if (n > 0 && answerComplete(seen.constData(), n)) break;
        if (n == seen.size()) seen.resize(seen.size() * 2);
        usleep(1000);
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
        close(pair[1]);
        dup2(pair[0], fd);
        close(pair[0]);
    }
}

} // namespace

PgTogetherResult PgRunTogether(PGconn* db, const std::vector<SqlStatement>& statements)
{
    PgTogetherResult out;
    // Nothing is sent unless every statement can be: a pipeline cut short
    // before its end would still commit what it holds.
    for (const SqlStatement& s : statements) {
        int count = 0;
        PgSql(s.sql, &count);
        if (count > s.params.size()) {
            out.end = PgTogetherResult::Refused;
            out.error = QStringLiteral("missing value for parameter %1").arg(s.params.size() + 1);
            return out;
        }
    }
    if (!db || PQstatus(db) != CONNECTION_OK || !PQenterPipelineMode(db)) {
        out.end = PgTogetherResult::Refused;
        out.error = db ? QString::fromUtf8(PQerrorMessage(db)).trimmed() : QStringLiteral("no connection");
        return out;
    }
    // The whole work is written before any answer is read. A save's few
    // kilobytes fit the socket's buffers, so neither side waits on the other.
    bool sent = true;
    for (const SqlStatement& s : statements) {
        QString sql = s.sql.trimmed();
        while (sql.endsWith(u';'))
            sql.chop(1); // one statement a message
        if (!(sent = PgSendStatement(db, sql, s.params, &out.error))) break;
    }
    PgCountRoundTrip();
    if (sent && PgTakeLostCommitReply(db)) {
        sent = PQpipelineSync(db) == 1;
        if (sent) loseTheAnswer(db);
    } else if (sent) {
        sent = PQpipelineSync(db) == 1;
    }
    if (!sent) {
        // The end of the work never went out, so the server commits none of
        // it: the connection is cut (and made anew on next use) before anything
        // could send it after all.
        if (out.error.isEmpty()) out.error = QString::fromUtf8(PQerrorMessage(db)).trimmed();
        shutdown(PQsocket(db), SHUT_RDWR);
        out.end = PgTogetherResult::Refused;
        return out;
    }

    out.changed.assign(statements.size(), 0);
    size_t current = 0; // the statement whose answer is being read
    bool synced = false;
    while (!synced) {
        PGresult* r = PQgetResult(db);
        if (!r) {
            if (PQstatus(db) != CONNECTION_OK) break;
            ++current; // the end of one statement's answer
            continue;
        }
        switch (PQresultStatus(r)) {
        case PGRES_PIPELINE_SYNC:
            synced = true;
            break;
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
            if (current < out.changed.size()) out.changed[current] = std::atoi(PQcmdTuples(r));
            break;
        case PGRES_PIPELINE_ABORTED:
            break;
        default: {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            if (out.refused < 0 && state && *state) {
                // The server's own refusal: the transaction did not commit.
                out.refused = int(current);
                out.sqlState = state;
                out.error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            } else if (out.error.isEmpty()) {
                out.error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            }
        }
        }
        PQclear(r);
    }
    if (PQstatus(db) == CONNECTION_OK) PQexitPipelineMode(db);
    if (out.refused >= 0)
        out.end = PgTogetherResult::Refused;
    else if (synced)
        out.end = PgTogetherResult::Committed;
    else
        out.end = PgTogetherResult::Lost;
    if (out.end != PgTogetherResult::Committed) out.changed.clear();
    if (out.end == PgTogetherResult::Lost && out.error.isEmpty())
        out.error = QString::fromUtf8(PQerrorMessage(db)).trimmed();
    return out;
}

bool PgColumnIsUnique(PGconn* db, const QString& table, const QString& column)
{
    // A connection is told apart by its server process too: a new one may be
    // given the memory of one closed before.
    struct Answer
    {
        PGconn* db;
        int process;
        QString table, column;
        bool unique;
    };
    static std::vector<Answer> known;
    const int process = PQbackendPID(db);
    for (const Answer& a : known)
        if (a.db == db && a.process == process && a.table == table && a.column == column) return a.unique;
    Query q;
    QString error;
    const bool unique =
        PgFetch(
            db, q,
            QStringLiteral("select 1 from pg_index i join pg_attribute a on a.attrelid = i.indrelid and "
                           "a.attnum = any(i.indkey) where i.indrelid = to_regclass(?) and i.indisunique and "
                           "i.indnatts = 1 and i.indpred is null and a.attname = ?"),
            {table, column}, &error) &&
        q.recordCount() > 0;
    if (!error.isEmpty()) return false; // asked again next time
    std::erase_if(known, [&](const Answer& a) {
        return a.db == db && (a.process != process || (a.table == table && a.column == column));
    });
    known.push_back({db, process, table, column, unique});
    return unique;
}
