#include "widgets/Shell.h"

#include "widgets/Messages.h"
#include "core/base/NumericKey.h"

#include <QDesktopServices>
#include <QDir>
#include <QMimeDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
// While this is empty the real desktop is used; once it is set, g_openerFinds is the result
// OpenWithShell returns.
std::function<void(const QString&)> g_opener;
bool g_openerFinds = true;

// The desktop's default application for a MIME type, as xdg-open would choose it.
bool hasDefaultApplication(const QString& mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // Also false when xdg-mime fails to start. The calling thread blocks here for up to five
    // seconds; the wait after the kill lets the process end before query is destroyed.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

// Whether some program will take the address. The desktop's opener starts without
// waiting and reports success even when it then finds nothing, so ask first.
bool hasHandler(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString mime = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
        return hasDefaultApplication(mime);
    }
    if (hasDefaultApplication(QStringLiteral("x-scheme-handler/") + url.scheme())) return true;
    // Without a registered handler the opener falls back to $BROWSER and the usual browsers.
    if (!qEnvironmentVariableIsEmpty("BROWSER")) return true;
    for (const char* browser : {"x-www-browser", "sensible-browser", "firefox", "firefox-esr", "chromium",
                                "google-chrome", "epiphany-browser", "konqueror"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty()) return true;
    return false;
}
} // namespace

void SetShellOpener(std::function<void(const QString&)> opener, bool found)
{
    g_opener = std::move(opener);
    g_openerFinds = found;
}

bool OpenWithShell(const QString& target)
{
    if (g_opener) {
        g_opener(target);
        return g_openerFinds;
    }
    QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    if (url.isLocalFile() && url.hasFragment()) {
        const QString page = PageOpeningSection(url.toString(QUrl::FullyEncoded));
        if (!page.isEmpty()) url = QUrl::fromLocalFile(page);
    }
    return hasHandler(url) && QDesktopServices::openUrl(url);
}

QString PageOpeningSection(const QString& url)
{
    const QUrl target(url);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    QString section = target.fragment();
    section.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    const QString path = folder + QStringLiteral("/section-") + section + QStringLiteral(".html");
    // Fully encoded, the address holds no quote or angle bracket.
    const QString address = target.toString(QUrl::FullyEncoded);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                              "<meta http-equiv=\"refresh\" content=\"0; url=%1\"><title>使用帮助</title></head>"
                              "<body><p><a href=\"%1\">打开使用帮助</a></p></body></html>\n")
                   .arg(address)
                   .toUtf8());
    return file.commit() ? path : QString();
}

void ShowExported(const QString& path, bool open)
{
    const QString where = QStringLiteral("已导出到：") + QDir::toNativeSeparators(path);
    // With open false nothing is launched and only the path is reported. The folder is offered
    // only after a failed attempt to open the file.
    if (!open || OpenWithShell(path)) {
        ShowDone(where);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!ShowConfirm(where + QStringLiteral("\r\r没有可以打开该文件的程序。要打开它所在的文件夹吗？"
                                            "\r\r选【是】打开文件夹，选【否】不打开")))
        return;
    if (!OpenWithShell(folder))
        ShowHint(QStringLiteral("没有可以打开文件夹的程序：") + QDir::toNativeSeparators(folder));
}

void OpenWebPage(const QString& url)
{
    if (!OpenWithShell(url)) ShowHint(QStringLiteral("没有找到可以打开网页的浏览器：%1").arg(url));
}

QStringList CalculatorCandidates()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
}

bool StartCalculator()
{
    for (const QString& name : CalculatorCandidates()) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (!exe.isEmpty()) return QProcess::startDetached(exe, {});
    }
    return false;
}

namespace {
class KeyPressFilter : public QObject
{
public:
    KeyPressFilter(QLineEdit* edit, KeyPressRule rule) : QObject(edit), m_rule(rule) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without a character (arrows, Delete, shortcuts) are not filtered.
        if (!edit || text.size() != 1 || (text.at(0).unicode() < 0x20 && text.at(0) != u'\b')) return false;
        QChar key = text.at(0);
        // The rule sees the text as it was before this key. A null key afterwards swallows the
        // event; any other value lets the original event through unchanged.
        m_rule(edit->text(), key);
        return key.isNull();
    }

private:
    KeyPressRule m_rule;
};
} // namespace

// The edit is the filter's parent and deletes it. With several rules on one edit, Qt asks the one
// installed last first.
void InstallKeyPressRule(QLineEdit* edit, KeyPressRule rule) { edit->installEventFilter(new KeyPressFilter(edit, rule)); }

void InstallNumericKeyFilter(QLineEdit* edit) { InstallKeyPressRule(edit, NumericKeyPress); }
