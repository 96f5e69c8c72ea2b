#include "core/db/SchemaUpgrade.h"

#include <QFile>
#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace {

const QString kMarker = QStringLiteral("-- @added-later");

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
        int v = 0;
        while (it.hasNext()) v = it.next().captured(1).toInt();
        return v;
    }();
    return version;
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
    int rc = sqlite3_exec(db, "begin immediate;", nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "commit;", nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString text = engineMessage(db, msg);
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        if (error) *error = text;
        return false;
    }
    return true;
}
