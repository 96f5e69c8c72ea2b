#include "core/settings/Guide.h"

#include "core/base/AppContext.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QStringList GuideFolders()
{
    return {ProgramDir() + QStringLiteral("guide"), QStringLiteral("/usr/share/tallyfern/guide"),
            QStringLiteral("/usr/share/doc/tallyfern/guide")};
}

QString GuidePath()
{
    for (const QString& folder : GuideFolders())
        if (QFileInfo(folder + QStringLiteral("/index.html")).isFile()) return QDir::cleanPath(folder);
    return {};
}

QString GuideUrl(const QString& anchor)
{
    const QString folder = GuidePath();
    if (folder.isEmpty()) return {};
    QUrl url = QUrl::fromLocalFile(folder + QStringLiteral("/index.html"));
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
}
