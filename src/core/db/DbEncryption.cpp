#include "core/db/DbEncryption.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/db/CipherSettings.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace {

// Closes db before throwing, so a caller that catches the error must not use or close it again.
void fail(sqlite3* db, const QString& message)
{
    if (db) sqlite3_close(db);
    throw DatabaseError(message.toStdString());
}

// Opening read-only works for folders too; syncing the folder is what makes a rename in it last. A
// failure here is ignored.
void syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Exports the open database into a new file at target under key and cipher.
void exportTo(sqlite3* db, const QString& target, const QByteArray& key, const CipherSettings& cipher)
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
    QString error;
    if (!key.isEmpty() && !ApplyAttachedCipher(db, "rekeyed", cipher, &error)) {
        sqlite3_exec(db, "detach database rekeyed;", nullptr, nullptr, nullptr);
        fail(db, error);
    }
    char* msg = nullptr;
    if (sqlite3_exec(db, "select sqlcipher_export('rekeyed'); detach database rekeyed;", nullptr, nullptr, &msg) !=
        SQLITE_OK) {
        const QString error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_exec(db, "detach database rekeyed;", nullptr, nullptr, nullptr);
        fail(db, error);
    }
}

void rekey(const QByteArray& fromKey, const QByteArray& toKey, const CipherSettings& cipher)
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
        exportTo(db, tmp, toKey, cipher);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    sqlite3_close(db);

    // The copy must open under its new key before it replaces anything.
    try {
        sqlite3* check = OpenDatabaseFile(tmp, toKey, false, &cipher);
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

QString NewDatabaseKey()
{
    // sodium_init returns 1 when it has run before, so only a negative result is a failure.
    // Callers must check for the empty key.
    if (sodium_init() < 0) return {};
    unsigned char random[32];
    // 32 random bytes give 64 hex digits, plus one place for the closing zero.
    char hex[2 * sizeof random + 1];
    randombytes_buf(random, sizeof random);
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    const QString key = QString::fromLatin1(hex);
    sodium_memzero(random, sizeof random);
    sodium_memzero(hex, sizeof hex);
    return key;
}

namespace {
const QString kMain = QStringLiteral("Main");
const QString kKey = QStringLiteral("DBKey");
const QString kNewKey = QStringLiteral("DBKeyNew"); // written before a change of key, removed after
const QString kOldKeys = QStringLiteral("DBKeyOld"); // earlier keys, newest first, ';' between
const QString kCipher = QStringLiteral("DBCipher");     // the cipher of the key (CipherSettings.h)
const QString kNewCipher = QStringLiteral("DBCipherNew"); // and of the new one during a change

bool opensWith(const QString& path, const QByteArray& key, const CipherSettings* cipher = nullptr)
{
    try {
        sqlite3* db = OpenDatabaseFile(path, key, false, cipher);
        sqlite3_close(db);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}
} // namespace

// An existing key is returned untouched, since replacing it here would lock out a file already
// encrypted with it.
QString EnsureDatabaseKey(const QString& iniFile)
{
    const QString current = ReadIniString(kMain, kKey, QString(), iniFile);
    if (!current.isEmpty()) return current;
    const QString key = NewDatabaseKey();
    if (key.isEmpty() || !WriteIniString(kMain, kKey, key, iniFile)) return {};
    // Read back before use: a database encrypted with a key that was not stored could not be
    // opened later.
    return ReadIniString(kMain, kKey, QString(), iniFile) == key ? key : QString();
}

void ChangeDatabaseKeyCommand()
{
    if (AppState::DBPwdEmpty) throw DatabaseError("the database file is not encrypted");
    const QString oldKey = DatabaseKey();
    const QString newKey = NewDatabaseKey();
    if (newKey.isEmpty()) throw DatabaseError("no random key could be made");
    // Written first: a change cut off after the file was replaced is finished at the next start.
    // The new key comes with the cipher of new databases: the file moves to its pages.
    const CipherSettings cipher = NewCipher();
    if (!WriteIniString(kMain, kNewCipher, CipherText(cipher), CONFIG_INI) ||
        !WriteIniString(kMain, kNewKey, newKey, CONFIG_INI)) {
        DeleteIniKey(kMain, kNewCipher, CONFIG_INI);
        throw DatabaseError("cannot write Config.ini");
    }
    try {
        rekey(oldKey.toUtf8(), newKey.toUtf8(), cipher);
    } catch (...) {
        DeleteIniKey(kMain, kNewKey, CONFIG_INI);
        DeleteIniKey(kMain, kNewCipher, CONFIG_INI);
        throw;
    }
    FinishDatabaseKeyChange();
}

void FinishDatabaseKeyChange()
{
    const QString newKey = ReadIniString(kMain, kNewKey, QString(), CONFIG_INI);
    if (newKey.isEmpty()) {
        DeleteIniKey(kMain, kNewCipher, CONFIG_INI);
        return;
    }
    const QString path = DatabasePath();
    const std::optional<CipherSettings> cipher = ParseCipher(ReadIniString(kMain, kNewCipher, QString(), CONFIG_INI));
    if (cipher ? opensWith(path, newKey.toUtf8(), &*cipher) : opensWith(path, newKey.toUtf8())) {
        const QString oldKey = ReadIniString(kMain, kKey, DefaultDBKey(), CONFIG_INI);
        QStringList old = ReadIniString(kMain, kOldKeys, QString(), CONFIG_INI).split(u';', Qt::SkipEmptyParts);
        old.removeAll(oldKey);
        old.prepend(oldKey);
        WriteIniString(kMain, kOldKeys, old.join(u';'), CONFIG_INI);
        if (cipher) RecordCipher(*cipher);
        WriteIniString(kMain, kKey, newKey, CONFIG_INI);
    }
    DeleteIniKey(kMain, kNewKey, CONFIG_INI);
    DeleteIniKey(kMain, kNewCipher, CONFIG_INI);
    CloseConnection();
}

// Ordered by likelihood for KeyThatOpens: the key in force, earlier ones from the newest back,
// then the default.
QList<QByteArray> KnownDatabaseKeys()
{
    if (AppState::DBPwdEmpty) return {QByteArray()};
    QList<QByteArray> keys{DatabaseKey().toUtf8()};
    for (const QString& k : ReadIniString(kMain, kOldKeys, QString(), CONFIG_INI).split(u';', Qt::SkipEmptyParts))
        if (!keys.contains(k.toUtf8())) keys << k.toUtf8();
    // Files made before the installations had keys of their own.
    if (!keys.contains(DefaultDBKey().toUtf8())) keys << DefaultDBKey().toUtf8();
    return keys;
}

// The first match wins. An empty key is a valid answer, meaning a plain file, so no match is
// nullopt instead.
std::optional<QByteArray> KeyThatOpens(const QString& path, const QList<QByteArray>& keys)
{
    for (const QByteArray& key : keys)
        if (opensWith(path, key)) return key;
    return std::nullopt;
}

void ExportDatabaseFile(const QString& source, const QByteArray& sourceKey, const QString& target,
                        const QByteArray& targetKey)
{
    QFile::remove(target);
    sqlite3* db = OpenDatabaseFile(source, sourceKey);
    {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly)) fail(db, file.errorString());
    }
    // Under the installation's cipher, as every file its key opens.
    const CipherSettings cipher = RecordedCipher();
    try {
        exportTo(db, target, targetKey, cipher);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    sqlite3_close(db);
    if (!opensWith(target, targetKey, &cipher)) {
        QFile::remove(target);
        throw DatabaseError("the copy does not open under its new key");
    }
    syncPath(target);
}

void EncryptDatabase() { rekey(QByteArray(), DatabaseKey().toUtf8(), RecordedCipher()); }
void DecryptDatabase() { rekey(DatabaseKey().toUtf8(), QByteArray(), RecordedCipher()); }

void EncryptDatabaseCommand()
{
    // True while the file is still plain. If the encryption throws, flag and setting both still
    // describe the file as it is; the setting is removed only after success.
    AppState::DBPwdEmpty = true;
    EncryptDatabase();
    DeleteIniKey(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), CONFIG_INI);
    AppState::DBPwdEmpty = false;
}

void DecryptDatabaseCommand()
{
    // The mirror case: the file counts as encrypted until the plain copy has replaced it, and only
    // then is the setting written.
    AppState::DBPwdEmpty = false;
    DecryptDatabase();
    WriteIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), true, CONFIG_INI);
    AppState::DBPwdEmpty = true;
}

void CreatePreparedDatabase(const QString& path, const QString& schemaSql, const QByteArray& key, const QString& iniFile)
{
    if (QFileInfo::exists(path)) throw DatabaseError("the file exists already");
    const QString tmp = path + QStringLiteral(".new");
    QFile::remove(tmp);
    sqlite3* db = nullptr;
    const CipherSettings cipher = NewCipher();
    try {
        db = OpenDatabaseFile(tmp, key, true, &cipher);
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
    // Beside the key, before the file is there: every later open uses them first.
    if (!key.isEmpty() && !iniFile.isEmpty() && !RecordCipher(cipher, iniFile)) {
        QFile::remove(tmp);
        throw DatabaseError("cannot write Config.ini");
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        throw DatabaseError("cannot write the database file");
    }
}
