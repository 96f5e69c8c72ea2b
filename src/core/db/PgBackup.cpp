#include "core/db/PgBackup.h"

#include "core/db/Backup.h"
#include "core/db/PgStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

namespace {

// A school's database dumps in seconds; a dump still running after an hour
// hangs on a server or a network that no longer answers.
constexpr int kDumpLimitMs = 60 * 60 * 1000;
constexpr int kListLimitMs = 10 * 60 * 1000;
// Enough of a tool's complaint for the message; its last lines say why it stopped.
constexpr qsizetype kMessageLimit = 2000;

struct Child
{
    bool started = false, finished = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// One run of a tool, without a shell, its standard input empty.
Child run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int limitMs,
          bool keepOutput)
{
    Child c;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!keepOutput) p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted()) {
        c.err = p.errorString();
        return c;
    }
    c.started = true;
    c.finished = p.waitForFinished(limitMs);
    if (!c.finished) {
        p.kill();
        p.waitForFinished(-1);
    }
    c.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (keepOutput) c.out = p.readAllStandardOutput();
    c.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (c.err.size() > kMessageLimit) c.err = QStringLiteral("…") + c.err.right(kMessageLimit);
    return c;
}

// What went wrong with a run of tool, or empty when it ended well.
QString runProblem(const QString& tool, const Child& c, int limitMs)
{
    if (!c.started) return QStringLiteral("无法启动 %1：%2").arg(tool, c.err);
    if (!c.finished) return QStringLiteral("%1 在 %2 分钟内没有结束，已中止").arg(tool).arg(limitMs / 60000);
    if (c.exitCode == 0) return {};
    QString text = QStringLiteral("%1 失败（退出码 %2）").arg(tool).arg(c.exitCode);
    if (!c.err.isEmpty()) text += QStringLiteral("：") + c.err;
    if (c.err.contains(QLatin1String("server version mismatch")))
        text +=
            QStringLiteral("\n服务器的版本比这台电脑上的 %1 新：请安装与服务器相同版本的 postgresql-client。")
                .arg(tool);
    return text;
}

