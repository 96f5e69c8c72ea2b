#include "widgets/Messages.h"
#include "app/Program.h"
#include "core/db/PrivateFiles.h"

#include <QApplication>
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
} // namespace

int main(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fprintf(stderr, "tallyfern: no graphical display (DISPLAY is not set); start it from a desktop session.\n");
        return 1;
    }
    // The database, Config.ini and the backups are the school's: nobody else on
    // the computer reads them.
    UsePrivateFileMode();
    Application app(argc, argv);
    return RunProgram(app);
}
