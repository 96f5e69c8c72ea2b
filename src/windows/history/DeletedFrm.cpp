#include "windows/history/DeletedFrm.h"
#include "ui_DeletedFrm.h"

#include "core/history/ClosedDays.h"
#include "widgets/Messages.h"
#include "widgets/PopupMenu.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/ReceiptGrid.h"
#include "core/history/RecycleBin.h"
#include "core/users/DailyCode.h"
#include "widgets/ApplyTranslate.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

TfrmDeleted::TfrmDeleted(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmDeleted>())
{
    ui->setupUi(this);

    tvDeleted = new TDataGrid(QStringLiteral("tvDeleted"), this);
    QList<GridColumn> columns{
        {QStringLiteral("Selected"), QStringLiteral("选择"), QStringLiteral("Selected"), 40, true, true},
        {QStringLiteral("Status"), QStringLiteral("单据状态"), QStringLiteral("Status"), 80},
        {QStringLiteral("Id"), QString(), QStringLiteral("Id"), 40, false},
        {QStringLiteral("DeleteTime"), QStringLiteral("删除时间"), QStringLiteral("DeleteTime"), 150},
        {QStringLiteral("Deleter"), QStringLiteral("删除人"), QStringLiteral("Deleter"), 90},
        {QStringLiteral("ReceiptNo"), QStringLiteral("单据编号"), QStringLiteral("ReceiptNO"), 140},
        {QStringLiteral("ReceiptDate"), QStringLiteral("制单日期"), QStringLiteral("ReceiptDate"), 150},
        {QStringLiteral("Total"), QStringLiteral("合计金额"), QStringLiteral("Total"), 90}};
    columns += ReceiptAuditColumns();
    SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("Total")});
    SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("DeleteTime"), QStringLiteral("ReceiptDate")});
    tvDeleted->setColumns(columns);
    tvDeleted->setKeyField(QStringLiteral("ReceiptNO"));
    tvDeleted->setSummaryColumns({QStringLiteral("Total")});
    ColourVoidReceipts(tvDeleted);
    LeaveVoidReceiptsOutOfSums(tvDeleted);

    pmDeleted = new QMenu(this);
    pmDeleted->setObjectName(QStringLiteral("pmDeleted"));
    AddMenuEntries(pmDeleted, {{nullptr, u"保存显示格式", 1}, {nullptr, u"恢复显示格式", 2}, {nullptr, u"删除全部格式", 3}},
                   [this](int tag) {
                       if (tag == 1) SavecxGridStyle({tvDeleted});
                       if (tag == 2) RestorecxGridStyle({tvDeleted});
                       if (tag == 3) DeleteAllcxGridStyle();
                   });
    PopupOnRightClick(pmDeleted, tvDeleted->view());

    ui->layTvDeleted->addWidget(tvDeleted);

    connect(ui->btnSelectAll, &QPushButton::clicked, this, [this] { SetAllSelected(tvDeleted, 1); });
    connect(ui->btnSelectNone, &QPushButton::clicked, this, [this] { SetAllSelected(tvDeleted, 0); });
    connect(ui->btnSelectInvert, &QPushButton::clicked, this, [this] { SetAllSelected(tvDeleted, -1); });
    connect(ui->btnRefresh, &QPushButton::clicked, this, &TfrmDeleted::BindDeleted);
    connect(ui->btnUnDelete, &QPushButton::clicked, this, &TfrmDeleted::btnUnDeleteClick);
    connect(ui->btnShiftDelete, &QPushButton::clicked, this, &TfrmDeleted::btnShiftDeleteClick);
    connect(tvDeleted, &TDataGrid::cellClicked, this,
            [this](const QModelIndex& index) { UpdatecxGridSelection(tvDeleted, index); });
}

// Defined here because the header only forward-declares Ui::frmDeleted, and unique_ptr needs the
// complete type to delete it.
TfrmDeleted::~TfrmDeleted() = default;

void TfrmDeleted::FormShow()
{
    BindDeleted();
    ApplyTranslate(this, {tvDeleted});
}

void TfrmDeleted::BindDeleted()
{
    // A null or 0 flag does not match. The history list takes exactly those rows with
    // IfNull(IsDeleted,0) <> 1, so a receipt shows up in one window or the other.
    BindcxGrid(tvDeleted, QStringLiteral(" select * \r\n from   tb_ReceiptMain \r\n where  IsDeleted = 1 \r\n order by  id desc "));
    UpdatecxGridSelection(tvDeleted, QModelIndex());
    // Done last, so that it also drops any number the selection update just before has put there.
    AppState::ReceiptMain.ReceiptNo.clear();
}

void TfrmDeleted::btnUnDeleteClick()
{
    const QStringList keys = SelectedKeys(tvDeleted);
    if (keys.isEmpty()) {
        ShowHint(QStringLiteral("请先勾选单据"));
        return;
    }
    // Ticks the find box hides are named before anything is done to them.
    if (const QString hidden = HiddenSelectedNote(tvDeleted); !hidden.isEmpty() &&
        !ShowConfirm(QStringLiteral("要恢复打勾的 %1 张收据吗？").arg(keys.size()) + hidden))
        return;
    // The trail keeps why; an empty reason is allowed, a cancelled box restores nothing.
    // Receipts of a closed day need one.
    QString reason;
    const bool closed = !ReceiptsInClosedDays(keys).isEmpty();
    if (!InputBox(QStringLiteral("恢复收据"),
                  closed ? QStringLiteral("恢复 %1 张收据，其中有已日结日期的收据。原因（必填）：").arg(keys.size())
                         : QStringLiteral("恢复 %1 张收据。原因（可不填）：").arg(keys.size()),
                  reason))
        return;
    // A failure is reported and changes nothing; a refusal says why.
    QString refusal;
    const int restored = UnDeleteReceipts(keys, reason.trimmed(), &refusal);
    BindDeleted();
    if (!refusal.isEmpty()) ShowHint(refusal);
    if (restored < 0) return; // the restore itself told the history list
    ShowDone(QStringLiteral("已恢复 %1 张收据").arg(restored));
}

void TfrmDeleted::btnShiftDeleteClick()
{
    const QStringList keys = SelectedKeys(tvDeleted);
    if (keys.isEmpty()) {
        ShowHint(QStringLiteral("请先勾选单据"));
        return;
    }
    // With no ticked row hidden there is no question, and the daily code is the next step. From
    // here on each way out empties the password box, so a typed code is not left standing in it.
    if (const QString hidden = HiddenSelectedNote(tvDeleted);
        !hidden.isEmpty() &&
        !ShowConfirm(QStringLiteral("将彻底删除打勾的 %1 张收据，删除后不能恢复！").arg(keys.size()) + hidden)) {
        ui->edtPassword->clear();
        return;
    }
    // Tested before the code itself: while the lock holds, the typed text is not checked at all.
    if (DailyCodeLocked()) {
        ui->edtPassword->clear();
        ShowError(DailyCodeLockedText());
        return;
    }
    // The result is kept so that the box can be emptied before branching, for a right code as well
    // as a wrong one.
    const bool ok = CheckDailyCode(ui->edtPassword->text().trimmed());
    ui->edtPassword->clear();
    if (!ok) {
        ShowError(QStringLiteral("密码不正确，请联系客服获取正确的密码"));
        ui->edtPassword->setFocus();
        return;
    }
    const int removed = ShiftDeleteReceipts(keys); // headers and their lines go together or not at all
    BindDeleted();
    if (removed >= 0) ShowDone(QStringLiteral("已彻底删除 %1 张收据").arg(removed));
}
