#include "app/StartupCheck.h"

#include "app/Messages.h"
#include "data/Backup.h"
#include "data/DatabaseCheck.h"

#include <QApplication>

bool CheckDatabaseAtStart()
{
    for (;;) {
        const DatabaseDiagnosis d = DiagnoseDatabase();
        if (d.fault == DatabaseFault::None) return true;
        QStringList buttons;
        if (d.offerRestore) buttons << QStringLiteral("从备份恢复…");
        buttons << QStringLiteral("退出");
        if (ShowChoice(QStringLiteral("无法打开数据库"), d.message, buttons) != 0 || !d.offerRestore) return false;
        const QString backup = GetOpenFileName(nullptr, QStringLiteral("选择要恢复的备份"), BackupFolder(),
                                               QStringLiteral("数据库备份 (*.dll)"));
        if (backup.isEmpty()) continue;
        QString error;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool restored = RestoreBackup(backup, &error);
        QApplication::restoreOverrideCursor();
        if (restored)
            ShowDone(QStringLiteral("已从备份恢复数据库"));
        else
            ShowError(error);
    }
}
