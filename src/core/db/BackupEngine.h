#pragma once
// The engine work that backups and restores share (Backup.cpp, BackupRestore.cpp):
// keyed connections, the engine's page-by-page copy, syncing. Not for windows.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>

struct sqlite3;
struct CipherSettings;

namespace backup_engine {

QString EngineMessage(sqlite3* db);
bool Exec(sqlite3* db, const char* sql, QString* error);
// A connection to a file that must exist, with the key applied under the given
// cipher, else under CipherThatReads(); nothing of the file is read yet.
sqlite3* OpenKeyed(const QString& path, const QByteArray& key, int flags, QString* error,
                   const CipherSettings* cipher = nullptr);
void SyncFolder(const QString& folder);
bool SyncFile(const QString& path);
void RemoveWithCompanions(const QString& path);
// The engine's quick check of every page finds damage.
bool QuickCheckFails(sqlite3* db, QString* problem);
// The engine's integrity check passes and the receipts can be counted. With
// quick, its quick check: every page in use read (in an encrypted file each
// page's MAC checked with it) and the structure of every table and index, in
// one pass, without matching each index against its rows.
bool CheckWhole(sqlite3* db, qint64* receipts, QString* problem, bool quick = false);

// Opens the file with the key (under the given cipher, else the one that reads
// it) and checks it whole (quick: its quick check), counting the receipts.
bool VerifyFile(const QString& path, const QByteArray& key, const CipherSettings* cipher, bool quick,
                qint64* receipts, QString* error, const std::atomic_bool* cancel);

// Writes what source holds (an open connection; inside its read transaction
// when one is open, else in one of its own) into a new file target under key,
// through the engine's backup steps: one self-contained file (no -wal), synced.
// *sourceDamaged is set when the engine found a damaged page in the source.
// Nothing is left at target on failure or when cancelled.
bool CopyDatabase(sqlite3* source, const QString& target, const QByteArray& key, QString* error,
                  const std::atomic_bool* cancel = nullptr, bool* cancelled = nullptr,
                  bool* sourceDamaged = nullptr);

// A verified backup of source into folder, named for moment (see MakeBackup).
QString BackupFrom(sqlite3* source, const QByteArray& key, const QString& folder, const QDateTime& moment,
                   QString* error, const std::atomic_bool* cancel = nullptr, bool* sourceDamaged = nullptr);

} // namespace backup_engine
