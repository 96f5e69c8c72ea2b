#include "app/Program.h"

#include "app/Appearance.h"
#include "app/MainFrm.h"
#include "app/SingleInstance.h"
#include "widgets/Messages.h"
#include "app/StartupCheck.h"
#include "core/db/InstanceLock.h"
#include "core/db/PrivateFiles.h"
#include "core/db/DbConnection.h"
#include "core/db/ErrorReports.h"
#include "core/base/AppContext.h"
#include "core/db/DataFolder.h"
#include "core/base/IniHelper.h"
#include "core/users/DailyCode.h"
#include "core/settings/PrintSettings.h"
#include "windows/settings/FirstStartFrm.h"
#include "windows/users/LoginFrm.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QScreen>
#include <clocale>

int RunProgram(QApplication& app, const QString& dataOption)
{
    QApplication::setApplicationName(ProductTitle());
    QGuiApplication::setDesktopFileName(DesktopAppId());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    LoadQtTranslation(&app);
    InstallProgramStyle();
    QApplication::setWindowIcon(ProgramIcon());
    // Number texts use "." whatever the desktop's locale; the libraries we call keep to it too.
    std::setlocale(LC_NUMERIC, "C");
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), font.family()});
    QApplication::setFont(font);
    SetErrorReporter([](const QString& method, const QString& message) { ShowErrorReport(method, message); });
    // The Data folder of this start, one program on it at a time: a second start
    // brings the running program's window forward and ends.
    SetDataDir(ChooseDataFolder(dataOption).path);
    QString problem;
    if (!MakeDataFolder(DataDir(), &problem)) {
        ShowError(problem);
        return 1;
    }
    InstanceLock instance;
    if (!instance.acquire(DataDir())) {
        if (AskRunningInstanceToShow(DataDir())) return 0;
        ShowError(QStringLiteral("程序已经在运行（数据目录 %1），请使用已经打开的窗口。")
                      .arg(QDir::toNativeSeparators(DataDir())));
        return 1;
    }
    InstanceServer showServer;
    QObject::connect(&showServer, &InstanceServer::showRequested, &RaiseProgramWindow);
    showServer.listen(DataDir());
    // A new folder (the first start of an installed program) is laid out from the delivered files.
    if (!PrepareDataFolder(DataDir(), SharedDataDir(ProgramDir()), &problem)) {
        ShowError(problem);
        return 1;
    }
    // The first start gives the installation its own secret of the daily access
    // code. Where Config.ini cannot be written there is none, and no code is accepted.
    EnsureDailyCodeSecret();
    // Files an older version or a looser umask left readable by others are tightened once.
    TightenDataFiles();

    // Whether the file has a key decides how it opens; the sign-in window reads it again.
    AppState::DBPwdEmpty = ReadIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), false, CONFIG_INI);
    if (!CheckDatabaseAtStart()) {
        CloseConnection();
        return 0;
    }
    // A new installation is set up once, before anyone signs in.
    ShowFirstStartIfDue();
    if (ShowLogin(new TfrmLogin)) {
        // A print made before the entry or settings window was shown uses the stored offsets.
        InitSetting();
        TfrmMain mainWindow;
        // Fill the screen even where no window manager maximises windows.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            mainWindow.setGeometry(screen->availableGeometry());
        mainWindow.showMaximized();
        mainWindow.startAutoBackup();
        app.exec();
    }
    CloseConnection();
    return 0;
}
