#include "core/db/Backup.h"
#include "core/db/BackupEngine.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/db/CipherSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sodium.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

QString g_root;

const QString kPattern = QStringLiteral("yyyyMMdd-HHmmss");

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

bool isDamageCode(int rc)
{
    const int code = rc & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

QString canonicalFolder(const QString& dir)
{
    const QFileInfo info(dir);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Says which Data folder a backup folder belongs to, for whoever opens it.
void describeFolder(const QString& folder, const QString& dataDir)
{
    const QString note = QDir(folder).filePath(QStringLiteral("说明.txt"));
    if (QFileInfo::exists(note)) return;
    QFile f(note);
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("这个目录中是下面这个数据目录的备份：\n%1\n").arg(QDir::toNativeSeparators(dataDir)).toUtf8());
}

} // namespace

namespace backup_engine {

QString EngineMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool Exec(sqlite3* db, const char* sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? QString::fromUtf8(message) : EngineMessage(db);
    sqlite3_free(message);
    return false;
}

sqlite3* OpenKeyed(const QString& path, const QByteArray& key, int flags, QString* error, const CipherSettings* cipher)
{
    const CipherSettings use = cipher ? *cipher : key.isEmpty() ? RecordedCipher() : CipherThatReads(path, key);
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        if (error) *error = db ? EngineMessage(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    if (!ApplyCipher(db, key, use, error)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool SyncFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && ::fsync(f.handle()) == 0;
}

void RemoveWithCompanions(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QString::fromLatin1(suffix));
}

bool QuickCheckFails(sqlite3* db, QString* problem)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "pragma quick_check", -1, &st, nullptr) != SQLITE_OK) {
        const bool damaged = isDamageCode(sqlite3_errcode(db));
        if (problem) *problem = EngineMessage(db);
        return damaged;
    }
    const int rc = sqlite3_step(st);
    bool damaged;
    if (rc == SQLITE_ROW) {
        const QString first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        damaged = first != QLatin1String("ok");
        if (damaged && problem) *problem = first;
    } else {
        damaged = isDamageCode(rc) || isDamageCode(sqlite3_errcode(db));
        if (problem) *problem = EngineMessage(db);
    }
    sqlite3_finalize(st);
    return damaged;
}

