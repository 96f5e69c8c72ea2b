#include "core/receipts/ReceiptNumbering.h"

#include "core/base/AppContext.h"
#include "core/db/DataFolder.h"
#include "core/base/IniHelper.h"
#include "core/base/SearchFileHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <sodium.h>

// ---- desktop shortcut ---------------------------------------------------------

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

// ---- export folder --------------------------------------------------------------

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

// ---- number boxes ---------------------------------------------------------------

void NumericKeyPress(const QString& text, QChar& key)
{
    const char16_t c = key.unicode();
    if (c == u'\b' || (c >= u'0' && c <= u'9')) return;
    if ((c == u'.' || c == u'-') && !text.contains(key)) return;
    key = QChar(0);
}

// ---- daily access code ------------------------------------------------------------

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const QString kSecretKey = QStringLiteral("DailyCodeSecret");

} // namespace

QString DailyCodeSecret(const QString& iniFile)
{
    return ReadIniString(QStringLiteral("Main"), kSecretKey, QString(), iniFile);
}

bool EnsureDailyCodeSecret(const QString& iniFile)
{
    if (!DailyCodeSecret(iniFile).isEmpty()) return true;
    if (!SodiumReady()) return false;
    unsigned char random[32];
    char hex[2 * sizeof random + 1];
    randombytes_buf(random, sizeof random);
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    const bool written =
        WriteIniString(QStringLiteral("Main"), kSecretKey, QString::fromLatin1(hex), iniFile);
    sodium_memzero(random, sizeof random);
    sodium_memzero(hex, sizeof hex);
    return written && !DailyCodeSecret(iniFile).isEmpty();
}

QString DailyAccessCode(const QDate& day, const QString& iniFile)
{
    if (!day.isValid() || !SodiumReady()) return QString();
    // No secret, no code: a fixed stand-in would be the same for every school.
    const QByteArray secret = DailyCodeSecret(iniFile).toUtf8();
    if (secret.isEmpty()) return QString();
    unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(secret.constData()),
                       static_cast<unsigned long long>(secret.size()), nullptr, 0);
    const QByteArray message = day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()), key);
    sodium_memzero(key, sizeof key);
    const quint32 n =
        (quint32(mac[0]) << 24) | (quint32(mac[1]) << 16) | (quint32(mac[2]) << 8) | quint32(mac[3]);
    return QStringLiteral("%1").arg(n % 1000000u, 6, 10, QLatin1Char('0'));
}

namespace {
const QString kCodeFailures = QStringLiteral("DailyCodeFailures"); // "yyyy-MM-dd;N": today's wrong entries

int codeFailuresToday()
{
    const QStringList v = ReadIniString(QStringLiteral("Main"), kCodeFailures, QString(), CONFIG_INI).split(u';');
    return v.size() == 2 && v.at(0) == DateText(Now().date()) ? v.at(1).toInt() : 0;
}
} // namespace

bool DailyCodeLocked() { return codeFailuresToday() >= kDailyCodeTries; }

bool CheckDailyCode(const QString& entry)
{
    // Six digits fall to guessing unless wrong entries run out: a few a day.
    if (DailyCodeLocked()) return false;
    const QByteArray expected = DailyAccessCode(Now().date()).toUtf8();
    const QByteArray given = entry.toUtf8();
    const bool right = !expected.isEmpty() && given.size() == expected.size() &&
                       sodium_memcmp(given.constData(), expected.constData(), static_cast<size_t>(expected.size())) == 0;
    if (!right)
        WriteIniString(QStringLiteral("Main"), kCodeFailures,
                       DateText(Now().date()) + u';' + QString::number(codeFailuresToday() + 1), CONFIG_INI);
    return right;
}

QString DailyCodeLockedText()
{
    return QStringLiteral("今天已输错 %1 次密码，今天不能再使用，请明天再试").arg(kDailyCodeTries);
}

// ---- template list ------------------------------------------------------------------

QString TemplateFolder()
{
    return DataPath(QStringLiteral("Template/"));
}

TemplateList BuildTemplateList()
{
    TemplateList list;
    AppState::TemplateIndex =
        ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 0, CONFIG_INI);
    list.names = SearchFile(TemplateFolder(), QStringLiteral(".fr3"), true);
    // The template chosen while the program runs stays chosen wherever it now sorts.
    const int kept = AppState::TemplateName.isEmpty() ? -1 : int(list.names.indexOf(AppState::TemplateName));
    if (kept >= 0 && kept != AppState::TemplateIndex) {
        AppState::TemplateIndex = kept;
        WriteIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), kept, CONFIG_INI);
    }
    // The setting is a position: after a template file is removed it may point past the end.
    if (AppState::TemplateIndex > list.names.size() - 1 || AppState::TemplateIndex < 0) {
        AppState::TemplateIndex = 0;
        WriteIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 0, CONFIG_INI);
    }
    list.current = AppState::TemplateIndex;
    AppState::TemplateName = list.names.value(list.current);
    return list;
}

void SetCurrentTemplate(int index, const QString& name)
{
    AppState::TemplateIndex = index;
    AppState::TemplateName = name;
    WriteIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), index, CONFIG_INI);
}

QString CurrentTemplatePath()
{
    // Before any template list was built (or while the folder was empty) the setting decides.
    if (AppState::TemplateName.isEmpty()) BuildTemplateList();
    return AppState::TemplateName.isEmpty()
               ? QString()
               : TemplateFolder() + AppState::TemplateName + QStringLiteral(".fr3");
}
