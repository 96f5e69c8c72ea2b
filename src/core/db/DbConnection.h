#pragma once
// The database connection: one per process, opened on first use and reopened
// when the connection settings change (the DBPwdEmpty flag, the key, the path),
// or the server's when Config.ini says so (PgStore).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>

struct sqlite3;
struct CipherSettings;

QString DefaultDBKey(); // "k7Rw-pQ2m-Zx9"
QString DatabasePath(); // Data/Data.dll beside the executable
QString DatabaseKey();  // DBKey of section Main, never logged or shown
// The key the database file is opened with now: none while it is unencrypted.
QByteArray KeyInForce();
// Describes the current settings; the key part is left out while DBPwdEmpty is set.
QString GetConnectionString();
bool TestConnection();
void CloseConnection(); // the next operation opens anew
// On the shared store: the connection was lost (or could not be made) since it
// was last used. The next operation connects anew.
bool ConnectionLost();
// The open connection for the current settings, or nullptr with the engine's
// message and its extended result code (0 when the refusal is not the engine's,
// as for a file too short to be a database).
sqlite3* Connection(QString* error = nullptr, int* code = nullptr);
// A second connection with the same settings, for queries run on one worker
// thread while this thread keeps the first; closed with it.
sqlite3* ReaderConnection(QString* error = nullptr);
// Reads the given statements on the second connection in the background, so
// that the pages a window is about to read are in its memory when asked for:
// the next ReaderConnection waits for it, CloseConnection stops it. Only on a
// database file that fits the connection's page cache; nothing on the server.
void ReadAheadOnReader(const QStringList& statements);

// Opens a database file with an optional key (empty key: a plain file), checks
// that it can be read and applies the connection pragmas. Throws DatabaseError.
// The cipher is the one given, else the first of CipherCandidates() under which
// the file reads (core/db/CipherSettings.h); a file being made gets the given one
// or the recorded one.
struct DatabaseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
    DatabaseError(const std::string& message, int engineCode) : std::runtime_error(message), code(engineCode)
    {
    }
    int code = 0; // the engine's extended result code; 0 when the refusal is not the engine's
};
sqlite3* OpenDatabaseFile(const QString& path, const QByteArray& key, bool create = false,
                          const CipherSettings* cipher = nullptr);
