/*
 * Copies the rows of a SQLite file into a PostgreSQL database inside one server transaction.
 * CopyToPostgres creates or upgrades the schema, refuses a target already in use, and then takes
 * the tables that both sides have one by one. For each it empties the server's table, lets
 * copyTable send the rows in batches, compares the row counts and moves the key counter on. Values
 * pass through valueOf, which can stop the copy. After the file is open, any reported failure goes
 * through the fail lambda, which rolls back and keeps the first error.
 */
#include "core/db/PgCopy.h"

#include "core/db/ADOHelper.h"
#include "core/db/PgStore.h"

#include <QSet>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

namespace {

// Values per insert statement: the server takes at most 65,535 parameters.
constexpr int kMaxParams = 30000;

QStringList sqliteColumnValues(sqlite3* db, const QString& sql, int column = 0)
{
    QStringList out;
    Query q;
    QString error;
    if (FetchQuery(db, q, sql, {}, &error))
        for (int r = 0; r < q.recordCount(); ++r) out << q.asString(r, column);
    return out;
}

// A value of the file for the server: a text in a number column that is blank
// becomes empty; any other text there stops the copy with its place named.
bool valueOf(sqlite3_stmt* st, int c, bool numberColumn, QVariant* out, QString* problem)
{
    // SQLite stores a type with each value, not just with the column, so the type is asked for
    // every cell.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: *out = QVariant(); return true;
    case SQLITE_INTEGER: *out = static_cast<qlonglong>(sqlite3_column_int64(st, c)); return true;
    case SQLITE_FLOAT: *out = sqlite3_column_double(st, c); return true;
    case SQLITE_BLOB:
        *out = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        return true;
    default: {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        if (numberColumn && text.trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        if (numberColumn) {
            bool isNumber = false;
            // This only tests the text; a number goes on as the text it was. The test ignores the
            // locale, so "1,5" or "1,234" stops the copy.
            text.trimmed().toDouble(&isNumber);
            if (!isNumber) {
                *problem = QStringLiteral("“%1”不是数字").arg(text);
                return false;
            }
        }
        *out = text;
        return true;
    }
    }
}

bool copyTable(sqlite3* db, PGconn* pg, const QString& table, qlonglong* copied, QString* error)
{
    // The columns both sides have, by the server's (lower-case) names.
    Query pgColumns;
    if (!PgFetch(pg, pgColumns,
                 QStringLiteral("select column_name, data_type from information_schema.columns "
                                "where table_schema = current_schema() and table_name = ? order by ordinal_position"),
                 {table.toLower()}, error))
        return false;
    QHash<QString, bool> serverColumns; // name → holds numbers
    for (int r = 0; r < pgColumns.recordCount(); ++r) {
        const QString type = pgColumns.asString(r, 1);
        serverColumns.insert(pgColumns.asString(r, 0), type == u"double precision" || type == u"bigint" ||
                                                           type == u"integer");
    }
    QStringList names;
    for (const QString& name : sqliteColumnValues(db, QStringLiteral("pragma table_info(\"%1\")").arg(table), 1))
        if (serverColumns.contains(name.toLower())) names << name;
    // The caller's count stays 0, which agrees with the table it has just emptied.
    if (names.isEmpty()) return true;
    QStringList quoted;
    QList<bool> isNumber;
    for (const QString& n : names) {
        // Lower-case names in quotes serve both statements: PostgreSQL matches quoted names
        // exactly, SQLite without regard to case.
        quoted << u'"' + n.toLower() + u'"';
        isNumber << serverColumns.value(n.toLower());
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray select =
        QStringLiteral("select %1 from \"%2\" order by rowid").arg(quoted.join(QStringLiteral(", ")), table).toUtf8();
    if (sqlite3_prepare_v2(db, select.constData(), -1, &st, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const int width = static_cast<int>(names.size());
    // With 12 columns a statement carries 2,500 rows, which is 30,000 values. At least one row
    // goes even when a table is very wide.
    const int rowsPerStatement = std::max(1, kMaxParams / width);
    // PostgreSQL refuses given values for an identity column that is always generated, unless the
    // statement says "overriding system value". The file's own keys must survive, since other rows
    // may refer to them.
    const QString head = QStringLiteral("insert into \"%1\" (%2) overriding system value values ")
                             .arg(table.toLower(), quoted.join(QStringLiteral(", ")));
    const QString oneRow = u'(' + QStringList(width, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    SqlParams params;
    int pending = 0;
    qlonglong row = 0;
    // Sends the rows gathered so far as one insert and starts an empty batch. With nothing pending
    // it succeeds without a statement, so the closing call is harmless after an exact multiple of
    // the batch size.
    const auto flush = [&]() {
        if (pending == 0) return true;
        const QString sql = head + QStringList(pending, oneRow).join(QStringLiteral(", "));
        const int changed = PgExecScript(pg, sql, params, error);
        params.clear();
        pending = 0;
        return changed >= 0;
    };
    bool ok = true;
    int rc;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Counts from 1, so it serves both as the row number in the error message and as the total
        // handed back.
        ++row;
        for (int c = 0; c < width && ok; ++c) {
            QVariant v;
            QString problem;
            if (!valueOf(st, c, isNumber.at(c), &v, &problem)) {
                *error = QStringLiteral("%1 第 %2 行的 %3：%4").arg(table).arg(row).arg(names.at(c), problem);
                ok = false;
            }
            params << v;
        }
        // Only rows read without a problem count as pending, and a full batch goes out at once, so
        // params never outgrows one statement.
        if (ok && ++pending == rowsPerStatement) ok = flush();
    }
    // Sends the last, shorter batch: 6,000 rows of 12 columns go as 2,500, 2,500 and 1,000. After
    // an error nothing more is sent.
    ok = ok && flush();
    // Runs on failure too, because sqlite3_close refuses to close a connection that still has an
    // open statement.
    sqlite3_finalize(st);
    *copied = row;
    return ok;
}

} // namespace

PgCopyResult CopyToPostgres(const QString& path, const QByteArray& key, PGconn* pg)
{
    PgCopyResult result;
    sqlite3* db = nullptr;
    try {
        db = OpenDatabaseFile(path, key);
    } catch (const DatabaseError& e) {
        // The server has not been touched yet, so there is nothing to roll back.
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    QString& error = result.error;
    const auto fail = [&]() {
        // Passing no error target keeps the message of the failure that led here. The counts are
        // cleared below because the rows they report are rolled back.
        PgExec(pg, "rollback;", nullptr);
        sqlite3_close(db);
        result.counts.clear();
        return result;
    };
    // PostgreSQL can roll back created tables as well as rows, so the schema step belongs inside
    // the transaction too.
    if (!PgExec(pg, "begin;", &error)) return fail();
    Query existing;
    if (!PgFetch(pg, existing, QStringLiteral("select to_regclass('tb_receiptmain') is not null"), {}, &error))
        return fail();
    // to_regclass gives null for a missing table, so this tells a fresh database from one that
    // already has the schema.
    if (existing.asInteger(0, 0) != 1) {
        if (!PgExec(pg, PgSchemaSql().toUtf8().constData(), &error)) return fail();
    } else if (!PgUpgradeSchema(pg, &error)) {
        return fail();
    }
    Query used;
    if (!PgFetch(pg, used,
                 QStringLiteral("select (select count(*) from tb_ReceiptMain) + (select count(*) from tb_Student) "
                                "+ (select count(*) from tb_Product)"),
                 {}, &error))
        return fail();
    // Must come before the deletes below. Only these three tables are checked; rows in other
    // shared tables do not stop the copy and are replaced.
    if (used.asInteger(0, 0) > 0) {
        error = QStringLiteral("目标数据库中已有收据、学生或收费项目，不会覆盖。请换一个空的数据库。");
        return fail();
    }
    // Names starting with sqlite_ are SQLite's own tables, such as sqlite_sequence, and have no
    // place on the server.
    const QStringList tables = sqliteColumnValues(
        db, QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' "
                           "order by name"));
    QSet<QString> serverTables;
    Query names;
    if (!PgFetch(pg, names,
                 QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema()"),
                 {}, &error))
        return fail();
    for (int r = 0; r < names.recordCount(); ++r) serverTables.insert(names.asString(r, 0));
    for (const QString& table : tables) {
        // Tables the server does not know are passed over and do not appear in counts.
        // tf_schema_version keeps the server's rows, which describe the server's schema and not
        // the file's.
        if (!serverTables.contains(table.toLower()) || table.toLower() == u"tf_schema_version") continue;
        // The school's rows replace those a fresh schema starts with.
        if (PgExecScript(pg, QStringLiteral("delete from \"%1\"").arg(table.toLower()), {}, &error) < 0) return fail();
        qlonglong copied = 0;
        if (!copyTable(db, pg, table, &copied, &error)) return fail();
        Query count;
        if (!PgFetch(pg, count, QStringLiteral("select count(*) from \"%1\"").arg(table.toLower()), {}, &error))
            return fail();
        // The transaction sees its own uncommitted rows, so a difference is found while everything
        // can still be rolled back.
        if (count.asInteger(0, 0) != copied) {
            error = QStringLiteral("%1：文件中有 %2 行，服务器上是 %3 行").arg(table).arg(copied).arg(count.asInteger(0, 0));
            return fail();
        }
        // New rows go on after the copied keys.
        Query key;
        if (!PgFetch(pg, key,
                     QStringLiteral("select column_name from information_schema.columns where table_schema = "
                                    "current_schema() and table_name = ? and is_identity = 'YES'"),
                     {table.toLower()}, &error))
            return fail();
        // Tables without an identity column have no counter to move.
        if (key.recordCount() == 1) {
            const QString column = key.asString(0, 0);
            // Inserting given keys does not advance the sequence, so later inserts would collide
            // with copied keys. The final false makes the given number the next one handed out: a
            // highest key of 57 gives 58, an empty table gives 1.
            const QString sql = QStringLiteral("select setval(pg_get_serial_sequence('%1', '%2'), "
                                               "coalesce((select max(\"%2\") from \"%1\"), 0) + 1, false)")
                                    .arg(table.toLower(), column);
            Query ignored;
            if (!PgFetch(pg, ignored, sql, {}, &error)) return fail();
        }
        result.counts << QStringLiteral("%1 %2").arg(table).arg(copied);
    }
    if (!PgExec(pg, "commit;", &error)) return fail();
    sqlite3_close(db);
    // Set only once the commit has succeeded; on every earlier return error holds the reason.
    result.ok = true;
    return result;
}
