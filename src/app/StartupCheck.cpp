#include "app/StartupCheck.h"

#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "core/db/Backup.h"
#include "core/db/DatabaseCheck.h"

QString ChooseBackupFile(QWidget* parent)
{
    return GetOpenFileName(parent, QStringLiteral("选择要恢复的备份"), BackupFolder(),
                           QStringLiteral("数据库备份 (*.dll)"));
}

bool CheckDatabaseAtStart()
{
    for (;;) {
        const DatabaseDiagnosis d = DiagnoseDatabase();
        if (d.fault == DatabaseFault::None) return true;
        QStringList buttons;
        if (d.offerRestore) buttons << QStringLiteral("从备份恢复…");
        buttons << QStringLiteral("退出");
        if (ShowChoice(QStringLiteral("无法打开数据库"), d.message, buttons) != 0 || !d.offerRestore) return false;
        const QString backup = ChooseBackupFile(nullptr);
        if (backup.isEmpty()) continue;
        QString error;
        bool restored;
        {
            const BusyCursor busy;
            restored = RestoreBackup(backup, &error);
        }
        if (restored)
            ShowDone(QStringLiteral("已从备份恢复数据库"));
        else
            ShowError(error);
    }
}
