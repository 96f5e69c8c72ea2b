// Restoring a backup in place of the program's database (see Backup.h).

#include "core/db/Backup.h"
#include "core/db/BackupEngine.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/DbEncryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

using namespace backup_engine;

namespace {

const QString kPattern = QStringLiteral("yyyyMMdd-HHmmss");

// How long a restore waits for a program that has the database open to let go.
constexpr int kHoldWaitMs = 2000;

struct Closer
{
    sqlite3*& db;
    ~Closer()
    {
        if (db) sqlite3_close(db);
        db = nullptr;
    }
};

enum class Hold { Taken, Busy, Unreadable };

// The current database held exclusively: no other connection, in this program
// or another, may have it open meanwhile, and none can open it until the hold
// ends. A file that does not open with the key (damaged, another key) is not
// held; nobody can be working on it.
Hold holdDatabase(const QString& path, const QByteArray& key, sqlite3** held, QString* engine)
{
    *held = OpenKeyed(path, key, SQLITE_OPEN_READWRITE, engine);
    if (!*held) return Hold::Unreadable;
    sqlite3_busy_timeout(*held, kHoldWaitMs);
    if (Exec(*held, "pragma locking_mode=EXCLUSIVE; select count(*) from sqlite_master;", engine)) return Hold::Taken;
    const int code = sqlite3_errcode(*held) & 0xff;
    sqlite3_close(*held);
    *held = nullptr;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED ? Hold::Busy : Hold::Unreadable;
}

// The current data is kept before it is replaced: backed up through the hold,
// or, when it cannot be read, byte for byte with its log.
bool keepCurrent(sqlite3* held, const QString& current, const QByteArray& key, QString* error)
{
    const QString folder = BackupFolder();
    QString backupError = QStringLiteral("无法打开");
    if (held && !BackupFrom(held, key, folder, Now(), &backupError).isEmpty()) return true;
    const QString stem = QDir(folder).filePath(QStringLiteral("Data-%1-damaged").arg(Now().toString(kPattern)));
    if (!QDir().mkpath(folder) || !QFile::copy(current, stem + QStringLiteral(".dll"))) {
        if (error) *error = QStringLiteral("恢复前无法保存当前数据库（%1），未做任何更改").arg(backupError);
        return false;
    }
    if (QFileInfo::exists(current + QStringLiteral("-wal")))
        QFile::copy(current + QStringLiteral("-wal"), stem + QStringLiteral(".dll-wal"));
    return true;
}

} // namespace

bool RestoreBackup(const QString& backupPath, const QByteArray& backupKey, QString* error, qint64 expectedReceipts)
{
    const QByteArray key = KeyInForce();
    if (backupKey == key) return RestoreBackup(backupPath, error, expectedReceipts);
    // A backup made under another key (before 更换数据库密钥, or another
    // installation's) comes in as a copy under this installation's key.
    const QString rekeyed = DatabasePath() + QStringLiteral(".rekeyed");
    try {
        ExportDatabaseFile(backupPath, backupKey, rekeyed, key);
    } catch (const DatabaseError& e) {
        if (error) *error = QStringLiteral("所选备份不能恢复：%1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    const bool ok = RestoreBackup(rekeyed, error, expectedReceipts);
    RemoveWithCompanions(rekeyed);
    return ok;
}

bool RestoreBackup(const QString& backupPath, QString* error, qint64 expectedReceipts)
{
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QByteArray key = KeyInForce();
    const QString current = DatabasePath();
    const QString incoming = current + QStringLiteral(".restore");
    if (!QFileInfo(backupPath).isFile())
        return fail(QStringLiteral("所选备份不能恢复：文件不存在：%1").arg(QDir::toNativeSeparators(backupPath)));

    // 1. What the backup holds, read once: with the -wal beside it, checked whole,
    // counted, and copied by the engine from that same read.
    {
        QString engine;
        sqlite3* source = OpenKeyed(backupPath, key, SQLITE_OPEN_READONLY, &engine);
        const Closer closeSource{source};
        qint64 receipts = -1;
        const bool read = source && Exec(source, "begin; select count(*) from sqlite_master;", &engine) &&
                          CheckWhole(source, &receipts, &engine);
        if (!read)
            return fail(QStringLiteral("所选备份不能恢复：文件已损坏、不是本程序的数据库，或不能用当前密钥打开：%1（%2）")
                            .arg(QDir::toNativeSeparators(backupPath), engine));
        if (expectedReceipts >= 0 && receipts != expectedReceipts)
            return fail(QStringLiteral("所选备份在确认之后有了变化（现有 %1 张收据，确认时是 %2 张），未做任何更改")
                            .arg(receipts)
                            .arg(expectedReceipts));
        if (!CopyDatabase(source, incoming, key, &engine))
            return fail(QStringLiteral("无法复制备份文件到数据目录（%1），未做任何更改").arg(engine));
        Exec(source, "commit;", nullptr);
    }
    QFile(incoming).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // 2. The current file, held so that nothing writes to it while it is kept and replaced.
    CloseConnection();
    sqlite3* held = nullptr;
    const Closer release{held};
    if (QFileInfo::exists(current)) {
        QString engine;
        if (holdDatabase(current, key, &held, &engine) == Hold::Busy) {
            RemoveWithCompanions(incoming);
            return fail(QStringLiteral("数据库正被另一个程序使用（例如在同一个数据目录上打开的本程序或 tallyfern-admin），"
                                       "请先关闭它再恢复。未做任何更改。"));
        }
        // Nothing is lost by a restore: the current data is kept first.
        if (!keepCurrent(held, current, key, error)) {
            RemoveWithCompanions(incoming);
            return false;
        }
    }

    // 3. In place: the new file is on the disk before it takes the name, the name after.
    if (std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(current).constData()) != 0) {
        RemoveWithCompanions(incoming);
        return fail(QStringLiteral("无法替换数据库文件：%1").arg(QDir::toNativeSeparators(current)));
    }
    SyncFolder(QFileInfo(current).absolutePath());
    // The old file's log goes with the hold; it must not be applied to the restored one.
    if (held) sqlite3_close(held);
    held = nullptr;
    QFile::remove(current + QStringLiteral("-wal"));
    QFile::remove(current + QStringLiteral("-shm"));
    QString engine;
    if (!Connection(&engine)) return fail(QStringLiteral("恢复后无法连接数据库：%1").arg(engine));
    return true;
}
