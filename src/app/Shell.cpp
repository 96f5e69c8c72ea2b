/*
 * Hands files and addresses to the desktop, starts a calculator, and filters typed characters in
 * line edits. An opener set through SetShellOpener replaces the desktop for every later
 * OpenWithShell call. Key rules are attached to an edit as event filters, which see a key press
 * before the edit does.
 */
#include "app/Shell.h"

#include "receipts/MyHelper.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
std::function<void(const QString&)> g_opener;
}

void SetShellOpener(std::function<void(const QString&)> opener) { g_opener = std::move(opener); }

void OpenWithShell(const QString& target)
{
    if (g_opener) {
        g_opener(target);
        return;
    }
    // An existing path must become a file URL first; anything else is read as typed input, where a
    // missing scheme is filled in.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
}

QStringList CalculatorCandidates()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
}

// Takes the first candidate found on the search path and returns whether it started; false also
// means none is installed.
bool StartCalculator()
{
    for (const QString& name : CalculatorCandidates()) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (!exe.isEmpty()) return QProcess::startDetached(exe, {});
    }
    return false;
}

namespace {
// Applies a rule to each single typed character. Backspace reaches the rule although it is a
// control character; other control characters and longer texts go straight to the edit.
class KeyPressFilter : public QObject
{
public:
    // The edit owns the filter, which is therefore deleted together with it.
    KeyPressFilter(QLineEdit* edit, KeyPressRule rule) : QObject(edit), m_rule(rule) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without a character (arrows, Delete, shortcuts) are not filtered.
        if (!edit || text.size() != 1 || (text.at(0).unicode() < 0x20 && text.at(0) != u'\b')) return false;
        QChar key = text.at(0);
        // The rule sees the text before this key takes effect and rejects the key by setting it to
        // null; returning true then keeps the event from the edit.
        m_rule(edit->text(), key);
        return key.isNull();
    }

private:
    KeyPressRule m_rule;
};
} // namespace

void InstallKeyPressRule(QLineEdit* edit, KeyPressRule rule) { edit->installEventFilter(new KeyPressFilter(edit, rule)); }

void InstallNumericKeyFilter(QLineEdit* edit) { InstallKeyPressRule(edit, NumericKeyPress); }
