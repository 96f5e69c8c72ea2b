#pragma once
// The engine's own limit for a piece of work, measured on the same file in the
// same run as the program's figure: the statements run bare through the C API
// (every row stepped, every value read, nothing kept) and through the engine's
// command-line shell. The benchmarks print the program's figure beside it and
// the ratio, which holds from one machine to another where the figures do not.

#include "core/db/ADOHelper.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <sqlcipher/sqlite3.h>
#include <vector>

struct BareStatement
{
    QString sql;
    SqlParams params; // bound as text, as the program binds its filter values
};

// Runs the statements one after another on db; returns the milliseconds taken.
// The sum of what was read keeps the reading from being optimised away.
inline double BareRun(sqlite3* db, const std::vector<BareStatement>& statements, qint64* readBytes = nullptr)
{
    QElapsedTimer t;
    t.start();
    qint64 seen = 0;
    for (const BareStatement& s : statements) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = s.sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bare run: %s\n", sqlite3_errmsg(db));
            return -1;
        }
        for (int i = 0; i < s.params.size(); ++i) {
            const QByteArray v = s.params.at(i).toString().toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: seen += sqlite3_column_int64(st, c) & 1; break;
                case SQLITE_FLOAT: seen += sqlite3_column_double(st, c) > 0; break;
                case SQLITE_NULL: break;
                default: seen += sqlite3_column_bytes(st, c) + (sqlite3_column_blob(st, c) != nullptr);
                }
            }
        }
        sqlite3_finalize(st);
    }
    if (readBytes) *readBytes = seen;
    return t.nsecsElapsed() / 1e6;
}

// The statement with its values written in as literals, for the shell.
inline QString LiteralSql(const BareStatement& s)
{
    QString out;
    qsizetype next = 0;
    for (const QChar c : s.sql) {
        if (c == u'?' && next < s.params.size())
            out += u'\'' + s.params.at(next++).toString().replace(u'\'', QStringLiteral("''")) + u'\'';
        else
            out += c;
    }
    return out;
}

// The statements through the command-line shell on a fresh start, output
// thrown away; the shell's own start (opening the file with its key) is
// measured apart and taken off. -1 when the shell is not installed.
inline double ShellRun(const QString& path, const QByteArray& key, const std::vector<BareStatement>& statements)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (shell.isEmpty()) return -1;
    QByteArray head;
    if (!key.isEmpty()) head = "PRAGMA key = '" + QByteArray(key).replace('\'', "''") + "';\n";
    // The program's page cache and in-memory sorting, so that the two read the same way.
    head += "PRAGMA cache_size = -262144; PRAGMA temp_store = MEMORY;\nselect count(*) from sqlite_master;\n.output /dev/null\n";
    const auto timed = [&](const QByteArray& script) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(shell, {QStringLiteral("-batch"), path});
        p.write(script);
        p.closeWriteChannel();
        p.waitForFinished(600000);
        return t.nsecsElapsed() / 1e6;
    };
    QByteArray script = head;
    for (const BareStatement& s : statements) script += LiteralSql(s).toUtf8() + ";\n";
    const double start = std::min(timed(head), timed(head));
    return timed(script) - start;
}

// One line of the table: the program's figure, the limit and the ratio.
inline void PrintAgainstLimit(const char* what, double program, double limit, const char* limitName)
{
    if (limit > 0)
        std::printf("%-44s %9.2f ms   %-22s %9.2f ms   ratio %.2f\n", what, program, limitName, limit, program / limit);
    else
        std::printf("%-44s %9.2f ms\n", what, program);
}
