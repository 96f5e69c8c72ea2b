#pragma once
// How SQLCipher lays out and keys a database file: the size of its pages, the
// rounds of key derivation, and whether each page carries a MAC. A file opens
// only with the settings it was made with, so they are chosen when a database
// is made and written beside the installation's key, as DBCipher in [Main] of
// Config.ini; every open tries those first. Files made before there was such
// a setting (SQLCipher 3's own: 1 KB pages) have none and keep opening as they
// are: a file that does not open with the recorded settings is tried with the
// others this program makes, at the cost of one more key derivation.
//
// New databases get 4 KB pages: a scan of the receipts (the statistics, the
// history list, a backup's check) reads and decrypts a quarter as many pages,
// each with one MAC. 更换数据库密钥 moves a file to them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;

struct CipherSettings
{
    int pageSize = 1024;
    int kdfIter = 64000;
    bool hmac = true;
    bool operator==(const CipherSettings&) const = default;
};

// SQLCipher 3's own settings: files made before settings were recorded.
CipherSettings LegacyCipher();
// What new databases are made with: 4 KB pages, the same derivation and MACs.
CipherSettings NewCipher();

// "cipher_page_size=4096;kdf_iter=64000;cipher_use_hmac=1", and back (nothing
// when the text is not such a list or names values the engine cannot take).
QString CipherText(const CipherSettings& s);
std::optional<CipherSettings> ParseCipher(const QString& text);

// DBCipher of [Main] in iniFile (Config.ini of the Data folder when empty):
// the settings the installation's files are made with. LegacyCipher when none.
CipherSettings RecordedCipher(const QString& iniFile = QString());
bool RecordCipher(const CipherSettings& s, const QString& iniFile = QString());
// The settings an existing file is tried with, in this order: the recorded
// ones, then the others this program makes.
QList<CipherSettings> CipherCandidates();

// The first of CipherCandidates() under which key reads the file at path, found
// on a connection of its own; the first of them when none does.
CipherSettings CipherThatReads(const QString& path, const QByteArray& key);

// Keys a fresh connection (before anything is read) and sets the cipher of the
// named schema; an empty key keys nothing and only sets the page size of a
// plain file being made. False with the engine's message.
bool ApplyCipher(sqlite3* db, const QByteArray& key, const CipherSettings& s, QString* error);
// The same for a database attached (with its key) under schema.
bool ApplyAttachedCipher(sqlite3* db, const char* schema, const CipherSettings& s, QString* error);
// The settings a keyed connection works with.
CipherSettings CipherOf(sqlite3* db);