// The table of contents lists the receipts' rows: a dump of this program's database.
bool namesReceipts(const QByteArray& toc)
{
    static const QRegularExpression re(
        QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA \\S+ tb_receiptmain(\\s|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return re.match(QString::fromUtf8(toc)).hasMatch();
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// As libpq tells a connection string from a database name.
bool isConnectionString(const QString& text)
{
    return text.contains(u'=') || text.startsWith(QLatin1String("postgresql://")) ||
           text.startsWith(QLatin1String("postgres://"));
}

} // namespace

QString PgBackupSuffix()
{
    return QStringLiteral(".dump");
}

bool PgConnInfoEnvironment(const QString& conninfo, QList<std::pair<QByteArray, QByteArray>>* vars,
                           QString* error)
{
    const auto fail = [&](const QString& text) {
        vars->clear();
        if (error) *error = text;
        return false;
    };
    vars->clear();
    QStringList given, refused;
    QByteArray service;
    if (!isConnectionString(conninfo)) {
        if (!conninfo.isEmpty()) vars->append({QByteArrayLiteral("PGDATABASE"), conninfo.toUtf8()});
    } else {
        char* message = nullptr;
        PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message);
        if (!options) {
            const QString why = QString::fromUtf8(message ? message : "").trimmed();
            PQfreemem(message);
            return fail(QStringLiteral("无法读取连接串：%1").arg(why));
        }
        for (const PQconninfoOption* o = options; o->keyword; ++o) {
            if (!o->val) continue;
            const QString keyword = QString::fromLatin1(o->keyword);
            if (!o->envvar) {
                refused << keyword;
                continue;
            }
            if (keyword == QLatin1String("service"))
                service = o->val;
            else
                given << keyword;
            vars->append({QByteArray(o->envvar), QByteArray(o->val)});
        }
        PQconninfoFree(options);
    }
    if (!refused.isEmpty())
        return fail(
            QStringLiteral("连接串中的 %1 没有对应的环境变量，无法交给 pg_dump（命令行上的连接串人人可见）。"
                           "请去掉它，或把它写进 pg_service.conf 的一个服务，再只用 service=服务名")
                .arg(refused.join(QStringLiteral("、"))));
    const bool serviceFromEnvironment = service.isEmpty() && !qEnvironmentVariableIsEmpty("PGSERVICE");
    if ((!service.isEmpty() || serviceFromEnvironment) && !given.isEmpty())
        return fail(
            QStringLiteral(
                "连接串给出了 %1，又给出了 %2：pg_dump 从环境变量读取连接参数时，服务文件中的设置优先于它们。"
                "请把这些参数写进该服务，或者不用服务")
                .arg(serviceFromEnvironment ? QStringLiteral("服务（环境变量 PGSERVICE）")
                                            : QStringLiteral("service=") + QString::fromUtf8(service),
                     given.join(QStringLiteral("、"))));
    const auto named = [&](const char* var) {
        for (const auto& [k, v] : *vars)
            if (k == var) return true;
        return false;
    };
    if (!named("PGSSLMODE"))
        if (const QByteArray mode = PgConnInfoSslMode(conninfo); !mode.isEmpty())
            vars->append({QByteArrayLiteral("PGSSLMODE"), mode});
    if (!named("PGCONNECT_TIMEOUT") && qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT"))
        vars->append({QByteArrayLiteral("PGCONNECT_TIMEOUT"), QByteArrayLiteral("10")});
    return true;
}

QString MakePgBackup(const QString& conninfo, const QString& folder, const QDateTime& moment, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    QList<std::pair<QByteArray, QByteArray>> vars;
    QString problem;
    if (!PgConnInfoEnvironment(conninfo, &vars, &problem)) return fail(problem);
    const QString dumpTool = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    const QString listTool = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    for (const auto& [path, name] : {std::pair{dumpTool, "pg_dump"}, std::pair{listTool, "pg_restore"}})
        if (path.isEmpty())
            return fail(QStringLiteral("找不到 %1：请安装 postgresql-client（版本不低于服务器的）")
                            .arg(QLatin1String(name)));

    const QDir dir(folder);
    const bool existed = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("无法创建备份目录：%1").arg(QDir::toNativeSeparators(folder)));
    // The dump holds the installation's secrets: a folder made here is the owner's alone.
    if (!existed) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RemoveStaleBackupParts(folder, PgBackupSuffix());

    // Nothing stays behind when no backup came of it: not the temporary file,
    // nor a folder made for it.
    QString temp;
    const auto discard = [&](const QString& text) {
        if (!temp.isEmpty()) QFile::remove(temp);
        if (!existed) QDir().rmdir(folder);
        return fail(text);
    };
    // The temporary file is made here, private and new, before pg_dump fills it:
    // no other user reads it even for a moment, and no one else's is overwritten.
    // Two backups in one second get neighbouring names.
    QString target;
    QDateTime at = moment;
    for (int i = 0; i < 60 && temp.isEmpty(); ++i, at = at.addSecs(1)) {
        target = dir.absoluteFilePath(BackupFileName(at, PgBackupSuffix()));
        if (QFileInfo::exists(target)) continue;
        const QString part = target + QStringLiteral(".part");
        const int fd =
            ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            temp = part;
        } else if (errno != EEXIST) {
            return discard(
                QStringLiteral("无法在备份目录中写入文件：%1（%2）")
                    .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    if (temp.isEmpty())
        return discard(QStringLiteral("备份文件已存在：%1").arg(QDir::toNativeSeparators(target)));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars)
        env.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    // --no-password: a missing password is an error, never a prompt on the terminal.
    const Child dump = run(dumpTool,
                           {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                            QStringLiteral("--file=") + temp},
                           env, kDumpLimitMs, false);
    if (const QString why = runProblem(QStringLiteral("pg_dump"), dump, kDumpLimitMs); !why.isEmpty())
        return discard(QStringLiteral("数据库没有备份：") + why);

    // The file reads as an archive, and it holds the receipts.
    const Child list = run(listTool, {QStringLiteral("--list"), temp},
                           QProcessEnvironment::systemEnvironment(), kListLimitMs, true);
    if (const QString why = runProblem(QStringLiteral("pg_restore --list"), list, kListLimitMs);
        !why.isEmpty())
        return discard(QStringLiteral("备份校验失败：") + why);
    if (!namesReceipts(list.out))
        return discard(QStringLiteral(
            "备份校验失败：备份的内容列表中没有收据表 tb_ReceiptMain 的数据，连接的可能不是本程序的数据库"));

    if (!syncFile(temp) || !QFile::rename(temp, target))
        return discard(QStringLiteral("无法写入备份文件：%1").arg(QDir::toNativeSeparators(target)));
    // The new name itself survives a power cut only once the folder is synced.
    syncFolder(dir.absolutePath());
    return target;
}
