#pragma once
// What the database helpers' own files share (ADOHelper.cpp runs statements,
// DbConnection.cpp opens the connections, ErrorReports.cpp reports): the open
// connections and the engine's messages in the program's words. Nothing
// outside core/db includes it.

#include "core/base/IniHelper.h"
#include "core/db/StatementCache.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace dbstate {

// A connection and the settings it was opened with.
struct OpenConnection
{
    sqlite3* db = nullptr;
    QString path;
    QByteArray key;
    bool plain = false;
    StatementCache statements; // cleared before db closes

    void close();
};

// The one connection.
struct ConnectionState : OpenConnection
{
    // Config.ini as last read for the key: re-read only when the file changes.
    IniFileStamp iniStamp;
    QString iniKey;
};
extern ConnectionState g_conn;

// A second connection to the same file, for reading on a worker thread while
// the first one serves this thread; opened with the same settings.
extern OpenConnection g_reader;

// How long a lock another desk holds is waited for.
constexpr int kBusyTimeoutMs = 5000;

// The engine's last message on db, in words a user can act on where there are
// such (a lock held too long, a damaged file).
QString engineMessage(sqlite3* db);
// Runs sql without values; false with the engine's words in *error.
bool execPlain(sqlite3* db, const char* sql, QString* error);
// A transaction is open on the file connection.
bool fileTransactionOpen();

} // namespace dbstate
