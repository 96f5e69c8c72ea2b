#include "windows/users/EditPasswordFrm.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/users/Accounts.h"
#include "core/users/PasswordHash.h"

#include "ui_EditPasswordFrm.h"

namespace {
// True when old is the password of the account with this id (checked against its stored hash).
bool OldPasswordMatches(const QString& id, const QString& old)
{
    // A failed query, an unknown id and a wrong password all give false, so the caller shows one
    // message for the three.
    Query q;
    if (!GetQuery(q, QStringLiteral("select Password\r\nfrom tb_User\r\nwhere ID = ?"), {id})) return false;
    return q.recordCount() > 0 && VerifyPassword(q.asString(0, QStringLiteral("Password")), old);
}
} // namespace

TfrmEditPassword::TfrmEditPassword(QWidget* parent)
    : TfrmBase(parent), ui(std::make_unique<Ui::frmEditPassword>())
{
    ui->setupUi(this);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmEditPassword::btnEditClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmEditPassword::~TfrmEditPassword() = default;

void TfrmEditPassword::btnEditClick()
{
    const TModify m{ui->edtOldPassword->text().trimmed(), ui->edtNewPassword->text().trimmed(),
                    ui->edtConfPassword->text().trimmed()};
    const QString id = AppState::CurrentUser.Id;
    // The old password is checked first, so the comparison of the new ones is reached only by
    // someone who knows it.
    if (!OldPasswordMatches(id, m.OldPassword)) {
        ui->lblMsg->setText(QStringLiteral("提示: 旧密码不正确"));
        return;
    }
    if (m.NewPassword != m.ConfPassword) {
        ui->lblMsg->setText(QStringLiteral("提示: 两次输入的新密码不相同"));
        return;
    }
    const bool ok = SetAccountPassword(id, m.NewPassword);
    ui->lblMsg->setText(ok ? QStringLiteral("提示: 修改成功，下次登录生效")
                           : QStringLiteral("提示: 修改失败"));
}
