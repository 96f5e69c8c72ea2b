#include "core/db/Backup.h"
#include "core/db/DbEncryption.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

QString g_folder;

const QString kPattern = QStringLiteral("yyyyMMdd-HHmmss");

QString engineMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool exec(sqlite3* db, const char* sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? QString::fromUtf8(message) : engineMessage(db);
    sqlite3_free(message);
    return false;
}

// A connection to a file that must exist, with the key applied.
sqlite3* openKeyed(const QString& path, const QByteArray& key, int flags, QString* error)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        if (error) *error = db ? engineMessage(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    if (!key.isEmpty() && sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK) {
        if (error) *error = engineMessage(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A backup cut off (the program killed, the power gone) leaves its ".part"; the
// next backup removes those not written to for an hour (a backup another process
// is making right now is younger).
void removeStaleParts(const QString& folder, const QString& suffix = QStringLiteral(".dll"))
{
    // File times are the computer's, whatever clock the program runs on.
    const QDateTime now = QDateTime::currentDateTime();
    const QDir dir(folder);
    for (const QFileInfo& f :
         dir.entryInfoList({QStringLiteral("Data-*") + suffix + QStringLiteral(".part*")}, QDir::Files))
        if (f.lastModified().secsTo(now) > 3600) QFile::remove(f.absoluteFilePath());
}

void removeWithCompanions(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QString::fromLatin1(suffix));
}

} // namespace

QString BackupFolder()
{
    return g_folder.isEmpty() ? QDir::homePath() + QStringLiteral("/Tallyfern（备份目录）") : g_folder;
}
void SetBackupFolder(const QString& folder) { g_folder = folder; }

BackupRetention BackupRetentionSettings(const QString& iniFile)
{
    const auto read = [&iniFile](const char* key, int def) {
        return std::max(0, ReadIniInteger(QStringLiteral("Main"), QString::fromLatin1(key), def, iniFile));
    };
    BackupRetention r;
    r.hours = read("BackupKeepHours", r.hours);
    r.days = read("BackupKeepDays", r.days);
    r.months = read("BackupKeepMonths", r.months);
    return r;
}

QString BackupFileName(const QDateTime& moment, const QString& suffix)
{
    return QStringLiteral("Data-") + moment.toString(kPattern) + suffix;
}

QDateTime BackupMoment(const QString& fileName, const QString& suffix)
{
    static const QRegularExpression re(QStringLiteral("^Data-(\\d{8}-\\d{6})(\\..+)$"));
    const QRegularExpressionMatch m = re.match(fileName);
    return m.hasMatch() && m.captured(2) == suffix ? QDateTime::fromString(m.captured(1), kPattern)
                                                   : QDateTime();
}

void RemoveStaleBackupParts(const QString& folder, const QString& suffix)
{
    removeStaleParts(folder, suffix);
}

QList<BackupFile> ListBackups(const QString& folder, const QString& suffix)
{
    QList<BackupFile> list;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("Data-*") + suffix}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QDateTime made = BackupMoment(name, suffix);
        if (made.isValid()) list.append({QDir(folder).filePath(name), made});
    }
    std::sort(list.begin(), list.end(), [](const BackupFile& a, const BackupFile& b) { return a.made > b.made; });
    return list;
}

