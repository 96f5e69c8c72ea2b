#include "core/settings/DesktopShortcut.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/db/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString g_desktopFolder;

// A string value of a desktop entry: backslash and control characters escaped,
// a leading blank kept as "\s" (readers trim plain blanks).
QString DesktopString(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    if (out.startsWith(u' ')) out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

// One Exec argument: quoted, with ", `, $ and \ escaped inside the quotes, "%"
// doubled (field codes), and the string escapes applied on top of that.
QString ExecArgument(const QString& arg)
{
    QString quoted;
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    return DesktopString(u'"' + quoted + u'"');
}

QString ExecutablePath()
{
    const QString name = QCoreApplication::instance()
                             ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                             : QStringLiteral("tallyfern");
    return ProgramDir() + name;
}

// The program's picture installed beside the executable; where the build did not
// put it there, it is written out from the program itself, so that desktops show
// the program's own icon. An installed program's icon is in the desktop's icon
// theme; a folder that cannot be written gets a generic one.
QString ShortcutIcon()
{
    const QString own = ProgramDir() + QStringLiteral("tallyfern.svg");
    const QString shared = SharedDataDir(ProgramDir());
    if (!QFileInfo::exists(own) && !shared.isEmpty() &&
        QFileInfo::exists(shared + QStringLiteral("../icons/hicolor/scalable/apps/") + DesktopAppId() +
                          QStringLiteral(".svg")))
        return DesktopAppId();
    if (!QFileInfo::exists(own) && QFile::copy(QStringLiteral(":/tallyfern.svg"), own))
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther);
    return QFileInfo::exists(own) ? own : QStringLiteral("application-x-executable");
}

QString StripTrailingSlash(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

} // namespace

QString DesktopFolder()
{
    if (!g_desktopFolder.isEmpty()) return g_desktopFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void SetDesktopFolder(const QString& folder)
{
    g_desktopFolder = folder;
}

bool CreateDesktopShortcut()
{
    try {
        const QString name =
            ReadIniString(QStringLiteral("Main"), QStringLiteral("ShortcutName"), ProductTitle(), CONFIG_INI);
        if (name.trimmed().isEmpty() || name.contains(u'/') || name.contains(QChar(0))) return false;
        const QString folder = DesktopFolder();
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;

        const QString programDir = StripTrailingSlash(ProgramDir());
        QString entry;
        entry += QLatin1String("[Desktop Entry]\n");
        entry += QLatin1String("Type=Application\n");
        entry += QLatin1String("Version=1.0\n");
        entry += QLatin1String("Name=") + DesktopString(name) + u'\n';
        entry += QLatin1String("Comment=") + DesktopString(name) + u'\n';
        entry += QLatin1String("Exec=") + ExecArgument(ExecutablePath()) + u'\n';
        entry += QLatin1String("Path=") + DesktopString(programDir) + u'\n';
        entry += QLatin1String("Icon=") + DesktopString(ShortcutIcon()) + u'\n';
        entry += QLatin1String("Terminal=false\n");

        const QString path = QDir(folder).filePath(name + QStringLiteral(".desktop"));
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        const QByteArray data = entry.toUtf8();
        if (f.write(data) != data.size()) {
            f.cancelWriting();
            return false;
        }
        if (!f.commit()) return false;
        // Desktops start only entries marked executable.
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
    } catch (...) {
        return false;
    }
}
