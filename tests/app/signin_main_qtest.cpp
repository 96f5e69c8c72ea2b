// Start-up, sign-in and the main window, driven offscreen by object names.

#include "app/MainFrm.h"
#include "widgets/Messages.h"
#include "app/Program.h"
#include "widgets/Shell.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/db/InstanceLock.h"
#include "core/settings/DesktopShortcut.h"
#include "core/users/DailyCode.h"
#include "core/settings/TemplateList.h"
#include "core/settings/SchoolSetup.h"
#include "core/users/Accounts.h"
#include "core/users/PasswordHash.h"
#include "support/WindowTestEnv.h"
#include "windows/users/LoginFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// Gives null when no modal window is open or when the modal one is of another type, so it also
// serves to check that the sign-in is gone.
TfrmLogin* activeLogin() { return qobject_cast<TfrmLogin*>(QApplication::activeModalWidget()); }

// A main window that exists but is not yet shown is passed over, so callers can poll until it
// appears.
TfrmMain* visibleMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TfrmMain*>(w); m && m->isVisible()) return m;
    return nullptr;
}

// Reads the file's text directly, so blanks around a value can be checked exactly as stored. A
// file that cannot be opened gives an empty string.
QString rawConfig(const TestEnv& env)
{
    QFile f(env.configPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// The two boxes that set the super administrator's first password at sign-in.
void setFirstPassword()
{
    // Static, because its address is handed over and the sign-in uses it after this function has
    // returned.
    static const QString pw = QStringLiteral("first-pw");
    // Queued twice: one input for the new password, one for its repetition. Both must match for
    // the password to be accepted.
    Messages::setNextInput(&pw);
    Messages::setNextInput(&pw);
}

class SignInMainTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    // One temporary home serves all tests of the class, so files such as the desktop shortcut go
    // there and not into the real home folder.
    QTemporaryDir home;
    // Targets the program asked the shell to open, in order; emptied before each test.
    QStringList opened;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        // The school was set up already: the start goes straight to the sign-in.
        QVERIFY(MarkFirstStartDone());
        SetDesktopFolder(home.path() + QStringLiteral("/Desktop"));
        QDir().mkpath(home.path() + QStringLiteral("/Desktop"));
        qputenv("HOME", home.path().toUtf8());
        opened.clear();
        SetShellOpener([this](const QString& target) { opened << target; });
    }
    void cleanup()
    {
        SetShellOpener(nullptr);
        env.reset();
    }

    void enterSignsInAndHistoryIsInFront()
    {
        bool sawLogin = false, sawMain = false;
        QTimer::singleShot(0, [&] {
            TfrmLogin* login = activeLogin();
            QVERIFY(login);
            sawLogin = true;
            auto* name = login->findChild<QComboBox*>(QStringLiteral("cbbRealname"));
            QCOMPARE(name->currentText(), QStringLiteral("超级管理员"));
            QVERIFY(name->findText(QStringLiteral("超级管理员")) >= 0);
            // The delivered account has no password yet, and the window says so.
            QVERIFY(login->findChild<QLabel*>(QStringLiteral("lblTips"))->isVisible());
            QTest::keyClick(login->findChild<QLineEdit*>(QStringLiteral("edtPassword")), Qt::Key_Return);
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmMain* main = visibleMainWindow();
            if (!main) return;
            poll.stop();
            sawMain = true;
            QVERIFY(!activeLogin());
            QVERIFY(main->isMaximized());
            auto* tabs = main->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("历史记录"));
            QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TabSheetList"));
            QCOMPARE(main->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
                     QStringLiteral("当前用户: 超级管理员 [ 超级管理员 ]"));
            main->close();
        });
        poll.start(20);
        setFirstPassword();
        QCOMPARE(RunProgram(*qApp, QString()), 0);
        QVERIFY(sawLogin);
        QVERIFY(sawMain);
        QCOMPARE(AppState::CurrentUser.Realname, QStringLiteral("超级管理员"));
        QCOMPARE(AppState::CurrentUser.Power, QStringLiteral("超级管理员"));
        // The desktop shortcut is refreshed at every start.
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/Desktop/Tallyfern.desktop")));
    }

    void escapeEndsWithExitCodeZeroAndNoMainWindow()
    {
        QTimer::singleShot(0, [] {
            QVERIFY(activeLogin());
            QTest::keyClick(activeLogin(), Qt::Key_Escape);
        });
        bool sawMain = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TfrmMain* m = visibleMainWindow()) {
                sawMain = true;
                m->close();
            }
        });
        poll.start(20);
        QVERIFY(DailyCodeSecret().isEmpty()); // as delivered
        QCOMPARE(RunProgram(*qApp, QString()), 0);
        QVERIFY(!sawMain);
        QVERIFY(AppState::CurrentUser.Realname.isEmpty());
        // Even a start that ends at the sign-in gives the installation its own secret.
        QVERIFY(!DailyCodeSecret().isEmpty());
        QVERIFY(!DailyAccessCode(Now().date()).isEmpty());
    }

    // A second start on the same Data folder says so and ends before anything else.
    void aSecondProgramOnTheSameFolderEnds()
    {
        InstanceLock first;
        QVERIFY(first.acquire(env->dataDir()));
        QCOMPARE(RunProgram(*qApp, QString()), 1);
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.startsWith(QStringLiteral("程序已经在运行")));
        QVERIFY(!activeLogin());
    }

    void wrongPasswordOrInvalidAccountShowsTheSameHint()
    {
        // An account with an empty password and an invalid status. It is tried below with that
        // empty password, so its status is what stands in the way.
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) values (?, '', ?, ?)"),
                        {QStringLiteral("张三"), QStringLiteral("普通用户"), QStringLiteral("失效")}));
        const QString hint = QStringLiteral("登录失败，可能存在以下原因：\r\r1、用户名或密码错误；\r2、帐号失效。");
        const QStringList names = {QStringLiteral("超级管理员"), QStringLiteral("张三")};
        // Paired with the names by index: a valid account with a wrong password, then the invalid
        // account.
        const QStringList passwords = {QStringLiteral("wrong"), QString()};
        for (int i = 0; i < names.size(); ++i) {
            TfrmLogin login;
            // Invalid accounts are left out of the list, so the name has to be typed in.
            QVERIFY(login.findChild<QComboBox*>(QStringLiteral("cbbRealname"))->findText(QStringLiteral("张三")) < 0);
            login.findChild<QComboBox*>(QStringLiteral("cbbRealname"))->setEditText(names[i]);
            auto* pw = login.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
            pw->setText(passwords[i]);
            login.ActionLogin();
            const auto shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].caption, QStringLiteral("提示"));
            // Both cases give the same text, so the hint does not tell which of the two reasons
            // applied.
            QCOMPARE(shown[0].text, hint);
            // A failed try clears the password box but leaves the window open.
            QVERIFY(pw->text().isEmpty());
            QVERIFY(login.result() != QDialog::Accepted);
        }
    }

    void nameWithBlanksSignsInAndIsRememberedAsTyped()
    {
        TfrmLogin login;
        // One blank before and two after the name: the account is found without them, while the
        // config file keeps them.
        login.findChild<QComboBox*>(QStringLiteral("cbbRealname"))->setEditText(QStringLiteral(" 超级管理员  "));
        setFirstPassword();
        login.ActionLogin();
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QCOMPARE(AppState::CurrentUser.Realname, QStringLiteral("超级管理员"));
        QVERIFY(rawConfig(*env).contains(QStringLiteral("LastLogin= 超级管理员  ")));
    }

    void unopenableDatabaseRefusesSignIn()
    {
        // Config.ini says plain, the file is encrypted.
        QVERIFY(WriteIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), true, CONFIG_INI));
        TfrmLogin login;
        // Exactly one report is expected, from the failed user list; the sign-in below shows its
        // own message instead.
        QVERIFY(env->takeReports().size() == 1); // the user list could not be read
        QCOMPARE(login.findChild<QComboBox*>(QStringLiteral("cbbRealname"))->count(), 0);
        login.ActionLogin();
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("错误"));
        // A database that cannot be opened must not look like a wrong password, so the text
        // differs from the usual hint.
        QCOMPARE(shown[0].text, QStringLiteral("连接数据库失败"));
        QVERIFY(login.result() != QDialog::Accepted);
    }

    void developerMenuSwitchesEncryption()
    {
        // The menu depends on this setting, so it is written before the window is built. The
        // second window below, built after another value is stored, has no developer menu.
        QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("Developer"), QStringLiteral("kIrT"), CONFIG_INI));
        TfrmLogin login;
        QVERIFY(login.developerMenu());
        // The window is never shown, so isVisible would be false for any child; isVisibleTo asks
        // whether the label would show along with its window.
        QVERIFY(!login.findChild<QLabel*>(QStringLiteral("Image1"))->isVisibleTo(&login));
        auto* encrypt = login.findChild<QAction*>(QStringLiteral("miEncryptSQLite"));
        auto* decrypt = login.findChild<QAction*>(QStringLiteral("miDecryptSQLite"));
        // The test database starts encrypted, so decrypting is the one action on offer. Triggering
        // it swaps the two.
        QVERIFY(!encrypt->isEnabled() && decrypt->isEnabled());
        decrypt->trigger();
        QVERIFY(encrypt->isEnabled() && !decrypt->isEnabled());
        // The flag in memory has to follow the change, or the sign-in below would open the now
        // plain file the wrong way.
        QVERIFY(AppState::DBPwdEmpty);
        setFirstPassword();
        login.ActionLogin(); // works at once, without a restart
        QCOMPARE(login.result(), int(QDialog::Accepted));

        QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("Developer"), QStringLiteral("other"), CONFIG_INI));
        TfrmLogin plain;
        QVERIFY(!plain.developerMenu());
    }

    // The delivered empty password lets the super administrator in once: a password
    // is set on the way, or there is no way in. Other accounts are asked, and may wait.
    void anEmptyPasswordIsSetAtSignIn()
    {
        // Stores the hash of an empty password, and a valid status, so this account can sign in
        // with nothing typed.
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) values (?, ?, ?, ?)"),
                        {QStringLiteral("张三"), HashPassword(QString()), QStringLiteral("普通用户"),
                         QStringLiteral("有效")}));
        // Makes one complete try in a fresh window with an empty password box and the given box
        // inputs, and tells whether it was accepted.
        const auto signIn = [](const QString& name, const QStringList& inputs) {
            TfrmLogin login;
            login.findChild<QComboBox*>(QStringLiteral("cbbRealname"))->setEditText(name);
            // The loop passes addresses of the list's own strings; the list outlives ActionLogin,
            // so they stay valid while the boxes ask.
            for (const QString& in : inputs) Messages::setNextInput(&in);
            if (inputs.isEmpty()) Messages::setNextInput(nullptr); // the box cancelled
            login.ActionLogin();
            return login.result() == QDialog::Accepted;
        };
        // Cancelled, or typed differently twice: the super administrator stays out.
        QVERIFY(!signIn(QStringLiteral("超级管理员"), {}));
        // The refusal comes after the password box, so it is the last message.
        QCOMPARE(Messages::takeShown().last().text, QStringLiteral("超级管理员必须先设置密码才能登录"));
        QVERIFY(!signIn(QStringLiteral("超级管理员"), {QStringLiteral("abc"), QStringLiteral("abd")}));
        // Neither failed try may have stored anything: the empty password still matches.
        QVERIFY(CheckLogin(QStringLiteral("超级管理员"), QString()));
        QVERIFY(signIn(QStringLiteral("超级管理员"), {QStringLiteral("s3cret"), QStringLiteral("s3cret")}));
        // After the change the old empty password no longer matches, only the new one does.
        QVERIFY(!CheckLogin(QStringLiteral("超级管理员"), QString()));
        QVERIFY(CheckLogin(QStringLiteral("超级管理员"), QStringLiteral("s3cret")));
        // An ordinary account may put it off; it is asked again next time.
        Messages::takeShown();
        // The earlier messages are dropped first, so value(0) below is the first box of this
        // sign-in.
        QVERIFY(signIn(QStringLiteral("张三"), {}));
        QCOMPARE(Messages::takeShown().value(0).caption, QStringLiteral("设置密码"));
        // Putting it off leaves the account as it was.
        QVERIFY(CheckLogin(QStringLiteral("张三"), QString()));
    }

    // Wrong passwords cost time, shown as a countdown; a right one ends the wait.
    void wrongPasswordsMakeTheNextTryWait()
    {
        const QString id = GetValueList(QStringLiteral("select ID from tb_User where RealName = '超级管理员'")).value(0);
        // A password that is not empty keeps the set-password boxes out of this test.
        QVERIFY(SetAccountPassword(id, QStringLiteral("right")));
        const QDateTime t0(QDate(2026, 12, 15), QTime(9, 0, 0));
        // Waiting is measured by the program's clock, so the test moves the clock instead of
        // sleeping.
        SetClock(t0);
        TfrmLogin login;
        login.findChild<QComboBox*>(QStringLiteral("cbbRealname"))->setEditText(QStringLiteral("超级管理员"));
        auto* pw = login.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
        auto* button = login.findChild<QPushButton*>(QStringLiteral("btnLogin"));
        auto* wait = login.findChild<QLabel*>(QStringLiteral("lblWait"));
        pw->setText(QStringLiteral("wrong"));
        login.ActionLogin();
        QVERIFY(!button->isEnabled());
        // The first failure costs 1 second, counted from 09:00:00.
        QCOMPARE(wait->text(), QStringLiteral("密码错误次数过多，请 1 秒后再登录"));
        // While it waits even the right password is not tried.
        Messages::takeShown();
        pw->setText(QStringLiteral("right"));
        // Called directly, past the disabled button, so ActionLogin itself has to hold the try
        // back. It does so without a message.
        login.ActionLogin();
        QVERIFY(login.result() != QDialog::Accepted);
        QVERIFY(Messages::takeShown().isEmpty());
        SetClock(t0.addSecs(1));
        // Called by hand because no event loop runs here to deliver the tick.
        login.showWait(); // the countdown's tick
        QVERIFY(button->isEnabled());
        QVERIFY(!wait->isVisibleTo(&login));
        pw->setText(QStringLiteral("wrong"));
        login.ActionLogin();
        // The second failure, at t0 + 1 s, costs 2 seconds, so the next try is possible from t0 +
        // 3 s.
        QCOMPARE(wait->text(), QStringLiteral("密码错误次数过多，请 2 秒后再登录"));
        SetClock(t0.addSecs(3));
        pw->setText(QStringLiteral("right"));
        // showWait is not called this time: ActionLogin goes by the clock, not by the state of the
        // countdown.
        login.ActionLogin();
        QCOMPARE(login.result(), int(QDialog::Accepted));
        // A successful sign-in clears the account's wait.
        QCOMPARE(LoginWaitSeconds(QStringLiteral("超级管理员")), 0);
        SetClock(QDateTime());
    }

    void userManagerOnlyForTheSuperAdministrator_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<bool>("visible");
        QTest::newRow("super") << QStringLiteral("超级管理员") << true;
        QTest::newRow("admin") << QStringLiteral("管理员") << false;
        QTest::newRow("normal") << QStringLiteral("普通用户") << false;
    }
    void userManagerOnlyForTheSuperAdministrator()
    {
        QFETCH(QString, power);
        QFETCH(bool, visible);
        // Set before the window is built, since the menu is checked straight after construction.
        AppState::CurrentUser = TUser{QStringLiteral("2"), QStringLiteral("李四"), {}, power, QStringLiteral("有效")};
        TfrmMain main;
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniUserManager"))->isVisible(), visible);
        // The entry next to it stays visible for all three powers, so just the user manager is
        // hidden.
        QVERIFY(main.findChild<QAction*>(QStringLiteral("N1"))->isVisible());
        // Reached from code as well, the window opens for the super administrator only.
        main.mniSystemClick(1);
        QWidget* users = WindowRegistry::existing(QStringLiteral("frmUser"));
        // existing does not create a window, so for the other powers it may give null; a window
        // that exists but stays hidden counts as not opened too.
        QCOMPARE(users && users->isVisible(), visible);
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
                 QStringLiteral("当前用户: 李四 [ ") + power + QStringLiteral(" ]"));
    }

    void menuAndStatusBar()
    {
        // 使用帮助 opens the guide beside the program.
        QVERIFY(QDir().mkpath(env->dir() + QStringLiteral("guide")));
        QFile guide(env->dir() + QStringLiteral("guide/index.html"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.close();
        TfrmMain main;
        for (const char* name : {"mniSystem", "mniPrintSetting", "mniTranslate", "miLogo", "miQRCode", "mniReceiptNO",
                                 "N9", "N4", "N5", "N6", "N7", "mniBaseData", "mniSchool", "mniCashieer", "N3",
                                 "mniStudent", "N8", "mniProduct", "mniStatMenu", "mniStat", "mniClosing", "N2", "mniHelper", "mniHelp", "N10",
                                 "mniHomePage", "mniContactQQ", "mniContactWangWang", "mnimniCalculator"})
            QVERIFY2(main.findChild<QAction*>(QString::fromLatin1(name)), name);
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniCashieer"))->data().toInt(), 10);
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniStat"))->data().toInt(), 13);
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniClosing"))->data().toInt(), 15);
        QVERIFY(main.findChild<QAction*>(QStringLiteral("mniClosing"))->isEnabled());
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanel2"))->text(), QStringLiteral("数据库: 单机版"));
        QVERIFY(main.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text().startsWith(QStringLiteral("本机 IP: ")));
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanel3"))->text(),
                 QStringLiteral("程序目录: ") + ProgramDir());
        QCOMPARE(main.windowTitle(), QStringLiteral("Tallyfern V2018.10.18"));

        // The backup folder: a hint while it does not exist, opened once it does.
        main.findChild<QAction*>(QStringLiteral("mniOpenBackupFolder"))->trigger();
        auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("尚未备份，目录不存在！"));
        QVERIFY(QDir().mkpath(TfrmMain::BackupFolder()));
        main.findChild<QAction*>(QStringLiteral("mniOpenBackupFolder"))->trigger();
        QCOMPARE(opened, QStringList{TfrmMain::BackupFolder()});

        // Double-click on the status bar opens the program folder; help opens its address.
        QTest::mouseDClick(main.findChild<QLabel*>(QStringLiteral("StatusPanel2")), Qt::LeftButton);
        QCOMPARE(opened.last(), ProgramDir());
        main.findChild<QAction*>(QStringLiteral("mniHelp"))->trigger();
        QCOMPARE(opened.last(), TfrmMain::HelpUrl());
        main.menuBar()->findChild<QAction*>(QStringLiteral("N7"))->trigger();
        QCOMPARE(opened.last(), TemplateFolder());
        QVERIFY(Messages::takeShown().isEmpty());

        // Without a browser each web link says so, naming its address.
        SetShellOpener([this](const QString& target) { opened << target; }, false);
        for (const char* link : {"mniHelp", "mniHomePage", "mniContactQQ", "mniContactWangWang"})
            main.findChild<QAction*>(QString::fromLatin1(link))->trigger();
        shown = Messages::takeShown();
        QCOMPARE(shown.size(), 4);
        const QString urls[] = {TfrmMain::HelpUrl(), TfrmMain::HomePageUrl(), TfrmMain::QQUrl(), TfrmMain::WangWangUrl()};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(shown[i].text, QStringLiteral("没有找到可以打开网页的浏览器：") + urls[i]);
        // The template list's own entry carries no tick; only the template in use does.
        QVERIFY(!main.findChild<QMenu*>(QStringLiteral("mniTemplate"))->menuAction()->isCheckable());
    }

    // The settings, the receipt's pictures (its QR code is often the school's payment
    // code) and the choice of template are for administrators.
    void settingsPicturesAndTemplatesForAdministratorsOnly_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("super") << QStringLiteral("超级管理员") << true;
        QTest::newRow("admin") << QStringLiteral("管理员") << true;
        QTest::newRow("normal") << QStringLiteral("普通用户") << false;
    }
    void settingsPicturesAndTemplatesForAdministratorsOnly()
    {
        QFETCH(QString, power);
        QFETCH(bool, allowed);
        // The files must exist before the window is built, which lists them. Opening for writing
        // creates them empty, and that is enough for the menu.
        for (const char* n : {"A.fr3", "B.fr3"}) {
            QFile f(TemplateFolder() + QString::fromLatin1(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        AppState::CurrentUser = TUser{QStringLiteral("2"), QStringLiteral("李四"), {}, power, QStringLiteral("有效")};
        TfrmMain main;
        // Each row ties a menu action to the window it opens and to the hint shown to those who
        // may not use it.
        const struct
        {
            const char* action;
            const char* window;
            const char* hint;
        } items[] = {{"mniPrintSetting", "frmSetting", "只有管理员才能修改系统设置"},
                     {"miLogo", "frmLogo", "只有管理员才能设置Logo"},
                     {"miQRCode", "frmQRCode", "只有管理员才能设置二维码"}};
        for (const auto& i : items) {
            // Drops what the previous row left, so value(0) below belongs to this action.
            Messages::takeShown();
            main.findChild<QAction*>(QString::fromLatin1(i.action))->trigger();
            QWidget* w = WindowRegistry::existing(QString::fromLatin1(i.window));
            // For an ordinary user the window is either never made or not shown; both count as
            // refused.
            QCOMPARE(w && w->isVisible(), allowed);
            // Hidden again so that it does not stay open over the next row.
            if (w) w->hide();
            if (!allowed) QCOMPARE(Messages::takeShown().value(0).text, QString::fromUtf8(i.hint));
        }
        main.findChild<QAction*>(QStringLiteral("mniTemplate1"))->trigger();
        // A refused choice must leave the stored index alone; with nothing stored the default 0 is
        // read.
        QCOMPARE(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 0, CONFIG_INI), allowed ? 1 : 0);
        // Triggering a checkable action moves its tick by itself, so a refusal has to put the tick
        // back on template 0.
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniTemplate0"))->isChecked(), !allowed);
        if (!allowed) QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("只有管理员才能切换模板"));
    }

    void templateChoiceSurvivesARestart()
    {
        AppState::CurrentUser = TUser{QStringLiteral("1"), QStringLiteral("王主管"), {}, QStringLiteral("管理员"),
                                      QStringLiteral("有效")};
        for (const char* n : {"A.fr3", "B.fr3", "C.FR3"}) {
            QFile f(TemplateFolder() + QString::fromLatin1(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        {
            // The inner block ends the first window, so the next one can know the choice just from
            // the stored setting.
            TfrmMain main;
            QVERIFY(main.findChild<QAction*>(QStringLiteral("mniTemplate0"))->isChecked());
            QVERIFY(!main.findChild<QAction*>(QStringLiteral("mniTemplate2"))); // upper-case ending is not a template
            main.findChild<QAction*>(QStringLiteral("mniTemplate1"))->trigger();
            QCOMPARE(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 0, CONFIG_INI), 1);
        }
        TfrmMain again;
        QVERIFY(again.findChild<QAction*>(QStringLiteral("mniTemplate1"))->isChecked());
        QVERIFY(!again.findChild<QAction*>(QStringLiteral("mniTemplate0"))->isChecked());
        // The menu shows the file name without its ending.
        QCOMPARE(again.findChild<QAction*>(QStringLiteral("mniTemplate1"))->text(), QStringLiteral("B"));
        // Removing A and refreshing: index 1 is past the end, so back to 0, which is now B.
        QVERIFY(QFile::remove(TemplateFolder() + QStringLiteral("A.fr3")));
        // Refreshing rebuilds the list from the folder, which now holds B.fr3 as the one template;
        // C.FR3 is still passed over.
        again.findChild<QAction*>(QStringLiteral("N6"))->trigger();
        QCOMPARE(again.findChild<QAction*>(QStringLiteral("mniTemplate0"))->text(), QStringLiteral("B"));
        QVERIFY(again.findChild<QAction*>(QStringLiteral("mniTemplate0"))->isChecked());
        QVERIFY(!again.findChild<QAction*>(QStringLiteral("mniTemplate1")));
        // The default here is 9, so reading 0 proves that the corrected index was written and not
        // merely missing.
        QCOMPARE(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 9, CONFIG_INI), 0);
    }
};

QTEST_MAIN(SignInMainTest)
#include "signin_main_qtest.moc"
