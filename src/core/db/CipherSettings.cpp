#include "core/db/CipherSettings.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"

#include <QFile>
#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kCipher = QStringLiteral("DBCipher");

bool exec(sqlite3* db, const QByteArray& sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// The pragmas that set s on a schema. SQLCipher 3 takes SHA-1 for both the
// derivation and the MACs; the two algorithm pragmas (unknown to it, so
// ignored) keep a later SQLCipher, whose default is SHA-512, on the same.
QByteArray pragmas(const char* schema, const CipherSettings& s)
{
    const QByteArray on = QByteArray(schema) + '.';
    return "pragma " + on + "cipher_page_size = " + QByteArray::number(s.pageSize) + "; pragma " + on +
           "kdf_iter = " + QByteArray::number(s.kdfIter) + "; pragma " + on +
           "cipher_use_hmac = " + (s.hmac ? "on" : "off") + "; pragma " + on +
           "cipher_hmac_algorithm = HMAC_SHA1; pragma " + on + "cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";
}

int pragmaInteger(sqlite3* db, const char* sql, int fallback)
{
    sqlite3_stmt* st = nullptr;
    int value = fallback;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return value;
}

} // namespace

CipherSettings LegacyCipher()
{
    return {1024, 64000, true};
}
CipherSettings NewCipher()
{
    return {4096, 64000, true};
}

QString CipherText(const CipherSettings& s)
{
    return QStringLiteral("cipher_page_size=%1;kdf_iter=%2;cipher_use_hmac=%3")
        .arg(s.pageSize)
        .arg(s.kdfIter)
        .arg(s.hmac ? 1 : 0);
}

std::optional<CipherSettings> ParseCipher(const QString& text)
{
    CipherSettings s = LegacyCipher();
    bool any = false;
    for (const QString& raw : text.split(u';')) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) return std::nullopt;
        const QString name = part.left(eq).trimmed().toLower();
        bool number = false;
        const int value = part.mid(eq + 1).trimmed().toInt(&number);
        if (!number) return std::nullopt;
        if (name == u"cipher_page_size" && value >= 512 && value <= 65536 && (value & (value - 1)) == 0)
            s.pageSize = value;
        else if (name == u"kdf_iter" && value >= 1)
            s.kdfIter = value;
        else if (name == u"cipher_use_hmac" && (value == 0 || value == 1))
            s.hmac = value == 1;
        else
            return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return s;
}

CipherSettings RecordedCipher(const QString& iniFile)
{
    const QString text = ReadIniString(kMain, kCipher, QString(), iniFile.isEmpty() ? CONFIG_INI : iniFile);
    return ParseCipher(text).value_or(LegacyCipher());
}

bool RecordCipher(const CipherSettings& s, const QString& iniFile)
{
    return WriteIniString(kMain, kCipher, CipherText(s), iniFile.isEmpty() ? CONFIG_INI : iniFile);
}

QList<CipherSettings> CipherCandidates()
{
    QList<CipherSettings> out{RecordedCipher()};
    for (const CipherSettings& s : {NewCipher(), LegacyCipher()})
        if (!out.contains(s)) out << s;
    return out;
}

CipherSettings CipherThatReads(const QString& path, const QByteArray& key)
{
    const QList<CipherSettings> candidates = CipherCandidates();
    const QByteArray file = QFile::encodeName(path);
    for (const CipherSettings& s : candidates) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK && ApplyCipher(db, key, s, nullptr))
            rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Only a file made under other settings (or another key) moves on.
        if ((rc & 0xff) != SQLITE_NOTADB) return s;
    }
    return candidates.first();
}

bool ApplyCipher(sqlite3* db, const QByteArray& key, const CipherSettings& s, QString* error)
{
    if (key.isEmpty()) return exec(db, "pragma page_size = " + QByteArray::number(s.pageSize) + ";", error);
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return exec(db, pragmas("main", s), error);
}

bool ApplyAttachedCipher(sqlite3* db, const char* schema, const CipherSettings& s, QString* error)
{
    return exec(db, pragmas(schema, s), error);
}

CipherSettings CipherOf(sqlite3* db)
{
    const CipherSettings legacy = LegacyCipher();
    return {pragmaInteger(db, "pragma cipher_page_size;", legacy.pageSize),
            pragmaInteger(db, "pragma kdf_iter;", legacy.kdfIter),
            pragmaInteger(db, "pragma cipher_use_hmac;", legacy.hmac ? 1 : 0) != 0};
}