bool VerifyDatabaseFile(const QString& path, const QByteArray& key, qint64* receipts, QString* error,
                        const std::atomic_bool* cancel)
{
    if (!QFileInfo(path).isFile()) {
        if (error) *error = QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QString engine;
    sqlite3* db = openKeyed(path, key, SQLITE_OPEN_READONLY, &engine);
    bool ok = db != nullptr;
    if (ok && cancel)
        sqlite3_progress_handler(
            db, 10000, [](void* flag) { return static_cast<const std::atomic_bool*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic_bool*>(cancel));
    // The whole file is read: every page decrypts with the key and the structure holds.
    sqlite3_stmt* st = nullptr;
    if (ok && sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        const bool row = sqlite3_step(st) == SQLITE_ROW;
        const QString first = row ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                                  : engineMessage(db);
        ok = row && first == QLatin1String("ok");
        if (!ok) engine = first;
    } else if (ok) {
        engine = engineMessage(db);
        ok = false;
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (ok && sqlite3_prepare_v2(db, "select count(*) from tb_ReceiptMain", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        if (receipts) *receipts = sqlite3_column_int64(st, 0);
    } else if (ok) {
        engine = engineMessage(db);
        ok = false;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!ok && error)
        *error = QStringLiteral("文件已损坏、不是本程序的数据库，或不能用当前密钥打开：%1（%2）")
                     .arg(QDir::toNativeSeparators(path), engine);
    return ok;
}

QString MakeBackup(const QString& sourcePath, const QByteArray& key, const QString& folder,
                   const QDateTime& moment, QString* error, const std::atomic_bool* cancel)
{
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("无法创建备份目录：%1").arg(QDir::toNativeSeparators(folder)));
    // Two backups in one second get neighbouring names.
    QDateTime at = moment;
    QString target = QDir(folder).filePath(BackupFileName(at));
    for (int i = 0; QFileInfo::exists(target) && i < 60; ++i) target = QDir(folder).filePath(BackupFileName(at = at.addSecs(1)));
    if (QFileInfo::exists(target)) return fail(QStringLiteral("备份文件已存在：%1").arg(target));
    const QString temp = target + QStringLiteral(".part");
    removeWithCompanions(temp);
    removeStaleParts(folder);

    sqlite3* source = nullptr;
    try {
        source = OpenDatabaseFile(sourcePath, key);
    } catch (const DatabaseError& e) {
        return fail(QStringLiteral("无法打开数据库：%1").arg(QString::fromUtf8(e.what())));
    }
    QString engine;
    sqlite3* target_db = openKeyed(temp, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &engine);
    bool ok = target_db != nullptr;
    bool cancelled = false;
    // The copy is a temporary file until it is checked and synced: no journal
    // and no sync per step, one sync before it gets its name.
    ok = ok && exec(target_db, "pragma journal_mode=OFF; pragma synchronous=OFF;", &engine);
    // One read transaction across every step: without it a receipt stored between
    // two steps makes the copy start again from the first page, and on a busy
    // desk a large file's copy never ends. The copy is the file as it stood here.
    const bool reading = ok && exec(source, "begin; select count(*) from sqlite_master;", &engine);
    ok = ok && reading;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(target_db, "main", source, "main");
        if (!backup) {
            engine = engineMessage(target_db);
            ok = false;
        } else {
            // In steps, so that a closing program need not wait for a large file.
            int rc = SQLITE_OK;
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (cancel && cancel->load()) {
                    cancelled = true;
                    break;
                }
                rc = sqlite3_backup_step(backup, 8192);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sqlite3_backup_finish(backup);
            if (!cancelled && rc != SQLITE_DONE) {
                engine = engineMessage(target_db);
                ok = false;
            }
        }
        // A backup is one self-contained file: no write-ahead log beside it.
        ok = ok && !cancelled && exec(target_db, "pragma journal_mode=DELETE", &engine);
    }
    if (reading) exec(source, "commit;", nullptr);
    sqlite3_close(target_db);
    sqlite3_close(source);
    if (cancelled) {
        removeWithCompanions(temp);
        return fail(QStringLiteral("备份已取消"));
    }
    if (!ok) {
        removeWithCompanions(temp);
        return fail(QStringLiteral("备份失败：%1").arg(engine));
    }
    QString problem;
    if (!VerifyDatabaseFile(temp, key, nullptr, &problem, cancel)) {
        removeWithCompanions(temp);
        return fail(QStringLiteral("备份校验失败：%1").arg(problem));
    }
    {
        QFile written(temp);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0) {
            removeWithCompanions(temp);
            return fail(QStringLiteral("无法写入备份文件：%1").arg(QDir::toNativeSeparators(target)));
        }
    }
    if (!QFile::rename(temp, target)) {
        removeWithCompanions(temp);
        return fail(QStringLiteral("无法写入备份文件：%1").arg(QDir::toNativeSeparators(target)));
    }
    // The new name itself survives a power cut only once the folder is synced.
    syncFolder(folder);
    return target;
}

BackupFile NewestBackup(const QList<BackupFile>& backups, const QDateTime& now)
{
    for (const BackupFile& b : backups) // newest first
        if (b.made <= now) return b;
    return {};
}

int RotateBackups(const QString& folder, const BackupRetention& rule, const QDateTime& now,
                  const QString& keep, const QString& suffix)
{
    const QList<BackupFile> list = ListBackups(folder, suffix); // newest first
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    QSet<QDate> days;
    QSet<int> months;
    int removed = 0;
    for (const BackupFile& b : list) {
        if (b.made > now || QFileInfo(b.path).absoluteFilePath() == kept) continue;
        const qint64 age = b.made.secsTo(now);
        const QDate day = b.made.date();
        const int month = day.year() * 12 + day.month() - 1;
        // The first one seen of a day or month is its newest.
        const bool newestOfDay = !days.contains(day);
        const bool newestOfMonth = !months.contains(month);
        days.insert(day);
        months.insert(month);
        const bool keepIt = age <= qint64(rule.hours) * 3600 ||
                            (newestOfDay && day.daysTo(now.date()) < rule.days) ||
                            (newestOfMonth && (now.date().year() * 12 + now.date().month() - 1) - month < rule.months);
        if (!keepIt && QFile::remove(b.path)) ++removed;
    }
    return removed;
}

bool RestoreBackup(const QString& backupPath, const QByteArray& backupKey, QString* error)
{
    const QByteArray key = KeyInForce();
    if (backupKey == key) return RestoreBackup(backupPath, error);
    // A backup made under another key (before 更换数据库密钥, or another
    // installation's) comes in as a copy under this installation's key.
    const QString rekeyed = DatabasePath() + QStringLiteral(".rekeyed");
    try {
        ExportDatabaseFile(backupPath, backupKey, rekeyed, key);
    } catch (const DatabaseError& e) {
        if (error) *error = QStringLiteral("所选备份不能恢复：%1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    const bool ok = RestoreBackup(rekeyed, error);
    removeWithCompanions(rekeyed);
    return ok;
}

bool RestoreBackup(const QString& backupPath, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QByteArray key = KeyInForce();
    QString problem;
    if (!VerifyDatabaseFile(backupPath, key, nullptr, &problem))
        return fail(QStringLiteral("所选备份不能恢复：%1").arg(problem));

    CloseConnection();
    const QString current = DatabasePath();
    const QString folder = BackupFolder();
    if (QFileInfo::exists(current)) {
        // Nothing is lost by a restore: the current data is kept first.
        QString backupError;
        if (MakeBackup(current, key, folder, Now(), &backupError).isEmpty()) {
            // A file that cannot be read is kept byte for byte, with its log.
            const QString stem = QDir(folder).filePath(QStringLiteral("Data-%1-damaged").arg(Now().toString(kPattern)));
            if (!QDir().mkpath(folder) || !QFile::copy(current, stem + QStringLiteral(".dll")))
                return fail(QStringLiteral("恢复前无法保存当前数据库（%1），未做任何更改").arg(backupError));
            if (QFileInfo::exists(current + QStringLiteral("-wal")))
                QFile::copy(current + QStringLiteral("-wal"), stem + QStringLiteral(".dll-wal"));
        }
    }
    const QString incoming = current + QStringLiteral(".restore");
    removeWithCompanions(incoming);
    if (!QFile::copy(backupPath, incoming) || QFileInfo(incoming).size() != QFileInfo(backupPath).size()) {
        removeWithCompanions(incoming);
        return fail(QStringLiteral("无法复制备份文件到数据目录，未做任何更改"));
    }
    QFile(incoming).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The old file's log must not be applied to the restored one.
    QFile::remove(current + QStringLiteral("-wal"));
    QFile::remove(current + QStringLiteral("-shm"));
    {
        // On the disk before it takes the database's name, and the name with it.
        QFile copied(incoming);
        if (!copied.open(QIODevice::ReadWrite) || ::fsync(copied.handle()) != 0) {
            removeWithCompanions(incoming);
            return fail(QStringLiteral("无法复制备份文件到数据目录，未做任何更改"));
        }
    }
    if (std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(current).constData()) != 0) {
        removeWithCompanions(incoming);
        return fail(QStringLiteral("无法替换数据库文件：%1").arg(QDir::toNativeSeparators(current)));
    }
    syncFolder(QFileInfo(current).absolutePath());
    QString engine;
    if (!Connection(&engine)) return fail(QStringLiteral("恢复后无法连接数据库：%1").arg(engine));
    return true;
}
