#include "windows/users/UserFrm.h"

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "widgets/ComboHelper.h"
#include "core/users/Accounts.h"

#include <QHeaderView>

#include "ui_UserFrm.h"

namespace {
// Columns of sg, in the order of the .ui; the ID column is hidden.
enum Column
{
    // fillList builds its cells in this same order and indexes them by these values, so a new
    // column must be added in both places.
    colNo = 0,
    colId,
    colRealname,
    colPower,
    colStatus,
    colCount
};
} // namespace

TfrmUser::TfrmUser(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmUser>())
{
    ui->setupUi(this);
    // The grid's minimum width in the .ui is these columns plus the frame and a scroll bar.
    ui->sg->setColumnWidth(colNo, 60);
    for (int c : {colRealname, colPower, colStatus})
        ui->sg->setColumnWidth(c, 200);
    ui->sg->setColumnHidden(colId, true);
    ui->sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed); // rows keep the height the .ui gives
    // The account rules' own words, which the checks below compare with.
    ui->cbbPower->addItems({PowerNormal(), PowerAdmin(), PowerSuperAdmin()});
    ui->cbbStatus->addItems({StatusValid(), StatusInvalid()});

    connect(ui->sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
    // Only the user's own choice counts: the window itself selects powers too.
    connect(ui->cbbPower, &QComboBox::activated, this, &TfrmUser::cbbPowerChange);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmUser::btnAddClick);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmUser::btnEditClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmUser::btnDeleteClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmUser::btnCancelClick);

    // Start with nothing chosen and nothing to change or delete.
    clearForm();
}

TfrmUser::~TfrmUser() = default;

void TfrmUser::FormShow()
{
    fillList();
}

void TfrmUser::fillList()
{
    // The password column is never read into the window.
    Query q;
    GetQuery(q, QStringLiteral("select ID, RealName, Power, Status\r\nfrom tb_User\r\norder by RealName"));
    const int n = q.recordCount();
    // The grid owns its items, so this deletes those of the previous load.
    ui->sg->clearContents();
    ui->sg->setRowCount(n);
    ui->GroupBox1->setTitle(QStringLiteral("用户: ") + QString::number(n));
    for (int r = 0; r < n; ++r) {
        // The first cell is the place in the list counted from 1, not the ID, which goes into the
        // hidden column.
        const QStringList cells = {QString::number(r + 1), q.asString(r, QStringLiteral("ID")),
                                   q.asString(r, QStringLiteral("RealName")),
                                   q.asString(r, QStringLiteral("Power")),
                                   q.asString(r, QStringLiteral("Status"))};
        for (int c = 0; c < colCount; ++c)
            ui->sg->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TfrmUser::sgClick(int row)
{
    if (row < 0 || row >= ui->sg->rowCount()) return;
    // A cell without an item reads as empty text, where item() alone would give a null pointer.
    auto cell = [this, row](int c) {
        return ui->sg->item(row, c) ? ui->sg->item(row, c)->text() : QString();
    };
    // The values follow the order of TUser's members. The password stays empty, since the grid has
    // none to offer.
    SelectedUser = TUser{cell(colId), cell(colRealname), {}, cell(colPower), cell(colStatus)};
    ui->edtRealname->setText(SelectedUser.Realname);
    SetComboBox(ui->cbbPower, SelectedUser.Power);
    SetComboBox(ui->cbbStatus, SelectedUser.Status);
    // The super administrator keeps the power and the status, and is never deleted.
    const bool ordinary = !IsSuperAdmin(SelectedUser);
    ui->cbbPower->setEnabled(ordinary);
    ui->cbbStatus->setEnabled(ordinary);
    // Adding is off while an existing account is in the form; cancelling or a successful change
    // brings it back through clearForm.
    ui->btnAdd->setEnabled(false);
    ui->btnEdit->setEnabled(true);
    ui->btnDelete->setEnabled(ordinary);
}

// The Id is left empty because the form does not show it. btnEditClick puts it back itself.
TUser TfrmUser::takeForm() const
{
    TUser u;
    u.Realname = ui->edtRealname->text().trimmed();
    u.Password = ui->edtPassword->text().trimmed();
    u.Power = ui->cbbPower->currentText().trimmed();
    u.Status = ui->cbbStatus->currentText().trimmed();
    return u;
}

// Trims as takeForm does, so what is compared is what would be hashed. Two empty boxes count as
// equal, which btnEditClick needs in order to keep the stored password.
bool TfrmUser::passwordsDiffer() const
{
    return ui->edtPassword->text().trimmed() != ui->edtConfPassword->text().trimmed();
}

void TfrmUser::setMsg(const QString& outcome)
{
    ui->lblMsg->setText(QStringLiteral("提示: ") + outcome);
}

void TfrmUser::btnAddClick()
{
    const TUser user = takeForm();
    if (passwordsDiffer()) {
        setMsg(QStringLiteral("两次输入的密码不相同"));
        return;
    }
    if (Exists(QStringLiteral("tb_User"), QStringLiteral("RealName"), user.Realname)) {
        setMsg(QStringLiteral("用户名已存在:") + user.Realname);
        return;
    }
    if (AddAccount(user)) {
        setMsg(QStringLiteral("增加成功"));
        fillList();
        clearForm();
    } else {
        setMsg(QStringLiteral("增加失败"));
    }
}

void TfrmUser::btnEditClick()
{
    if (passwordsDiffer()) {
        setMsg(QStringLiteral("两次输入的密码不相同"));
        return;
    }
    const QString id = SelectedUser.Id;
    SelectedUser = takeForm();
    SelectedUser.Id = id;
    // Both password boxes empty: the stored password stays (an empty box is no new password).
    if (UpdateAccount(SelectedUser)) {
        setMsg(QStringLiteral("修改成功"));
        fillList();
        clearForm();
    } else {
        setMsg(QStringLiteral("修改失败"));
    }
}

void TfrmUser::btnDeleteClick()
{
    if (DeleteAccount(SelectedUser.Id)) {
        setMsg(QStringLiteral("删除成功"));
        fillList();
        ui->btnEdit->setEnabled(false);
        ui->btnDelete->setEnabled(false);
        clearForm();
    } else {
        setMsg(QStringLiteral("删除失败"));
    }
}

void TfrmUser::btnCancelClick()
{
    clearForm();
}

void TfrmUser::clearForm()
{
    // Forgetting the Id keeps a later change or deletion from reaching the account chosen before.
    SelectedUser = TUser{};
    ui->edtRealname->clear();
    ui->edtPassword->clear();
    ui->edtConfPassword->clear();
    SetComboBox(ui->cbbPower, PowerNormal());
    SetComboBox(ui->cbbStatus, StatusValid());
    ui->edtRealname->setEnabled(true);
    // sgClick disables both boxes for the super administrator, so they have to be enabled again
    // for the next account.
    ui->cbbPower->setEnabled(true);
    ui->cbbStatus->setEnabled(true);
    ui->btnAdd->setEnabled(true);
    ui->btnEdit->setEnabled(false);
    ui->btnDelete->setEnabled(false);
}

void TfrmUser::cbbPowerChange()
{
    if (ui->cbbPower->currentText() != PowerSuperAdmin()) return;
    ShowHint(QStringLiteral("只能存在一个【超级管理员】"));
    // Goes back to the power of the chosen account. With none chosen that power is empty and the
    // box may still show the super administrator, so the next line falls back to the normal power.
    SetComboBox(ui->cbbPower, SelectedUser.Power);
    if (ui->cbbPower->currentText() == PowerSuperAdmin()) SetComboBox(ui->cbbPower, PowerNormal());
}
