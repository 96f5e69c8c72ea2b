#include "windows/users/LoginFrm.h"

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "core/db/DbEncryption.h"
#include "core/db/IniHelper.h"
#include "core/receipts/MyHelper.h"
#include "core/users/Accounts.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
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

TfrmLogin::TfrmLogin(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(banner(QSize(420, 96)));
    Image1->setScaledContents(true);
    cbbRealname = new QComboBox(this);
    cbbRealname->setObjectName(QStringLiteral("cbbRealname"));
    cbbRealname->setEditable(true);
    cbbRealname->setInsertPolicy(QComboBox::NoInsert);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    lblTips = new QLabel(QStringLiteral("默认无需密码，直接点击登录按钮"), this);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    btnLogin = new QPushButton(QStringLiteral("登录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setDefault(true);
    btnLogin->setAutoDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* form = new QFormLayout;
    auto* lblName = new QLabel(QStringLiteral("用户名:"), this);
    lblName->setObjectName(QStringLiteral("lblRealname"));
    auto* lblPassword = new QLabel(QStringLiteral("密码:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    form->addRow(lblName, cbbRealname);
    form->addRow(lblPassword, edtPassword);
    form->addRow(QString(), lblTips);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnClose);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(24, 12, 24, 16);
    inner->addLayout(form);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Image1);
    outer->addLayout(inner);

    pmDeveloper = new QMenu(this);
    pmDeveloper->setObjectName(QStringLiteral("pmDeveloper"));
    miEncryptSQLite = pmDeveloper->addAction(QStringLiteral("加密数据库"));
    miEncryptSQLite->setObjectName(QStringLiteral("miEncryptSQLite"));
    miDecryptSQLite = pmDeveloper->addAction(QStringLiteral("解密数据库"));
    miDecryptSQLite->setObjectName(QStringLiteral("miDecryptSQLite"));
    connect(miEncryptSQLite, &QAction::triggered, this, [this] { miSQLiteClick(1); });
    connect(miDecryptSQLite, &QAction::triggered, this, [this] { miSQLiteClick(2); });

    // 1. The developer code shows the encryption commands instead of the picture.
    m_developer = ReadIniString(QStringLiteral("Main"), QStringLiteral("Developer"), QString(), CONFIG_INI).toUpper() ==
                  QLatin1String("KIRT");
    Image1->setVisible(!m_developer);
    // 2.
    AppState::DBPwdEmpty = ReadIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), false, CONFIG_INI);
    setEncryptionItems();
    // 3.-5.
    setWindowTitle(WindowCaption());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowStaysOnTopHint);
    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::ActionLogin);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // 6.-7.
    fillUserList();
    CreateDesktopShortcut();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmLogin::setEncryptionItems()
{
    miEncryptSQLite->setEnabled(AppState::DBPwdEmpty);
    miDecryptSQLite->setEnabled(!AppState::DBPwdEmpty);
}

void TfrmLogin::fillUserList()
{
    cbbRealname->clear();
    cbbRealname->addItems(ValidAccountNames());
    cbbRealname->setEditText(
        ReadIniString(QStringLiteral("Main"), QStringLiteral("LastLogin"), PowerSuperAdmin(), CONFIG_INI));
}

void TfrmLogin::FormShow() { edtPassword->setFocus(); }

void TfrmLogin::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_developer) pmDeveloper->popup(event->globalPos());
}

void TfrmLogin::ActionLogin()
{
    if (!TestConnection()) {
        ShowError(QStringLiteral("连接数据库失败"));
        return;
    }
    const QString typedName = cbbRealname->currentText();
    const std::optional<TUser> user = CheckLogin(typedName, edtPassword->text());
    if (!user) {
        ShowHint(QStringLiteral("登录失败，可能存在以下原因：\r\r1、用户名或密码错误；\r2、帐号失效。"));
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    }
    AppState::CurrentUser = *user;
    accept();
    WriteIniString(QStringLiteral("Main"), QStringLiteral("LastLogin"), typedName, CONFIG_INI);
}

void TfrmLogin::miSQLiteClick(int tag)
{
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

bool ShowLogin(TfrmLogin* login)
{
    const bool ok = login->exec() == QDialog::Accepted;
    delete login;
    return ok;
}
