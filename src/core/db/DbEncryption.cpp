#include "core/db/DbEncryption.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/IniHelper.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace {

void fail(sqlite3* db, const QString& message)
{
    if (db) sqlite3_close(db);
    throw DatabaseError(message.toStdString());
}

void syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Exports the open database into a new file at target under key.
void exportTo(sqlite3* db, const QString& target, const QByteArray& key)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "attach database ?1 as rekeyed key ?2;", -1, &st, nullptr) != SQLITE_OK)
        fail(db, QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray file = QFile::encodeName(target);
    sqlite3_bind_text(st, 1, file.constData(), static_cast<int>(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(db, QString::fromUtf8(sqlite3_errmsg(db)));
    char* msg = nullptr;
    if (sqlite3_exec(db, "select sqlcipher_export('rekeyed'); detach database rekeyed;", nullptr, nullptr, &msg) !=
        SQLITE_OK) {
        const QString error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_exec(db, "detach database rekeyed;", nullptr, nullptr, nullptr);
        fail(db, error);
    }
}

void rekey(const QByteArray& fromKey, const QByteArray& toKey)
{
    const QString path = DatabasePath();
    const QString tmp = path + QStringLiteral(".rekey");
    CloseConnection();
    QFile::remove(tmp);
    sqlite3* db = OpenDatabaseFile(path, fromKey);
    // The connection may not create files, so the export target starts as an
    // empty file (an empty file is an empty database).
    {
        QFile target(tmp);
        if (!target.open(QIODevice::WriteOnly)) fail(db, target.errorString());
    }
    // Everything in the write-ahead log belongs in the copy.
    sqlite3_exec(db, "pragma wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    try {
        exportTo(db, tmp, toKey);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    sqlite3_close(db);

    // The copy must open under its new key before it replaces anything.
    try {
        sqlite3* check = OpenDatabaseFile(tmp, toKey);
        sqlite3_exec(check, "pragma wal_checkpoint(TRUNCATE); pragma journal_mode=DELETE;", nullptr, nullptr,
                     nullptr);
        sqlite3_close(check);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    syncPath(tmp);
    QFile::setPermissions(tmp, QFileInfo(path).permissions());
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        throw DatabaseError("cannot replace the database file");
    }
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    syncPath(QFileInfo(path).absolutePath());
}

} // namespace

void EncryptDatabase() { rekey(QByteArray(), DatabaseKey().toUtf8()); }
void DecryptDatabase() { rekey(DatabaseKey().toUtf8(), QByteArray()); }

void EncryptDatabaseCommand()
{
    AppState::DBPwdEmpty = true;
    EncryptDatabase();
    DeleteIniKey(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), CONFIG_INI);
    AppState::DBPwdEmpty = false;
}

void DecryptDatabaseCommand()
{
    AppState::DBPwdEmpty = false;
    DecryptDatabase();
    WriteIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), true, CONFIG_INI);
    AppState::DBPwdEmpty = true;
}

void CreatePreparedDatabase(const QString& path, const QString& schemaSql, const QByteArray& key)
{
    if (QFileInfo::exists(path)) throw DatabaseError("the file exists already");
    const QString tmp = path + QStringLiteral(".new");
    QFile::remove(tmp);
    sqlite3* db = nullptr;
    try {
        db = OpenDatabaseFile(tmp, key, true);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    char* msg = nullptr;
    const QByteArray sql = schemaSql.toUtf8();
    int rc = sqlite3_exec(db, "begin;", nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &msg);
    // Left in the journal mode the program works in; the log is folded in and removed on close.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "commit; pragma wal_checkpoint(TRUNCATE);", nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_close(db);
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-wal"));
        QFile::remove(tmp + QStringLiteral("-shm"));
        throw DatabaseError(error.toStdString());
    }
    sqlite3_close(db);
    syncPath(tmp);
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        throw DatabaseError("cannot write the database file");
    }
}
