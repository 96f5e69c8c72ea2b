#pragma once
// Switching the database file between encrypted and plain. The file is exported
// to a new file under the target key and renamed over the original only once
// complete, so a failure never leaves a half-written database. Both throw
// DatabaseError with the engine's message; the original file is then untouched.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Current file is plain (opened without key); afterwards it is encrypted with DatabaseKey().
void EncryptDatabase();
// Current file is encrypted (opened with DatabaseKey()); afterwards it is plain.
void DecryptDatabase();

// The developer commands: switch the flag, re-key, record the state in Config.ini.
// Throws on failure, leaving Config.ini as it was and the flag as set in step one.
void EncryptDatabaseCommand();
void DecryptDatabaseCommand();

// ---- the installation's own key ------------------------------------------------
// A new random key: 32 bytes from the system's generator, as 64 hex digits.
QString NewDatabaseKey();
// The DBKey of the Config.ini at iniFile; a new installation (none there yet)
// gets a new random key written first. Empty when none could be written.
QString EnsureDatabaseKey(const QString& iniFile);
// 更换数据库密钥: the file is re-encrypted under a new random key and the cipher
// of new databases (CipherSettings.h: 4 KB pages), which go to Config.ini; the
// old key is kept there as DBKeyOld, so that older backups still open. Throws
// DatabaseError; the file and Config.ini then stay as they were.
void ChangeDatabaseKeyCommand();
// A change of key cut off between the new file and Config.ini is finished (or
// forgotten, when the file does not open with the new key). Run before opening.
void FinishDatabaseKeyChange();
// The keys this installation has used (the current one first, then DBKeyOld,
// newest first); empty when the file is plain.
QList<QByteArray> KnownDatabaseKeys();
// The first of keys that opens the file at path; nothing when none does.
std::optional<QByteArray> KeyThatOpens(const QString& path, const QList<QByteArray>& keys);
// Writes a copy of the database at source (opened with sourceKey) to target under
// targetKey, checked to open. Throws DatabaseError; no target is left on failure.
void ExportDatabaseFile(const QString& source, const QByteArray& sourceKey, const QString& target,
                        const QByteArray& targetKey);

// Writes a prepared database at path from schema SQL, encrypted with key (empty:
// plain) under the cipher of new databases (NewCipher), which goes to iniFile as
// DBCipher beside the key when one is named. Throws DatabaseError; an existing
// file is never touched.
void CreatePreparedDatabase(const QString& path, const QString& schemaSql, const QByteArray& key,
                            const QString& iniFile = QString());
