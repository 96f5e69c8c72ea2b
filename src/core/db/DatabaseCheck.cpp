/*
 * Finds out why the program's database does not open and returns a fault kind, a message for the
 * user and whether a restore is offered. With PostgreSQL in use the server is asked instead of the
 * file. Otherwise cheap checks of the file and its folder come first, then a real connection, and
 * the file's first bytes and size are read only after that connection has failed. The order
 * matters, because later messages take the earlier checks as passed. A default-constructed
 * diagnosis means that nothing is wrong.
 */
#include "core/db/DatabaseCheck.h"
#include "core/db/PgStore.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

// access() takes folders as well as files, so one helper serves both; it also fails for a path
// that does not exist.
bool writable(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

DatabaseDiagnosis fault(DatabaseFault kind, const QString& message, bool restore = false)
{
    return {kind, message, restore};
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
    // isFile() is false for a folder too, so a folder of that name is also reported as missing.
    if (!QFileInfo(path).isFile())
        return fault(DatabaseFault::Missing,
                     QStringLiteral("找不到数据库文件：\r%1\r\r程序不会新建空的数据库来代替它。请把数据库文件放回这个位置，"
                                    "或选【从备份恢复】。")
                         .arg(file),
                     true);
    // A writable file is not enough: SQLite creates its journal or log beside the database.
    if (!writable(QFileInfo(path).absolutePath()))
        return fault(DatabaseFault::FolderReadOnly,
                     QStringLiteral("数据目录不能写入：\r%1\r\r程序在这个目录中保存收据及数据库的日志文件。"
                                    "请让当前用户对该目录有写入权限后再启动程序。")
                         .arg(folder));
    if (!writable(path))
        return fault(DatabaseFault::FileReadOnly,
                     QStringLiteral("数据库文件是只读的：\r%1\r\r请去掉它的只读属性，或让当前用户有写入权限后再启动程序。")
                         .arg(file));

    QString error;
    if (Connection(&error)) return {};

    QFile f(path);
    QByteArray head;
    // If the file cannot be read, head stays empty and the header test below simply does not
    // match.
    if (f.open(QIODevice::ReadOnly)) head = f.read(16);
    const qint64 size = f.size();
    // Recognised by the opening words of the connection's error text, so the two wordings must
    // change together. Tested before the contents, since a file that is merely in use can be
    // perfectly whole.
    if (error.startsWith(QStringLiteral("数据库正被另一个程序占用")))
        return fault(DatabaseFault::Locked, QStringLiteral("%1\r\r数据库文件：%2").arg(error, file));
    // The 15 letters and their closing zero byte make the 16 bytes that begin a plain SQLite file.
    // SQLCipher does not leave them readable by default, so finding them means the file is not
    // encrypted.
    if (head == QByteArray("SQLite format 3", 16)) {
        if (!AppState::DBPwdEmpty)
            return fault(DatabaseFault::PlainButKeyed,
                         QStringLiteral("数据库文件没有加密，而设置中它是加密的：\r%1\r\r如果这个文件本来就没有加密，"
                                        "请在 %2 的 [Main] 中加上 DBPwdEmpty=1；否则请选【从备份恢复】。")
                             .arg(file, ini),
                         true);
        return fault(DatabaseFault::NotADatabase,
                     QStringLiteral("数据库文件已损坏：\r%1\r\r（%2）\r\r请选【从备份恢复】。").arg(file, error), true);
    }
    // Encrypted files are whole pages; anything else is not one.
    if (size < 1024 || size % 512 != 0)
        return fault(DatabaseFault::NotADatabase,
                     QStringLiteral("这不是本程序的数据库文件，或文件已损坏（被截断）：\r%1\r\r请选【从备份恢复】。").arg(file),
                     true);
    // No plain header, but a plausible size: 4096 bytes gets here, 4100 does not (remainder 4). A
    // wrong key and damaged pages look alike from outside, so the message names both.
    if (!AppState::DBPwdEmpty)
        return fault(DatabaseFault::KeyOrDamaged,
                     QStringLiteral("用设置中的密钥打不开数据库文件：\r%1\r\r可能是 %2 中 [Main] 的 DBKey 被改动了"
                                    "（请改回原来的密钥），也可能是文件已损坏（请选【从备份恢复】）。")
                         .arg(file, ini),
                     true);
    return fault(DatabaseFault::KeyOrDamaged,
                 QStringLiteral("数据库文件是加密的，而设置中它没有加密（DBPwdEmpty）：\r%1\r\r请删去 %2 中 [Main] 的 "
                                "DBPwdEmpty，或选【从备份恢复】。")
                     .arg(file, ini),
                 true);
}
