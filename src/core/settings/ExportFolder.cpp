#include "core/settings/ExportFolder.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"

#include <QDir>
#include <QFileInfo>

QString ExportFolder()
{
    const QString folder =
        ReadIniString(QStringLiteral("Main"), QStringLiteral("ExportFolder"), QString(), CONFIG_INI).trimmed();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void RememberExportFolder(const QString& exportedFile)
{
    WriteIniString(QStringLiteral("Main"), QStringLiteral("ExportFolder"), QFileInfo(exportedFile).absolutePath(),
                   CONFIG_INI);
}
