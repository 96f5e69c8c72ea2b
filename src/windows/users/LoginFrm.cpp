#include "windows/users/LoginFrm.h"
#include "core/db/PgStore.h"

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "core/base/AppContext.h"
#include "core/settings/DesktopShortcut.h"
#include "core/users/Accounts.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTimer>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include "ui_LoginFrm.h"

namespace {
// Draws the header in code: a diagonal gradient with the title over it. The letters are a third of
// the height, so 420 by 96 gives 32 pixels. A new QPixmap has undefined content, so the gradient
// must cover all of it.
QPixmap banner(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x2e, 0x6b, 0x4f));
    g.setColorAt(1, QColor(0x7f, 0xb0, 0x69));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f(DialogFontFamily());
    f.setPixelSize(size.height() / 3);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, ProductTitle() + QStringLiteral("  收费收据"));
    return pm;
}
} // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmLogin>())
{
    ui->setupUi(this);
    ui->Image1->setPixmap(banner(QSize(420, 96)));

    // The developer's commands pop up from a right click anywhere in the window.
    pmDeveloper = new QMenu(this);
    pmDeveloper->setObjectName(QStringLiteral("pmDeveloper"));
    pmDeveloper->addAction(ui->miEncryptSQLite);
    pmDeveloper->addAction(ui->miDecryptSQLite);
    connect(ui->miEncryptSQLite, &QAction::triggered, this, [this] { miSQLiteClick(1); });
    connect(ui->miDecryptSQLite, &QAction::triggered, this, [this] { miSQLiteClick(2); });

    // 1. The developer code shows the encryption commands instead of the picture.
    m_developer = ReadIniString(QStringLiteral("Main"), QStringLiteral("Developer"), QString(), CONFIG_INI).toUpper() ==
                  QLatin1String("KIRT");
    ui->Image1->setVisible(!m_developer);
    // 2.
    AppState::DBPwdEmpty = ReadIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), false, CONFIG_INI);
    // Has to follow the reading of DBPwdEmpty, which decides the command that is enabled.
    setEncryptionItems();
    // 3.-5.
    setWindowTitle(WindowCaption());
    // Qt hides a visible window when its flags change, so they are set before the first show.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowStaysOnTopHint);
    connect(ui->btnLogin, &QPushButton::clicked, this, &TfrmLogin::ActionLogin);
    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblWait->hide();
    ui->layInner->addWidget(lblWait);
    tmrWait = new QTimer(this);
    tmrWait->setObjectName(QStringLiteral("tmrWait"));
    tmrWait->setInterval(1000);
    connect(tmrWait, &QTimer::timeout, this, &TfrmLogin::showWait);
    // showWait uses lblWait and tmrWait, so both must exist before this connection: fillUserList
    // below changes the text and can trigger it at once.
    connect(ui->cbbRealname, &QComboBox::currentTextChanged, this, &TfrmLogin::showWait);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // 6.-7.
    fillUserList();
    CreateDesktopShortcut();
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::setEncryptionItems()
{
    // Exactly one of the two commands is enabled: encrypting while DBPwdEmpty is true, decrypting
    // otherwise.
    ui->miEncryptSQLite->setEnabled(AppState::DBPwdEmpty);
    ui->miDecryptSQLite->setEnabled(!AppState::DBPwdEmpty);
}

void TfrmLogin::fillUserList()
{
    ui->cbbRealname->clear();
    ui->cbbRealname->addItems(ValidAccountNames());
    // The text is set last because clearing and filling the list change it on the way. Without a
    // stored LastLogin it is the text of PowerSuperAdmin().
    ui->cbbRealname->setEditText(
        ReadIniString(QStringLiteral("Main"), QStringLiteral("LastLogin"), PowerSuperAdmin(), CONFIG_INI));
}

void TfrmLogin::FormShow()
{
    // "No password needed" holds only until the account got one (at the first start or sign-in).
    ui->lblTips->setVisible(AccountHasEmptyPassword(ui->cbbRealname->currentText()));
    ui->edtPassword->setFocus();
    showWait();
}

void TfrmLogin::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_developer) pmDeveloper->popup(event->globalPos());
}

