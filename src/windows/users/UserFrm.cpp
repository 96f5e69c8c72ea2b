#include "windows/users/UserFrm.h"

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "widgets/ComboHelper.h"
#include "core/users/Accounts.h"
#include "core/users/PasswordHash.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Columns of sg; the ID column is hidden.
enum Column
{
    colNo = 0,
    colId,
    colRealname,
    colPower,
    colStatus,
    colCount
};

QLabel* caption(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false); // Enter in a box must not press "取消" or "删除"
    return b;
}
} // namespace

TfrmUser::TfrmUser(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("用户管理"));

    Label1 = caption(
        QStringLiteral("1、只有【超级管理员】权限才能进入到本界面；2、只有【管理员】权限才能修改删除单据"),
        "Label1", this);
    Label1->setWordWrap(true);

    GroupBox1 = new QGroupBox(QStringLiteral("用户: "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    sg = new QTableWidget(0, colCount, GroupBox1);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("ID"), QStringLiteral("用户名"),
                                   QStringLiteral("权限"), QStringLiteral("状态")});
    sg->setColumnWidth(colNo, 60);
    for (int c : {colRealname, colPower, colStatus})
        sg->setColumnWidth(c, 200);
    sg->setColumnHidden(colId, true);
    sg->verticalHeader()->setVisible(false); // "序号" is the fixed first column
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg->verticalHeader()->setDefaultSectionSize(30);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setMinimumSize(60 + 3 * 200 + 24, 240);
    auto* listLayout = new QVBoxLayout(GroupBox1);
    listLayout->addWidget(sg);

    GroupBox2 = new QGroupBox(QStringLiteral("编辑"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    edtRealname = new QLineEdit(GroupBox2);
    edtRealname->setObjectName(QStringLiteral("edtRealname"));
    cbbPower = new QComboBox(GroupBox2);
    cbbPower->setObjectName(QStringLiteral("cbbPower"));
    cbbPower->addItems({PowerNormal(), PowerAdmin(), PowerSuperAdmin()});
    edtPassword = new QLineEdit(GroupBox2);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    cbbStatus = new QComboBox(GroupBox2);
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    cbbStatus->addItems({StatusValid(), StatusInvalid()});
    edtConfPassword = new QLineEdit(GroupBox2);
    edtConfPassword->setObjectName(QStringLiteral("edtConfPassword"));
    lblMsg = caption(QStringLiteral("提示"), "lblMsg", GroupBox2);
    btnCancel = button(QStringLiteral("取消"), "btnCancel", GroupBox2);
    btnDelete = button(QStringLiteral("删除"), "btnDelete", GroupBox2);
    btnEdit = button(QStringLiteral("修改"), "btnEdit", GroupBox2);
    btnAdd = button(QStringLiteral("增加"), "btnAdd", GroupBox2);

    auto* form = new QGridLayout;
    form->addWidget(caption(QStringLiteral("用户名"), "lblRealname", GroupBox2), 0, 0);
    form->addWidget(edtRealname, 0, 1);
    form->addWidget(caption(QStringLiteral("权限"), "lblPower", GroupBox2), 0, 2);
    form->addWidget(cbbPower, 0, 3);
    form->addWidget(caption(QStringLiteral("新密码"), "lblPassword", GroupBox2), 1, 0);
    form->addWidget(edtPassword, 1, 1);
    form->addWidget(caption(QStringLiteral("状态"), "lblStatus", GroupBox2), 1, 2);
    form->addWidget(cbbStatus, 1, 3);
    form->addWidget(caption(QStringLiteral("确认密码"), "lblConfPassword", GroupBox2), 2, 0);
    form->addWidget(edtConfPassword, 2, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblMsg, 1);
    for (QPushButton* b : {btnCancel, btnDelete, btnEdit, btnAdd})
        buttons->addWidget(b);
    auto* editLayout = new QVBoxLayout(GroupBox2);
    editLayout->addLayout(form);
    editLayout->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Label1);
    outer->addWidget(GroupBox1, 1);
    outer->addWidget(GroupBox2);

    connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
    // Only the user's own choice counts: the window itself selects powers too.
    connect(cbbPower, &QComboBox::activated, this, &TfrmUser::cbbPowerChange);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmUser::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmUser::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmUser::btnDeleteClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUser::btnCancelClick);

    // Start with nothing chosen and nothing to change or delete.
    clearForm();
}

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
    sg->clearContents();
    sg->setRowCount(n);
    GroupBox1->setTitle(QStringLiteral("用户: ") + QString::number(n));
    for (int r = 0; r < n; ++r) {
        const QStringList cells = {QString::number(r + 1), q.asString(r, QStringLiteral("ID")),
                                   q.asString(r, QStringLiteral("RealName")),
                                   q.asString(r, QStringLiteral("Power")),
                                   q.asString(r, QStringLiteral("Status"))};
        for (int c = 0; c < colCount; ++c)
            sg->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TfrmUser::sgClick(int row)
{
    if (row < 0 || row >= sg->rowCount()) return;
    auto cell = [this, row](int c) { return sg->item(row, c) ? sg->item(row, c)->text() : QString(); };
    SelectedUser = TUser{cell(colId), cell(colRealname), {}, cell(colPower), cell(colStatus)};
    edtRealname->setText(SelectedUser.Realname);
    SetComboBox(cbbPower, SelectedUser.Power);
    SetComboBox(cbbStatus, SelectedUser.Status);
    // The super administrator keeps the power and the status, and is never deleted.
    const bool ordinary = !IsSuperAdmin(SelectedUser);
    cbbPower->setEnabled(ordinary);
    cbbStatus->setEnabled(ordinary);
    btnAdd->setEnabled(false);
    btnEdit->setEnabled(true);
    btnDelete->setEnabled(ordinary);
}

TUser TfrmUser::takeForm() const
{
    TUser u;
    u.Realname = edtRealname->text().trimmed();
    u.Password = edtPassword->text().trimmed();
    u.Power = cbbPower->currentText().trimmed();
    u.Status = cbbStatus->currentText().trimmed();
    return u;
}

bool TfrmUser::passwordsDiffer() const
{
    return edtPassword->text().trimmed() != edtConfPassword->text().trimmed();
}

void TfrmUser::setMsg(const QString& outcome)
{
    lblMsg->setText(QStringLiteral("提示: ") + outcome);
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
    // A failed hash must not be stored: an empty value would mean "no password".
    const QString hash = HashPassword(user.Password);
    if (!hash.isEmpty() &&
        InsertSQL(QStringLiteral("insert into tb_User ([RealName], [Password], [Power], [Status])\r\n"
                                 "values (?, ?, ?, ?)"),
                  {user.Realname, hash, user.Power, user.Status})) {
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
    const QString hash = HashPassword(SelectedUser.Password);
    if (!hash.isEmpty() && !id.isEmpty() &&
        UpdateSQL(QStringLiteral(
                      "update tb_User\r\nset [RealName] = ?, [Password] = ?, [Power] = ?, [Status] = ?\r\n"
                      "where ID = ?"),
                  {SelectedUser.Realname, hash, SelectedUser.Power, SelectedUser.Status, id})) {
        setMsg(QStringLiteral("修改成功"));
        fillList();
        clearForm();
    } else {
        setMsg(QStringLiteral("修改失败"));
    }
}

void TfrmUser::btnDeleteClick()
{
    if (!SelectedUser.Id.isEmpty() &&
        DeleteSQL(QStringLiteral("delete from tb_User\r\nwhere ID = ?"), {SelectedUser.Id})) {
        setMsg(QStringLiteral("删除成功"));
        fillList();
        btnEdit->setEnabled(false);
        btnDelete->setEnabled(false);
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
    SelectedUser = TUser{};
    edtRealname->clear();
    edtPassword->clear();
    edtConfPassword->clear();
    SetComboBox(cbbPower, PowerNormal());
    SetComboBox(cbbStatus, StatusValid());
    edtRealname->setEnabled(true);
    cbbPower->setEnabled(true);
    cbbStatus->setEnabled(true);
    btnAdd->setEnabled(true);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
}

void TfrmUser::cbbPowerChange()
{
    if (cbbPower->currentText() != PowerSuperAdmin()) return;
    ShowHint(QStringLiteral("只能存在一个【超级管理员】"));
    SetComboBox(cbbPower, SelectedUser.Power);
    if (cbbPower->currentText() == PowerSuperAdmin()) SetComboBox(cbbPower, PowerNormal());
}
