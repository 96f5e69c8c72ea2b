#include "core/base/AppContext.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_programDir;
QString g_dataDir; // empty: Data/ below the program folder
QDateTime g_clock;
} // namespace

const QString CONFIG_INI = QStringLiteral("Data/Config.ini");

QString ProductTitle() { return QStringLiteral("Tallyfern"); }
QString VersionText() { return QStringLiteral("V" TF_VERSION); }
QString WindowCaption() { return ProductTitle() + u' ' + VersionText(); }
QString DesktopAppId() { return QStringLiteral(TF_APP_ID); }

QString ProgramDir()
{
    if (g_programDir.isEmpty()) {
        QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        g_programDir = QDir(dir).absolutePath() + u'/';
    }
    return g_programDir;
}

void SetProgramDir(const QString& dir)
{
    g_programDir = QDir(dir).absolutePath();
    if (!g_programDir.endsWith(u'/')) g_programDir += u'/';
    g_dataDir.clear();
}

QString DataDir() { return g_dataDir.isEmpty() ? ProgramDir() + QStringLiteral("Data/") : g_dataDir; }

void SetDataDir(const QString& dir)
{
    g_dataDir = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
    if (!g_dataDir.isEmpty() && !g_dataDir.endsWith(u'/')) g_dataDir += u'/';
}

QString DataPath(const QString& relative) { return DataDir() + relative; }

QDateTime Now() { return g_clock.isValid() ? g_clock : QDateTime::currentDateTime(); }
void SetClock(const QDateTime& fixed) { g_clock = fixed; }

namespace AppState {
bool DBPwdEmpty = false;
bool ShowSgProduct = true;
int TemplateIndex = 0;
QString TemplateName;
TUser CurrentUser;
TReceiptMain ReceiptMain;
TStudent Student;
TProduct Product;
TSetting Setting;
TReceiptNo ReceiptNoRule;
} // namespace AppState

QString DateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString TimeText(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }
QString DateTimeText(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString DetailsMark() { return QStringLiteral("\n\n详细信息："); }
