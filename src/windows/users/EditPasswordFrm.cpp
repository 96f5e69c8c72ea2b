#include "windows/users/EditPasswordFrm.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/users/PasswordHash.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLineEdit* passwordBox(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// True when old is the password of the account with this id (checked against its stored hash).
bool OldPasswordMatches(const QString& id, const QString& old)
{
    Query q;
    if (!GetQuery(q, QStringLiteral("select Password\r\nfrom tb_User\r\nwhere ID = ?"), {id})) return false;
    return q.recordCount() > 0 && VerifyPassword(q.asString(0, QStringLiteral("Password")), old);
}
} // namespace

TfrmEditPassword::TfrmEditPassword(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmEditPassword"));
    setWindowTitle(QStringLiteral("修改密码"));

    edtOldPassword = passwordBox("edtOldPassword", this);
    edtNewPassword = passwordBox("edtNewPassword", this);
    edtConfPassword = passwordBox("edtConfPassword", this);
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    btnEdit = new QPushButton(QStringLiteral("修改"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* form = new QFormLayout;
    const std::pair<const char*, QString> labels[] = {{"lblOldPassword", QStringLiteral("旧密码")},
                                                      {"lblNewPassword", QStringLiteral("新密码")},
                                                      {"lblConfPassword", QStringLiteral("确认密码")}};
    QLineEdit* const boxes[] = {edtOldPassword, edtNewPassword, edtConfPassword};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(labels[i].second, this);
        l->setObjectName(QString::fromLatin1(labels[i].first));
        form->addRow(l, boxes[i]);
    }
    form->addRow(QString(), lblMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->addLayout(form);
    outer->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnEdit, &QPushButton::clicked, this, &TfrmEditPassword::btnEditClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEditPassword::btnEditClick()
{
    const TModify m{edtOldPassword->text().trimmed(), edtNewPassword->text().trimmed(),
                    edtConfPassword->text().trimmed()};
    const QString id = AppState::CurrentUser.Id;
    if (!OldPasswordMatches(id, m.OldPassword)) {
        lblMsg->setText(QStringLiteral("提示: 旧密码不正确"));
        return;
    }
    if (m.NewPassword != m.ConfPassword) {
        lblMsg->setText(QStringLiteral("提示: 两次输入的新密码不相同"));
        return;
    }
    // A failed hash must not be stored: an empty value would mean "no password".
    const QString hash = HashPassword(m.NewPassword);
    const bool ok =
        !hash.isEmpty() &&
        UpdateSQL(QStringLiteral("update tb_User\r\nset [Password] = ?\r\nwhere ID = ?"), {hash, id});
    lblMsg->setText(ok ? QStringLiteral("提示: 修改成功，下次登录生效") : QStringLiteral("提示: 修改失败"));
}
