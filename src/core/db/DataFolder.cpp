#include "core/db/DataFolder.h"

#include "core/db/DbConnection.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "core/db/SchemaUpgrade.h"
#include "core/base/AppContext.h"
#include "core/users/DailyCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

namespace {

const QString kConfig = QStringLiteral("Config.ini");
const QString kDatabase = QStringLiteral("Data.dll");

QString withSlash(const QString& dir)
{
    QString path = QDir::cleanPath(QDir(dir).absolutePath());
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

// A folder the user can write to: tried by writing, which also tells a
// read-only mount or a full disk.
bool canWrite(const QString& dir)
{
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".tallyfern-probe-XXXXXX")));
    return probe.open();
}

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes dir and the folders above it that are missing, each private to its owner
// (whatever the umask); folders that existed keep their rights.
bool makeFolder(const QString& dir)
{
    QStringList missing;
    for (QString d = QDir::cleanPath(dir); !QFileInfo::exists(d); d = QFileInfo(d).absolutePath()) {
        missing.prepend(d);
        if (QFileInfo(d).absolutePath() == d) break;
    }
    for (const QString& d : missing) {
        if (!QDir().mkdir(d) && !QFileInfo(d).isDir()) return false;
        QFile::setPermissions(d, kPrivateFolder);
    }
    return QFileInfo(dir).isDir();
}

// Copies a delivered file where none is; true when the target is there afterwards.
bool copyIfMissing(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target)) return true;
    if (!QFile::copy(source, target)) return false;
    QFile::setPermissions(target, kPrivateFile);
    return true;
}

} // namespace

DataFolderChoice ChooseDataFolder(const QString& programDir, const QString& chosen,
                                  const QString& userDataHome)
{
    if (!chosen.trimmed().isEmpty()) return {withSlash(chosen.trimmed()), DataFolderSource::Chosen};
    const QString beside = QDir(programDir).filePath(QStringLiteral("Data"));
    if (QFileInfo(beside).isDir() && canWrite(beside))
        return {withSlash(beside), DataFolderSource::BesideProgram};
    // XDG: a relative XDG_DATA_HOME is to be ignored.
    const QString home = !userDataHome.isEmpty() && QDir::isAbsolutePath(userDataHome)
                             ? userDataHome
                             : QDir::homePath() + QStringLiteral("/.local/share");
    return {withSlash(home + QStringLiteral("/Tallyfern/Data")), DataFolderSource::UserData};
}

DataFolderChoice ChooseDataFolder(const QString& dataOption)
{
    const QString chosen = !dataOption.isEmpty() ? dataOption : qEnvironmentVariable("TALLYFERN_DATA");
    return ChooseDataFolder(ProgramDir(), chosen, qEnvironmentVariable("XDG_DATA_HOME"));
}

QString SharedDataDir(const QString& programDir)
{
    for (const char* relative : {TF_SHARE_FROM_BIN, "share/tallyfern"}) {
        const QString dir = QDir(programDir).filePath(QString::fromUtf8(relative));
        if (QFileInfo(QDir(dir).filePath(kConfig)).isFile()) return withSlash(dir);
    }
    return {};
}

bool IsNewDataFolder(const QString& dataDir)
{
    const QDir dir(dataDir);
    if (QFileInfo::exists(dir.filePath(kDatabase))) return false;
    const QString ini = dir.filePath(kConfig);
    if (!QFileInfo::exists(ini)) return true;
    // A desk of the shared store keeps no database file.
    const QString main = QStringLiteral("Main");
    return ReadIniString(main, QStringLiteral("DBKey"), QString(), ini).isEmpty() &&
           ReadIniString(main, QStringLiteral("Store"), QString(), ini).trimmed().toLower() != u"postgresql";
}

bool InitInstallationDatabase(const QString& path, const std::optional<QByteArray>& key, QString* error)
{
    const QString ini = QFileInfo(path).absoluteDir().filePath(kConfig);
    const QByteArray use = key ? *key : EnsureDatabaseKey(ini).toUtf8();
    if (!key && use.isEmpty()) {
        *error = QStringLiteral("无法把数据库密钥写入 %1").arg(QDir::toNativeSeparators(ini));
        return false;
    }
    const QString schema = SchemaSql();
    if (schema.isEmpty()) {
        *error = QStringLiteral("程序缺少数据库结构（schema.sql）");
        return false;
    }
    try {
        CreatePreparedDatabase(path, schema, use, ini);
    } catch (const DatabaseError& e) {
        *error = QStringLiteral("无法建立数据库 %1：%2")
                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()));
        return false;
    }
    if (!EnsureDailyCodeSecret(ini)) {
        *error = QStringLiteral("无法把访问码密钥写入 %1").arg(QDir::toNativeSeparators(ini));
        return false;
    }
    return true;
}

bool MakeDataFolder(const QString& dataDir, QString* error)
{
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(dataDir));
    if (!makeFolder(dataDir)) {
        *error = QStringLiteral("无法建立数据目录 %1，请检查它所在的磁盘和文件夹权限。").arg(shown);
        return false;
    }
    if (!canWrite(dataDir)) {
        *error = QStringLiteral("数据目录 %1 不能写入（只读的磁盘或没有写入权限），请换一个目录，"
                                "或用 --data 指定可以写入的目录。")
                     .arg(shown);
        return false;
    }
    return true;
}

bool PrepareDataFolder(const QString& dataDir, const QString& shareDir, QString* error, bool* made)
{
    if (made) *made = false;
    if (!MakeDataFolder(dataDir, error)) return false;
    if (!IsNewDataFolder(dataDir)) return true;
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(dataDir));

    const QDir data(dataDir);
    const QDir share(shareDir);
    if (shareDir.isEmpty() || !QFileInfo(share.filePath(kConfig)).isFile()) {
        *error =
            QStringLiteral("找不到程序自带的文件（share/tallyfern），无法建立数据目录 %1，请重新安装程序。")
                .arg(shown);
        return false;
    }
    const bool hadConfig = QFileInfo::exists(data.filePath(kConfig));
    bool ok = copyIfMissing(share.filePath(kConfig), data.filePath(kConfig)) &&
              makeFolder(data.filePath(QStringLiteral("Template"))) &&
              makeFolder(data.filePath(QStringLiteral("Grid")));
    const QDir templates(share.filePath(QStringLiteral("Template")));
    for (const QString& name : templates.entryList(QDir::Files))
        ok = ok && copyIfMissing(templates.filePath(name), data.filePath(QStringLiteral("Template/") + name));
    if (!ok) {
        *error = QStringLiteral("无法把程序自带的文件复制到数据目录 %1。").arg(shown);
        return false;
    }
    if (!InitInstallationDatabase(data.filePath(kDatabase), std::nullopt, error)) {
        // Without its database the copied Config.ini would hold a key for nothing;
        // the next start lays the folder out again.
        if (!hadConfig) QFile::remove(data.filePath(kConfig));
        return false;
    }
    // Private whatever the umask of the process that made it.
    for (const QString& name : {kDatabase, kConfig})
        QFile::setPermissions(data.filePath(name), kPrivateFile);
    if (made) *made = true;
    return true;
}
