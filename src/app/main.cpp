#include "widgets/Messages.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "core/base/AppContext.h"
#include "core/db/DataFolder.h"
#include "core/db/PrivateFiles.h"
#include "core/users/DailyCode.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
// Errors no window handled land in the general error box; the program goes on.
class Application : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowGeneralError(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowGeneralError(QStringLiteral("未知错误"));
        }
        return false;
    }
};

bool hasDisplay()
{
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void say(std::FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

// --prepare-data: the Data folder this start would use, made (and laid out when
// new) without a window; its path goes to standard output.
int prepareData(int argc, char** argv, const QString& dataOption)
{
    QCoreApplication app(argc, argv);
    SetDataDir(ChooseDataFolder(dataOption).path);
    QString problem;
    if (!PrepareDataFolder(DataDir(), SharedDataDir(ProgramDir()), &problem)) {
        say(stderr, QStringLiteral("tallyfern: ") + problem + u'\n');
        return 1;
    }
    EnsureDailyCodeSecret();
    say(stdout, QDir::toNativeSeparators(DataDir()) + u'\n');
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The database, Config.ini and the backups are the school's: nobody else on
    // the computer reads them.
    UsePrivateFileMode();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Qt's own options are still among them here; they are checked once Qt took its own.
    const StartOptions options = ParseStartOptions(args, false);
    if (!options.error.isEmpty()) {
        say(stderr, QStringLiteral("tallyfern: ") + options.error + QStringLiteral("\n请用 tallyfern --help 查看用法。\n"));
        return 2;
    }
    if (options.help) {
        say(stdout, UsageText());
        return 0;
    }
    if (options.version) {
        say(stdout, WindowCaption() + u'\n');
        return 0;
    }
    if (options.prepareData) return prepareData(argc, argv, options.dataDir);
    if (!hasDisplay()) {
        std::fprintf(stderr, "tallyfern: no graphical display (DISPLAY is not set); start it from a desktop session.\n");
        return 1;
    }
    Application app(argc, argv);
    const StartOptions strict = ParseStartOptions(QApplication::arguments().mid(1), true);
    if (!strict.error.isEmpty()) {
        say(stderr, QStringLiteral("tallyfern: ") + strict.error + QStringLiteral("\n请用 tallyfern --help 查看用法。\n"));
        return 2;
    }
    return RunProgram(app, options.dataDir);
}
