#include "core/db/DatabaseCheck.h"
#include "core/db/PgStore.h"

#include "core/db/DbConnection.h"
#include "core/base/AppContext.h"
#include "core/db/EngineCodes.h"
#include "core/base/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <pwd.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// access() takes folders as well as files, so one helper serves both; it also fails for a path
// that does not exist.
bool writable(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

DatabaseDiagnosis fault(DatabaseFault kind, const QString& message, bool restore = false,
                        const QString& details = QString())
{
    return {kind, message, restore, details};
}

QString userName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// A path as a shell word, for the commands the messages suggest.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_./+:@%=,-]+$)"));
    if (plain.match(path).hasMatch()) return path;
    return u'\'' + QString(path).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// "…/Data.dll-wal：所有者 root（0），权限 0600", for the details; nothing for a missing file.
QString fileFacts(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    return QStringLiteral("\n%1：所有者 %2（%3），权限 %4")
        .arg(QDir::toNativeSeparators(path), userName(st.st_uid), QString::number(st.st_uid),
             QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
}

QString currentUserFacts()
{
    return QStringLiteral("当前用户：%1（%2）").arg(userName(::geteuid()), QString::number(::geteuid()));
}

// The -wal and -shm beside the file hold what was stored since the last
// checkpoint. Another user's (left by a run as root) or unwritable ones keep the
// engine from opening it, and removing them would lose those receipts. Owners
// are compared, not permission bits, which do not bind root; root itself may use
// files of the database's owner, as the engine gives the files it makes to them.
DatabaseDiagnosis checkLogFiles(const QString& path, const QString& file)
{
    struct stat db = {};
    ::stat(QFile::encodeName(path).constData(), &db);
    const uid_t me = ::geteuid();
    QStringList lines, foreign, unwritable;
    QString facts = currentUserFacts();
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString log = path + QLatin1String(suffix);
        struct stat st = {};
        if (::lstat(QFile::encodeName(log).constData(), &st) != 0) continue; // none: the engine makes it
        const QString shown = QDir::toNativeSeparators(log);
        if (st.st_uid != me && !(me == 0 && st.st_uid == db.st_uid)) {
            lines << QStringLiteral("%1（属于用户 %2）").arg(shown, userName(st.st_uid));
            foreign << shellWord(log);
        } else if (!writable(log)) {
            lines << QStringLiteral("%1（不能写入）").arg(shown);
            unwritable << shellWord(log);
        } else {
            continue;
        }
        facts += fileFacts(log);
    }
    if (lines.isEmpty()) return {};
    QStringList commands;
    if (!foreign.isEmpty())
        commands << QStringLiteral("sudo chown %1 %2").arg(shellWord(userName(me)), foreign.join(u' '));
    if (!unwritable.isEmpty()) commands << QStringLiteral("chmod u+rw %1").arg(unwritable.join(u' '));
    const QString listed = lines.join(u'\r');
    const QString what =
        foreign.isEmpty()
            ? QStringLiteral("数据库文件旁边的日志文件不能写入：\r%1\r\r").arg(listed)
            : QStringLiteral("数据库文件旁边的日志文件属于另一个用户，当前用户（%1）不能使用：\r%2\r\r"
                             "这通常是因为有人用 root（sudo）运行过本程序。")
                  .arg(userName(me), listed);
    return fault(
        DatabaseFault::LogNotOurs,
        what + QStringLiteral("这些文件里可能有最近保存的收据：请不要删除它们，也不要从备份恢复。"
                              "请在终端中让当前用户能读写它们：\r%1\r然后再启动程序。\r\r数据库文件：%2")
                   .arg(commands.join(u'\r'), file),
        false, facts);
}

// A refusal the engine names by its code: a full disk, a failing drive, files
// the user may not open. Restoring a backup helps none of them and would put
// older receipts in place of good ones.
DatabaseDiagnosis diagnoseByCode(int code, const QString& path, const QString& file, const QString& details)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL ||
        code == (SQLITE_IOERR | (19 << 8))) { // IOERR_SHMSIZE: no room for the index
        const QStorageInfo disk(folder);
        const double mb = double(disk.bytesAvailable()) / (1024 * 1024);
        return fault(DatabaseFault::DiskFull,
                     QStringLiteral(
                         "数据库所在的磁盘已满，数据库文件打不开：\r%1\r\r这个磁盘现在的可用空间：%2 MB。"
                         "请删除或移走这个磁盘上不需要的文件（Data 目录中的文件除外），腾出空间后再启动程序。"
                         "这不是数据库文件的问题，不需要从备份恢复。")
                         .arg(file, QString::number(std::max(mb, 0.0), 'f', 1)),
                     false, details);
    }
    if (primary == SQLITE_IOERR)
        return fault(
            DatabaseFault::DiskError,
            QStringLiteral(
                "读写数据库文件时磁盘出错：\r%1\r\r可能是硬盘、U 盘或网络驱动器出了故障，或者连接断开了。"
                "请检查存放数据的磁盘（U 盘是否插好，网络驱动器是否连通），然后再启动程序。"
                "出错的是磁盘，数据库文件本身可能是完好的：请不要从备份恢复；磁盘一直出错时，"
                "请把整个 Data 目录复制到好的磁盘上。")
                .arg(file),
            false, details);
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
        (primary == SQLITE_READONLY && code != (SQLITE_READONLY | (4 << 8)))) { // but READONLY_DBMOVED
        QString facts = currentUserFacts();
        for (const QString& p : {folder, path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            facts += fileFacts(p);
        const QString me = userName(::geteuid());
        const QString name = QFileInfo(path).fileName();
        return fault(
            DatabaseFault::NoAccess,
            QStringLiteral("当前用户（%1）没有权限打开数据库文件：\r%2\r\r请让当前用户能读写数据目录 %3 "
                           "及其中的 %4、%4-wal、%4-shm，例如在终端中运行：\rsudo chown -R %5 %6\r"
                           "然后再启动程序。请不要删除这些文件，也不需要从备份恢复。")
                .arg(me, file, QDir::toNativeSeparators(folder), name, shellWord(me), shellWord(folder)),
            false, details + u'\n' + facts);
    }
    return fault(DatabaseFault::Other,
                 QStringLiteral(
                     "打开数据库文件时出错：\r%1\r\r数据库引擎的报告：%2\r\r请把这个提示（连同【详细信息】）"
                     "告诉负责这台电脑的人员。")
                     .arg(file, details),
                 false, details);
}

// The shared store: the server answers, and holds the program's tables.
DatabaseDiagnosis diagnoseServer()
{
    const PgSettings s = ReadPgSettings();
    QString error;
    PGconn* pg = PgConnect(s, &error);
    if (!pg)
        return fault(DatabaseFault::Other,
                     QStringLiteral("%1\r\r服务器：%2\r请检查网络、服务器是否在运行，以及 Data\\Config.ini 中 [PostgreSQL] "
                                    "的设置（密码放在本用户的 .pgpass 文件中）。")
                         .arg(error, PgDescription(s)));
    Query q;
    // to_regclass gives null for an absent table instead of an error, so ok tells whether the
    // query ran and the value tells whether the table is there.
    const bool ok = PgFetch(pg, q, QStringLiteral("select to_regclass('tb_receiptmain') is not null"), {}, &error);
    // Needs the connection still open, and is skipped when the table is absent: then the advice to
    // create the tables applies, not one about an old schema.
    const QString outdated = ok && q.asInteger(0, 0) == 1 ? PgSchemaProblem(pg, s) : QString();
    PgClose(pg);
    if (!outdated.isEmpty())
        return fault(DatabaseFault::Other, QStringLiteral("%1\r\r服务器：%2").arg(outdated, PgDescription(s)));
    if (!ok || q.asInteger(0, 0) != 1)
        return fault(DatabaseFault::Other,
                     QStringLiteral("服务器上的数据库还没有本程序的数据表：%1\r\r请先用 tallyfern-admin init-db --pg "
                                    "建立数据表，或用 tallyfern-admin copy-to-pg 把原来的数据库复制过去。%2")
                         .arg(PgDescription(s), ok ? QString() : QStringLiteral("\r\r") + error));
    return {};
}

} // namespace

