#pragma once
// Switching the database file between encrypted and plain. The file is exported
// to a new file under the target key and renamed over the original only once
// complete, so a failure never leaves a half-written database. Both throw
// DatabaseError with the engine's message; the original file is then untouched.

#include <QString>

// Current file is plain (opened without key); afterwards it is encrypted with DatabaseKey().
void EncryptDatabase();
// Current file is encrypted (opened with DatabaseKey()); afterwards it is plain.
void DecryptDatabase();

// The developer commands: switch the flag, re-key, record the state in Config.ini.
// Throws on failure, leaving Config.ini as it was and the flag as set in step one.
void EncryptDatabaseCommand();
void DecryptDatabaseCommand();

// Writes a prepared database at path from schema SQL, encrypted with key (empty: plain).
// Throws DatabaseError; an existing file is never touched.
void CreatePreparedDatabase(const QString& path, const QString& schemaSql, const QByteArray& key);