bool CheckWhole(sqlite3* db, qint64* receipts, QString* problem, bool quick)
{
    // The whole file is read: every page decrypts with the key and the structure holds.
    sqlite3_stmt* st = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, quick ? "pragma quick_check" : "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        const bool row = sqlite3_step(st) == SQLITE_ROW;
        const QString first = row ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                                  : EngineMessage(db);
        ok = row && first == QLatin1String("ok");
        if (!ok && problem) *problem = first;
    } else if (problem) {
        *problem = EngineMessage(db);
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (!ok) return false;
    if (sqlite3_prepare_v2(db, "select count(*) from tb_ReceiptMain", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        if (receipts) *receipts = sqlite3_column_int64(st, 0);
    } else {
        if (problem) *problem = EngineMessage(db);
        ok = false;
    }
    sqlite3_finalize(st);
    return ok;
}

bool CopyDatabase(sqlite3* source, const QString& target, const QByteArray& key, QString* error,
                  const std::atomic_bool* cancel, bool* cancelled, bool* sourceDamaged)
{
    RemoveWithCompanions(target);
    QString engine;
    // The engine copies pages as they are: the copy takes the source's cipher.
    const CipherSettings cipher = key.isEmpty() ? RecordedCipher() : CipherOf(source);
    sqlite3* target_db = OpenKeyed(target, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &engine, &cipher);
    bool ok = target_db != nullptr;
    bool stopped = false;
    // The copy is a temporary file until it is checked and synced: no journal
    // and no sync per step, one sync at the end.
    ok = ok && Exec(target_db, "pragma journal_mode=OFF; pragma synchronous=OFF;", &engine);
    // One read transaction across every step: without it a receipt stored between
    // two steps makes the copy start again from the first page, and on a busy
    // desk a large file's copy never ends. The copy is the file as it stood here.
    const bool reading = ok && sqlite3_get_autocommit(source) &&
                         Exec(source, "begin; select count(*) from sqlite_master;", &engine);
    ok = ok && (reading || !sqlite3_get_autocommit(source));
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(target_db, "main", source, "main");
        if (!backup) {
            engine = EngineMessage(target_db);
            ok = false;
        } else {
            // In steps, so that a closing program need not wait for a large file.
            int rc = SQLITE_OK;
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (cancel && cancel->load()) {
                    stopped = true;
                    break;
                }
                rc = sqlite3_backup_step(backup, 8192);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sqlite3_backup_finish(backup);
            if (!stopped && rc != SQLITE_DONE) {
                // A page of the source that does not read is the source's damage
                // (the engine may say only "SQL logic error" for a page that fails to decrypt).
                if (sourceDamaged) *sourceDamaged = isDamageCode(rc) || QuickCheckFails(source, nullptr);
                engine = QString::fromUtf8(sqlite3_errstr(rc));
                ok = false;
            }
        }
        // A backup is one self-contained file: no write-ahead log beside it.
        ok = ok && !stopped && Exec(target_db, "pragma journal_mode=DELETE", &engine);
    }
    if (reading) Exec(source, "commit;", nullptr);
    sqlite3_close(target_db);
    if (cancelled) *cancelled = stopped;
    if (stopped || !ok) {
        RemoveWithCompanions(target);
        if (error) *error = stopped ? QStringLiteral("已取消") : engine;
        return false;
    }
    if (!SyncFile(target)) {
        RemoveWithCompanions(target);
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    return true;
}

QString BackupFrom(sqlite3* source, const QByteArray& key, const QString& folder, const QDateTime& moment,
                   QString* error, const std::atomic_bool* cancel, bool* sourceDamaged)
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
    removeStaleParts(folder);

    QString engine;
    bool cancelled = false;
    bool damaged = false;
    if (!CopyDatabase(source, temp, key, &engine, cancel, &cancelled, &damaged)) {
        if (sourceDamaged) *sourceDamaged = damaged;
        return fail(cancelled ? QStringLiteral("备份已取消") : QStringLiteral("备份失败：%1").arg(engine));
    }
    // The copy read back whole under the cipher it was written with. Its quick
    // check reads and authenticates every page in use: what a copy written page
    // by page can get wrong. Whether each index matches its rows (the full check,
    // a second pass as long as the copy itself) is the database's own state,
    // which a copy cannot change; tallyfern-admin check and a restore test that.
    QString problem;
    const CipherSettings cipher = key.isEmpty() ? RecordedCipher() : CipherOf(source);
    if (!VerifyFile(temp, key, &cipher, true, nullptr, &problem, cancel)) {
        RemoveWithCompanions(temp);
        // The engine copied page by page: a copy that does not check whole comes
        // from a database that does not either, unless the folder's disk failed.
        if (sourceDamaged) *sourceDamaged = QuickCheckFails(source, nullptr);
        return fail(QStringLiteral("备份校验失败：%1").arg(problem));
    }
    if (!QFile::rename(temp, target)) {
        RemoveWithCompanions(temp);
        return fail(QStringLiteral("无法写入备份文件：%1").arg(QDir::toNativeSeparators(target)));
    }
    // The new name itself survives a power cut only once the folder is synced.
    SyncFolder(folder);
    return target;
}

} // namespace backup_engine

using namespace backup_engine;
QString BackupRootFolder()
{
    return g_root.isEmpty() ? QDir::homePath() + QStringLiteral("/Tallyfern（备份目录）") : g_root;
}
void SetBackupRootFolder(const QString& folder) { g_root = folder; }

QString InstallationId(const QString& dataDir, const QString& iniFile)
{
    const QString main = QStringLiteral("Main");
    const QString here = canonicalFolder(dataDir);
    const QString id = ReadIniString(main, QStringLiteral("InstallationId"), QString(), iniFile);
    static const QRegularExpression idPattern(QStringLiteral("^[0-9a-f]{8}$"));
    if (idPattern.match(id).hasMatch() &&
        ReadIniString(main, QStringLiteral("InstallationPath"), QString(), iniFile) == here)
        return id;
    // A first start, or this Config.ini came along with a copied Data folder.
    unsigned char bytes[4];
    randombytes_buf(bytes, sizeof bytes);
    const QString made = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 4).toHex());
    if (!WriteIniString(main, QStringLiteral("InstallationId"), made, iniFile) ||
        !WriteIniString(main, QStringLiteral("InstallationPath"), here, iniFile))
        return {};
    return made;
}

QString InstallationBackupFolder(const QString& dataDir, const QString& iniFile)
{
    const QString id = InstallationId(dataDir, iniFile);
    // Without an id of its own (Config.ini read-only) it keeps the shared folder.
    return id.isEmpty() ? BackupRootFolder() : QDir(BackupRootFolder()).filePath(id);
}

QString BackupFolder()
{
    const QString data = DataPath(QString());
    const QString folder = InstallationBackupFolder(data, CONFIG_INI);
    if (folder != BackupRootFolder() && QFileInfo(folder).isDir()) describeFolder(folder, data);
    return folder;
}

