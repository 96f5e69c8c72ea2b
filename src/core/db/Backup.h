#pragma once
// Backups of the database file. A backup is an online copy made by the engine
// (whole even while receipts are stored and the write-ahead log holds the newest
// ones), encrypted with the same key, written under a temporary name and given
// its final name Data-yyyyMMdd-HHmmss.dll only once it opened and checked whole.

#include "core/base/AppContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <atomic>

// Tallyfern（备份目录） in the user's home folder: every installation's backups
// lay there directly before each got a folder of its own below it, so a restore
// still offers it. Tests point it elsewhere.
QString BackupRootFolder();
void SetBackupRootFolder(const QString& folder);
// The short id of the installation whose Data folder is dataDir, kept in its
// Config.ini (InstallationId, with the Data folder it was made for in
// InstallationPath). A Data folder copied elsewhere (a training copy) is another
// installation and gets an id of its own, so that its backups never push out the
// original's. Empty when Config.ini cannot be written.
QString InstallationId(const QString& dataDir, const QString& iniFile);
// <root>/<id>: where the installation's backups go.
QString InstallationBackupFolder(const QString& dataDir, const QString& iniFile);
// The same for the running program's Data folder.
QString BackupFolder();
// The second place each backup is copied to (BackupCopyFolder of section Main,
// e.g. a USB stick or a network share), with the installation's folder name
// below it so that several installations can share one stick; empty when unset.
QString BackupCopyFolder(const QString& dataDir, const QString& iniFile);
QString BackupCopyFolder();
// The folders a restore offers, those that exist: the installation's own, the
// second place, and the shared folder of older versions.
QStringList RestoreFolders();
// Which backups are kept, by age (Config.ini, section Main): every backup of
// the last BackupKeepHours hours (48), the newest of each day for
// BackupKeepDays days (60), the newest of each month for BackupKeepMonths
// months (24).
struct BackupRetention
{
    int hours = 48;
    int days = 60;
    int months = 24;
};
BackupRetention BackupRetentionSettings(const QString& iniFile = CONFIG_INI);

struct BackupFile
{
    QString path;
    QDateTime made; // from the name
};
// The backups in a folder, newest first. Only names of the backup pattern count.
// suffix: the ending of the backups meant (the server's dumps end in ".dump").
QList<BackupFile> ListBackups(const QString& folder, const QString& suffix = QStringLiteral(".dll"));
// "Data-yyyyMMdd-HHmmss.dll" for the moment, or the moment's time as QDateTime.
QString BackupFileName(const QDateTime& moment, const QString& suffix = QStringLiteral(".dll"));
QDateTime BackupMoment(const QString& fileName, const QString& suffix = QStringLiteral(".dll"));
// Removes the ".part" files of backups with that ending left by a cut-off
// backup and not written to for an hour.
void RemoveStaleBackupParts(const QString& folder, const QString& suffix = QStringLiteral(".dll"));

// Copies the database at sourcePath (key empty: a plain file) into folder,
// named for moment. Verified before it gets its name; nothing is left behind
// when it fails or is cancelled. The final path, or empty with *error set.
// *sourceDamaged tells a failure caused by damage in the database itself (the
// engine found a damaged page reading it) from one of the backup folder.
QString MakeBackup(const QString& sourcePath, const QByteArray& key, const QString& folder,
                   const QDateTime& moment, QString* error, const std::atomic_bool* cancel = nullptr,
                   bool* sourceDamaged = nullptr);
// Opens a copy with the key and checks it whole; *receipts gets its receipt count.
bool VerifyDatabaseFile(const QString& path, const QByteArray& key, qint64* receipts, QString* error,
                        const std::atomic_bool* cancel = nullptr);
// The engine's quick check of every page of a database file, on a connection of
// its own (safe on a worker thread). Damaged: a page or the structure is broken
// (*problem says what the engine found); Unreadable: the file could not be
// opened or read at all (gone, locked, cancelled).
enum class FileCheck { Whole, Damaged, Unreadable };
FileCheck QuickCheckDatabaseFile(const QString& path, const QByteArray& key, QString* problem,
                                 const std::atomic_bool* cancel = nullptr);
// Removes the backups of the folder the rule no longer keeps, as of now; the
// number removed. The backup just made (keep) is never removed, nor is one whose
// name lies in the future (a clock set ahead, then corrected): such a backup
// neither counts as a day's or month's newest nor pushes a real one out.
int RotateBackups(const QString& folder, const BackupRetention& rule, const QDateTime& now,
                  const QString& keep = QString(), const QString& suffix = QStringLiteral(".dll"));
// Copies a verified backup into folder (under a temporary name, synced, then its
// own name) and thins that folder by the rule. False with *error when it could not.
bool CopyBackupTo(const QString& backupPath, const QString& folder, const BackupRetention& rule,
                  const QDateTime& now, QString* error);
// The newest backup whose name is not in the future; made is invalid when none.
BackupFile NewestBackup(const QList<BackupFile>& backups, const QDateTime& now);

// Puts a backup in place of the program's database, through the engine: the
// backup (with the -wal lying beside it) is opened, checked whole and counted,
// and the same connection's content is what is put in place. The current file is
// first held exclusively (no other program may have it open) and backed up from
// that hold (or, when it cannot be opened, kept byte for byte); the new file is
// synced before it takes the database's name, and the folder after. Uses the
// connection settings in force and reconnects. expectedReceipts (when not
// negative) is the count the operator confirmed: a backup that holds another
// number by then is not restored.
bool RestoreBackup(const QString& backupPath, QString* error, qint64 expectedReceipts = -1);
// The same for a backup that opens with backupKey rather than the key in force:
// it is put in place re-encrypted under the key in force.
bool RestoreBackup(const QString& backupPath, const QByteArray& backupKey, QString* error,
                   qint64 expectedReceipts = -1);
