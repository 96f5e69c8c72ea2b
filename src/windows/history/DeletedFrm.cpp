#include "windows/history/DeletedFrm.h"

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/ListFrm.h"
#include "windows/history/ReceiptGrid.h"
#include "core/history/RecycleBin.h"
#include "core/receipts/MyHelper.h"
#include "widgets/ApplyTranslate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TfrmDeleted::TfrmDeleted(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmDeleted"));
    setWindowTitle(QStringLiteral("单据回收站"));
    const auto button = [this](const char* name, const char16_t* caption) {
        auto* b = new QPushButton(QString::fromUtf16(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnSelectAll = button("btnSelectAll", u"全选");
    btnSelectInvert = button("btnSelectInvert", u"反选");
    btnSelectNone = button("btnSelectNone", u"全不选");
    btnRefresh = button("btnRefresh", u"刷新");
    btnUnDelete = button("btnUnDelete", u"恢复数据");
    btnShiftDelete = button("btnShiftDelete", u"彻底删除");
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    auto* lblPassword = new QLabel(QStringLiteral("删除密码"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));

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
    const char16_t* captions[] = {u"保存显示格式", u"恢复显示格式", u"删除全部格式"};
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* a = pmDeleted->addAction(QString::fromUtf16(captions[tag - 1]));
        connect(a, &QAction::triggered, this, [this, tag] {
            if (tag == 1) SavecxGridStyle({tvDeleted});
            if (tag == 2) RestorecxGridStyle({tvDeleted});
            if (tag == 3) DeleteAllcxGridStyle();
        });
    }
    tvDeleted->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvDeleted->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmDeleted->popup(tvDeleted->view()->viewport()->mapToGlobal(pos)); });

    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {btnSelectAll, btnSelectInvert, btnSelectNone, btnRefresh, btnUnDelete}) bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(lblPassword);
    bar->addWidget(edtPassword);
    bar->addWidget(btnShiftDelete);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tvDeleted, 1);
    resize(1100, 600);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { SetAllSelected(tvDeleted, 1); });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { SetAllSelected(tvDeleted, 0); });
    connect(btnSelectInvert, &QPushButton::clicked, this, [this] { SetAllSelected(tvDeleted, -1); });
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDeleted::BindDeleted);
    connect(btnUnDelete, &QPushButton::clicked, this, &TfrmDeleted::btnUnDeleteClick);
    connect(btnShiftDelete, &QPushButton::clicked, this, &TfrmDeleted::btnShiftDeleteClick);
    connect(tvDeleted, &TDataGrid::cellClicked, this,
            [this](const QModelIndex& index) { UpdatecxGridSelection(tvDeleted, index); });
}

void TfrmDeleted::FormShow()
{
    BindDeleted();
    ApplyTranslate(this, {tvDeleted});
}

void TfrmDeleted::BindDeleted()
{
    BindcxGrid(tvDeleted, QStringLiteral(" select * \r\n from   tb_ReceiptMain \r\n where  IsDeleted = 1 \r\n order by  id desc "));
    UpdatecxGridSelection(tvDeleted, QModelIndex());
    AppState::ReceiptMain.ReceiptNo.clear();
}

void TfrmDeleted::btnUnDeleteClick()
{
    const QStringList keys = SelectedKeys(tvDeleted);
    if (keys.isEmpty()) {
        ShowHint(QStringLiteral("请先勾选单据"));
        return;
    }
    const int restored = UnDeleteReceipts(keys); // a failure is reported and changes nothing
    BindDeleted();
    if (restored < 0) return;
    // The history list shows them at once, not after its next refresh.
    if (auto* list = qobject_cast<TfrmList*>(WindowRegistry::existing(QStringLiteral("frmList"))))
        list->BindReceiptMain();
    ShowDone(QStringLiteral("已恢复 %1 张收据").arg(restored));
}

void TfrmDeleted::btnShiftDeleteClick()
{
    const QStringList keys = SelectedKeys(tvDeleted);
    if (keys.isEmpty()) {
        ShowHint(QStringLiteral("请先勾选单据"));
        return;
    }
    const bool ok = CheckDailyCode(edtPassword->text().trimmed());
    edtPassword->clear();
    if (!ok) {
        ShowError(QStringLiteral("密码不正确，请联系客服获取正确的密码"));
        edtPassword->setFocus();
        return;
    }
    const int removed = ShiftDeleteReceipts(keys); // headers and their lines go together or not at all
    BindDeleted();
    if (removed >= 0) ShowDone(QStringLiteral("已彻底删除 %1 张收据").arg(removed));
}
