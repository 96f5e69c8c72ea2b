#pragma once
// Backups of the database file. A backup is an online copy made by the engine
// (whole even while receipts are stored and the write-ahead log holds the newest
// ones), encrypted with the same key, written under a temporary name and given
// its final name Data-yyyyMMdd-HHmmss.dll only once it opened and checked whole.

#include "core/db/AppContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>

// Tallyfern（备份目录） in the user's home folder; tests point it elsewhere.
QString BackupFolder();
void SetBackupFolder(const QString& folder);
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
QString MakeBackup(const QString& sourcePath, const QByteArray& key, const QString& folder,
                   const QDateTime& moment, QString* error, const std::atomic_bool* cancel = nullptr);
// Opens a copy with the key and checks it whole; *receipts gets its receipt count.
bool VerifyDatabaseFile(const QString& path, const QByteArray& key, qint64* receipts, QString* error,
                        const std::atomic_bool* cancel = nullptr);
// Removes the backups of the folder the rule no longer keeps, as of now; the
// number removed. The backup just made (keep) is never removed, nor is one whose
// name lies in the future (a clock set ahead, then corrected): such a backup
// neither counts as a day's or month's newest nor pushes a real one out.
int RotateBackups(const QString& folder, const BackupRetention& rule, const QDateTime& now,
                  const QString& keep = QString(), const QString& suffix = QStringLiteral(".dll"));
// The newest backup whose name is not in the future; made is invalid when none.
BackupFile NewestBackup(const QList<BackupFile>& backups, const QDateTime& now);

// Puts a backup in place of the program's database: checks the backup, backs up
// the current file first (or keeps its bytes when it cannot be opened), then
// replaces it and reconnects. Uses the connection settings in force.
bool RestoreBackup(const QString& backupPath, QString* error);
// The same for a backup that opens with backupKey rather than the key in force:
// it is put in place re-encrypted under the key in force.
bool RestoreBackup(const QString& backupPath, const QByteArray& backupKey, QString* error);