QString BackupCopyFolder(const QString& dataDir, const QString& iniFile)
{
    const QString chosen = ReadIniString(QStringLiteral("Main"), QStringLiteral("BackupCopyFolder"), QString(), iniFile).trimmed();
    if (chosen.isEmpty()) return {};
    const QString id = InstallationId(dataDir, iniFile);
    return id.isEmpty() ? chosen : QDir(chosen).filePath(id);
}

QString BackupCopyFolder() { return BackupCopyFolder(DataPath(QString()), CONFIG_INI); }

QStringList RestoreFolders()
{
    QStringList folders;
    for (const QString& f : {BackupFolder(), BackupCopyFolder(), BackupRootFolder()})
        if (!f.isEmpty() && QFileInfo(f).isDir() && !folders.contains(f)) folders << f;
    return folders;
}

bool CopyBackupTo(const QString& backupPath, const QString& folder, const BackupRetention& rule,
                  const QDateTime& now, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("无法创建备份副本目录：%1").arg(QDir::toNativeSeparators(folder)));
    removeStaleParts(folder);
    const QString target = QDir(folder).filePath(QFileInfo(backupPath).fileName());
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(backupPath, temp) || QFileInfo(temp).size() != QFileInfo(backupPath).size() || !SyncFile(temp)) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法把备份复制到：%1").arg(QDir::toNativeSeparators(folder)));
    }
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法把备份复制到：%1").arg(QDir::toNativeSeparators(folder)));
    }
    SyncFolder(folder);
    RotateBackups(folder, rule, now, target);
    return true;
}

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

namespace backup_engine {

bool VerifyFile(const QString& path, const QByteArray& key, const CipherSettings* cipher, bool quick,
                qint64* receipts, QString* error, const std::atomic_bool* cancel)
{
    if (!QFileInfo(path).isFile()) {
        if (error) *error = QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QString engine;
    sqlite3* db = OpenKeyed(path, key, SQLITE_OPEN_READONLY, &engine, cipher);
    bool ok = db != nullptr;
    if (ok && cancel)
        sqlite3_progress_handler(
            db, 10000, [](void* flag) { return static_cast<const std::atomic_bool*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic_bool*>(cancel));
    ok = ok && CheckWhole(db, receipts, &engine, quick);
    sqlite3_close(db);
    if (!ok && error)
        *error = QStringLiteral("文件已损坏、不是本程序的数据库，或不能用当前密钥打开：%1（%2）")
                     .arg(QDir::toNativeSeparators(path), engine);
    return ok;
}

} // namespace backup_engine

bool VerifyDatabaseFile(const QString& path, const QByteArray& key, qint64* receipts, QString* error,
                        const std::atomic_bool* cancel)
{
    return VerifyFile(path, key, nullptr, false, receipts, error, cancel);
}

QString MakeBackup(const QString& sourcePath, const QByteArray& key, const QString& folder,
                   const QDateTime& moment, QString* error, const std::atomic_bool* cancel, bool* sourceDamaged)
{
    if (sourceDamaged) *sourceDamaged = false;
    sqlite3* source = nullptr;
    try {
        source = OpenDatabaseFile(sourcePath, key);
    } catch (const DatabaseError& e) {
        if (error) *error = QStringLiteral("无法打开数据库：%1").arg(QString::fromUtf8(e.what()));
        return {};
    }
    const QString made = BackupFrom(source, key, folder, moment, error, cancel, sourceDamaged);
    sqlite3_close(source);
    return made;
}

FileCheck QuickCheckDatabaseFile(const QString& path, const QByteArray& key, QString* problem,
                                 const std::atomic_bool* cancel)
{
    QString engine;
    sqlite3* db = OpenKeyed(path, key, SQLITE_OPEN_READONLY, &engine);
    if (!db) {
        if (problem) *problem = engine;
        return FileCheck::Unreadable;
    }
    if (cancel)
        sqlite3_progress_handler(
            db, 10000, [](void* flag) { return static_cast<const std::atomic_bool*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic_bool*>(cancel));
    QString found;
    const bool damaged = QuickCheckFails(db, &found);
    const bool interrupted = (sqlite3_errcode(db) & 0xff) == SQLITE_INTERRUPT;
    sqlite3_close(db);
    if (problem) *problem = found;
    if (damaged) return FileCheck::Damaged;
    return found.isEmpty() && !interrupted ? FileCheck::Whole : FileCheck::Unreadable;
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
