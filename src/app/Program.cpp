#include "app/Program.h"

#include "app/MainFrm.h"
#include "app/Messages.h"
#include "data/ADOHelper.h"
#include "data/AppContext.h"
#include "users/LoginFrm.h"

#include <QApplication>
#include <QLocale>

int RunProgram(QApplication& app)
{
    QApplication::setApplicationName(ProductTitle());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), font.family()});
    QApplication::setFont(font);
    SetErrorReporter([](const QString& method, const QString& message) { ShowErrorReport(method, message); });

    if (ShowLogin(new TfrmLogin)) {
        TfrmMain mainWindow;
        mainWindow.showMaximized();
        app.exec();
    }
    CloseConnection();
    return 0;
}
