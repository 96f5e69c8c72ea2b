#include "app/StartupCheck.h"

#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "core/db/DbConnection.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DamageWatch.h"
#include "core/db/DatabaseCheck.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "core/db/PgStore.h"
#include "core/db/SchemaUpgrade.h"

#include <QFileInfo>

QString ChooseBackupFile(QWidget* parent)
{
    // The installation's own folder first; the second place and the folder older
    // versions shared are offered beside it, and opened when only they hold backups.
    const QStringList folders = RestoreFolders();
    QString start = BackupFolder();
    if (ListBackups(start).isEmpty())
        for (const QString& f : folders)
            if (!ListBackups(f).isEmpty()) {
                start = f;
                break;
            }
    return GetOpenFileName(parent, QStringLiteral("选择要恢复的备份"), start, QStringLiteral("数据库备份 (*.dll)"),
                           folders);
}

std::optional<QByteArray> KeyForBackup(const QString& path)
{
    // The recorded keys are tried first, so the operator is asked only when none of them fits.
    if (const auto key = KeyThatOpens(path, KnownDatabaseKeys())) return key;
    // Another computer's backup, or one made under a key this one no longer records.
    QString typed;
    if (!InputBox(QStringLiteral("备份的数据库密钥"),
                  QStringLiteral("所选备份用本机的数据库密钥打不开。\r请输入制作这个备份的电脑上 Data/Config.ini 中 "
                                 "[Main] 的 DBKey："),
                  typed) ||
        typed.trimmed().isEmpty())
        return std::nullopt;
    // The typed key is tried without surrounding blanks and returned only if it opens the file.
    if (const auto key = KeyThatOpens(path, {typed.trimmed().toUtf8()})) return key;
    ShowError(QStringLiteral("所选备份不能恢复：输入的密钥打不开它，或备份文件已损坏"));
    return std::nullopt;
}

namespace {
// A new installation: no database, no key of its own yet and no backups.
// It gets its own random key and a database made with it.
bool setUpNewInstallation()
{
    if (UsingPostgres() || QFileInfo::exists(DatabasePath())) return false;
    if (!ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), CONFIG_INI).isEmpty()) return false;
    if (!ListBackups(BackupFolder()).isEmpty()) return false;
    const QString key = EnsureDatabaseKey(IniFilePath(CONFIG_INI));
    if (key.isEmpty()) return false;
    try {
        CreatePreparedDatabase(DatabasePath(), SchemaSql(), key.toUtf8(), CONFIG_INI);
    } catch (const DatabaseError& e) {
        ShowError(QStringLiteral("无法建立新的数据库：%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    CloseConnection();
    return true;
}
} // namespace

bool CheckDatabaseAtStart()
{
    if (!UsingPostgres()) FinishDatabaseKeyChange();
    setUpNewInstallation();
    for (;;) {
        const DatabaseDiagnosis d = DiagnoseDatabase();
        if (d.fault == DatabaseFault::None) return true;
        QStringList buttons;
        if (d.offerRestore) buttons << QStringLiteral("从备份恢复…");
        buttons << QStringLiteral("退出");
        if (ShowChoice(QStringLiteral("无法打开数据库"), d.message, buttons, d.details) != 0 ||
            !d.offerRestore)
            return false;
        const QString backup = ChooseBackupFile(nullptr);
        if (backup.isEmpty()) continue;
        const auto key = KeyForBackup(backup);
        if (!key) continue;
        QString error;
        bool restored;
        {
            const BusyCursor busy;
            restored = RestoreBackup(backup, *key, &error);
        }
        if (restored) {
            ForgetDatabaseDamage();
            ShowDone(QStringLiteral("已从备份恢复数据库"));
        }
        else
            ShowError(error);
    }
}
