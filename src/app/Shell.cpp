#include "app/Shell.h"

#include <QDesktopServices>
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
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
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