DatabaseDiagnosis DiagnoseDatabase()
{
    if (UsingPostgres()) return diagnoseServer();
    const QString path = DatabasePath();
    const QString file = QDir::toNativeSeparators(path);
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString ini = QDir::toNativeSeparators(IniFilePath(CONFIG_INI));
    if (!QFileInfo(path).isFile())
        return fault(DatabaseFault::Missing,
                     QStringLiteral("找不到数据库文件：\r%1\r\r程序不会新建空的数据库来代替它。请把数据库文件放回这个位置，"
                                    "或选【从备份恢复】。")
                         .arg(file),
                     true);
    if (!writable(QFileInfo(path).absolutePath()))
        return fault(DatabaseFault::FolderReadOnly,
                     QStringLiteral("数据目录不能写入：\r%1\r\r程序在这个目录中保存收据及数据库的日志文件。"
                                    "请让当前用户对该目录有写入权限后再启动程序。")
                         .arg(folder));
    if (!writable(path))
        return fault(DatabaseFault::FileReadOnly,
                     QStringLiteral("数据库文件是只读的：\r%1\r\r请去掉它的只读属性，或让当前用户有写入权限后再启动程序。")
                         .arg(file));

    if (const DatabaseDiagnosis logs = checkLogFiles(path, file); logs.fault != DatabaseFault::None)
        return logs;

    QString error;
    int code = 0;
    if (Connection(&error, &code)) return {};

    const int primary = code & 0xff;
    const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    // The engine's own words: the busy message reaching here is already ours.
    const QString details =
        code ? EngineCodeText(code, busy ? QString::fromUtf8(sqlite3_errstr(code)) : error) : error;
    if (busy)
        return fault(DatabaseFault::Locked, QStringLiteral("%1\r\r数据库文件：%2").arg(error, file), false,
                     details);
    // What is left says nothing about the disk or the rights: the file's first
    // bytes and size tell a plain file, a cut one and a wrong key apart.
    if (code != 0 && primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT)
        return diagnoseByCode(code, path, file, details);

    QFile f(path);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly)) head = f.read(16);
    const qint64 size = f.size();
    if (head == QByteArray("SQLite format 3", 16)) {
        if (!AppState::DBPwdEmpty)
            return fault(
                DatabaseFault::PlainButKeyed,
                QStringLiteral("数据库文件没有加密，而设置中它是加密的：\r%1\r\r如果这个文件本来就没有加密，"
                               "请在 %2 的 [Main] 中加上 DBPwdEmpty=1；否则请选【从备份恢复】。")
                    .arg(file, ini),
                true, details);
        return fault(DatabaseFault::NotADatabase,
                     QStringLiteral("数据库文件已损坏：\r%1\r\r请选【从备份恢复】。").arg(file), true,
                     details);
    }
    // Encrypted files are whole pages; anything else is not one.
    if (size < 1024 || size % 512 != 0)
        return fault(
            DatabaseFault::NotADatabase,
            QStringLiteral("这不是本程序的数据库文件，或文件已损坏（被截断）：\r%1\r\r请选【从备份恢复】。")
                .arg(file),
            true, details);
    // The key opened the first page, but what it leads to is broken.
    if (primary == SQLITE_CORRUPT)
        return fault(DatabaseFault::Damaged,
                     QStringLiteral("数据库文件已损坏：\r%1\r\r"
                                    "请选【从备份恢复】（恢复前，程序会把现在的文件另存到备份目录中）。")
                         .arg(file),
                     true, details);
    if (!AppState::DBPwdEmpty)
        return fault(
            DatabaseFault::KeyOrDamaged,
            QStringLiteral("用设置中的密钥打不开数据库文件：\r%1\r\r可能是 %2 中 [Main] 的 DBKey 被改动了"
                           "（请改回原来的密钥），也可能是文件已损坏（请选【从备份恢复】）。")
                .arg(file, ini),
            true, details);
    return fault(
        DatabaseFault::KeyOrDamaged,
        QStringLiteral("数据库文件是加密的，而设置中它没有加密（DBPwdEmpty）：\r%1\r\r请删去 %2 中 [Main] 的 "
                       "DBPwdEmpty，或选【从备份恢复】。")
            .arg(file, ini),
        true, details);
}