// Works the state out afresh on each call, whether from the timer, a changed name, the showing of
// the window or a failed try. The wait belongs to the name in the box, so choosing an account
// without one enables the button again.
void TfrmLogin::showWait()
{
    // Wrong passwords for this account: the next try waits, counted down here.
    const int wait = LoginWaitSeconds(ui->cbbRealname->currentText());
    lblWait->setVisible(wait > 0);
    ui->btnLogin->setEnabled(wait <= 0);
    if (wait > 0) {
        lblWait->setText(QStringLiteral("密码错误次数过多，请 %1 秒后再登录").arg(wait));
        // Starting a running QTimer restarts its interval, hence the test.
        if (!tmrWait->isActive()) tmrWait->start();
    } else {
        tmrWait->stop();
    }
}

namespace {
// The account signed in with the empty password: a new one is asked for, typed
// twice. True when it was stored.
bool askFirstPassword(const TUser& user)
{
    // Each early return leaves the account without a new password. Blanks alone count as empty,
    // just as in the test that leads here from ActionLogin.
    QString first, second;
    const QString title = QStringLiteral("设置密码");
    if (!InputBox(title, QStringLiteral("账号“%1”还没有密码。请设置密码：").arg(user.Realname), first, true)) return false;
    if (first.trimmed().isEmpty()) {
        ShowHint(QStringLiteral("密码不能为空"));
        return false;
    }
    if (!InputBox(title, QStringLiteral("请再输入一次新密码："), second, true)) return false;
    if (first.trimmed() != second.trimmed()) {
        ShowHint(QStringLiteral("两次输入的密码不相同，密码没有设置"));
        return false;
    }
    if (!SetAccountPassword(user.Id, first)) {
        ShowError(QStringLiteral("密码没有保存"));
        return false;
    }
    return true;
}
} // namespace

void TfrmLogin::ActionLogin()
{
    const QString typedName = ui->cbbRealname->currentText();
    // The disabled button alone is not enough, because this method is public and can be called
    // without it.
    if (LoginWaitSeconds(typedName) > 0) {
        showWait();
        return;
    }
    // A broken connection ends the try before CheckLogin, so it is not recorded as a wrong
    // password.
    if (!TestConnection()) {
        ShowError(QStringLiteral("连接数据库失败"));
        return;
    }
    const std::optional<TUser> user = CheckLogin(typedName, ui->edtPassword->text());
    if (!user) {
        // Recorded before the call of showWait below, so that the wait shown already includes this
        // failure.
        RecordLoginFailure(typedName);
        ShowHint(QStringLiteral("登录失败，可能存在以下原因：\r\r1、用户名或密码错误；\r2、帐号失效。"));
        ui->edtPassword->clear();
        ui->edtPassword->setFocus();
        showWait();
        return;
    }
    RecordLoginSuccess(typedName);
    // The empty password lets an account in the first time only: it is asked to
    // set one, and the super administrator cannot go on without.
    if (ui->edtPassword->text().trimmed().isEmpty() && !askFirstPassword(*user) && IsSuperAdmin(*user)) {
        // Reached only by the super administrator whose password was not set. An ordinary account
        // that cancels the prompt still signs in.
        ShowHint(QStringLiteral("超级管理员必须先设置密码才能登录"));
        return;
    }
    AppState::CurrentUser = *user;
    accept();
    // accept only ends the modal loop; exec returns after this method has finished, so the name is
    // written before ShowLogin deletes the window.
    WriteIniString(QStringLiteral("Main"), QStringLiteral("LastLogin"), typedName, CONFIG_INI);
}

void TfrmLogin::miSQLiteClick(int tag)
{
    if (UsingPostgres()) {
        ShowHint(QStringLiteral("加密数据库和解密数据库只适用于本机的数据库文件。使用 PostgreSQL 服务器时，数据由服务器的"
                                "访问权限和加密连接（TLS）保护。"));
        return;
    }
    // An unknown tag and a DatabaseError both leave before the menu items are refreshed, so they
    // stay as they were.
    try {
        if (tag == 1)
            EncryptDatabaseCommand();
        else if (tag == 2)
            DecryptDatabaseCommand();
        else
            return;
    } catch (const DatabaseError& e) {
        ShowGeneralError(QString::fromUtf8(e.what()));
        return;
    }
    setEncryptionItems();
}

// Takes ownership: login must come from new and must not be used after the call. The result is
// kept before the window is deleted.
bool ShowLogin(TfrmLogin* login)
{
    const bool ok = login->exec() == QDialog::Accepted;
    delete login;
    return ok;
}
