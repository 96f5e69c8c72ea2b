/*
 * Brings an older database up to the schema carried in the program's resources. The added part of
 * the schema text gives both the statements to run and the target version, so the two come from
 * one source. UpgradeSchema compares that version with the database's own, then runs the
 * statements one by one inside a single transaction, asking DuplicatesQuery before each whether it
 * is a unique index that existing rows would break. Tables and version number are committed
 * together or rolled back together.
 */
#include "core/db/SchemaUpgrade.h"

#include <QFile>
#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace {

const QString kMarker = QStringLiteral("-- @added-later");

// Frees msg, so the caller must not use it again. sqlite3_exec fills msg, while a failed prepare
// or step leaves it null and the text then comes from the connection's last error.
QString engineMessage(sqlite3* db, char* msg)
{
    const QString text = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return text;
}

int userVersion(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "pragma user_version;", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

} // namespace

QString SchemaSql()
{
    QFile f(QStringLiteral(":/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

QString AddedLaterSql()
{
    const QString all = SchemaSql();
    const qsizetype at = all.indexOf(kMarker);
    return at < 0 ? QString() : all.mid(at + kMarker.size());
}

int SchemaVersion()
{
    static const int version = [] {
        const QRegularExpression re(QStringLiteral("PRAGMA user_version = (\\d+);"));
        QRegularExpressionMatchIterator it = re.globalMatch(AddedLaterSql());
        // The last match wins: with versions 2 and then 3 in the text the result is 3, and with no
        // match it stays 0.
        int v = 0;
        while (it.hasNext()) v = it.next().captured(1).toInt();
        return v;
    }();
    return version;
}

QString DuplicatesQuery(const QString& statement)
{
    QString sql;
    // SQLite hands back a statement with the comment lines above it, and the pattern below must
    // start at "create".
    for (const QString& line : statement.split(u'\n'))
        if (!line.trimmed().startsWith(QStringLiteral("--"))) sql += line + u'\n';
    static const QRegularExpression index(
        QStringLiteral(R"(^\s*create\s+unique\s+index\s+(?:if\s+not\s+exists\s+)?\S+\s+on\s+(\S+)\s*\(([^)]*)\)\s*)"
                       R"((?:where\s+(.*?))?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = index.match(sql);
    if (!m.hasMatch()) return QString();
    const QString columns = m.captured(2).trimmed();
    QStringList conditions;
    // A unique index in SQLite treats nulls as distinct, so rows with a null in an indexed column
    // cannot clash. An index on (A, B) where C = 0 gives "A is not null and B is not null and (C =
    // 0)", grouped by A, B.
    for (const QString& column : columns.split(u',')) conditions << column.trimmed() + QStringLiteral(" is not null");
    if (!m.captured(3).trimmed().isEmpty()) conditions << u'(' + m.captured(3).trimmed() + u')';
    return QStringLiteral("select 1 from %1 where %2 group by %3 having count(*) > 1 limit 1")
        .arg(m.captured(1), conditions.join(QStringLiteral(" and ")), columns);
}

bool UpgradeSchema(sqlite3* db, QString* error)
{
    const int version = userVersion(db);
    if (version < 0) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    if (version >= SchemaVersion()) return true;
    const QByteArray sql = AddedLaterSql().toUtf8();
    char* msg = nullptr;
    // Takes the write lock at once, so no other connection can add a duplicate between the check
    // and the creation of the index.
    int rc = sqlite3_exec(db, "begin immediate;", nullptr, nullptr, &msg);
    // One statement at a time: an index that the rows already break is left out.
    const char* next = sql.constData();
    while (rc == SQLITE_OK && next && *next) {
        sqlite3_stmt* st = nullptr;
        // Preparing moves next past this statement. The one after it is prepared after this one
        // has run, so it may name a table created here.
        rc = sqlite3_prepare_v2(db, next, -1, &st, &next);
        if (rc != SQLITE_OK || !st) break; // an error, or only comments were left
        bool run = true;
        if (const QString duplicates = DuplicatesQuery(QString::fromUtf8(sqlite3_sql(st))); !duplicates.isEmpty()) {
            sqlite3_stmt* check = nullptr;
            const QByteArray text = duplicates.toUtf8();
            rc = sqlite3_prepare_v2(db, text.constData(), -1, &check, nullptr);
            if (rc == SQLITE_OK) {
                const int found = sqlite3_step(check);
                rc = found == SQLITE_ROW || found == SQLITE_DONE ? SQLITE_OK : found;
                // A row means a duplicate exists and the index is skipped; no row, as with an
                // empty table, lets it run.
                run = found == SQLITE_DONE;
            }
            sqlite3_finalize(check);
        }
        if (rc == SQLITE_OK && run) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "commit;", nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        // Read before the rollback, which would replace the connection's last error.
        const QString text = engineMessage(db, msg);
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        if (error) *error = text;
        return false;
    }
    return true;
}
