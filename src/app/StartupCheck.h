#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Before the sign-in window: when the database cannot be opened, says why once,
// offering 退出 and, where a backup helps, 从备份恢复. True when it opens.
bool CheckDatabaseAtStart();

class QWidget;
// The file dialog for a backup to restore, opened in the backup folder; empty when cancelled.
QString ChooseBackupFile(QWidget* parent);
// The key a chosen backup opens with: the installation's own keys first, then
// one the operator types; nothing when none opens it (said) or it was cancelled.
std::optional<QByteArray> KeyForBackup(const QString& path);
