#include "windows/history/LogFrm.h"
#include "ui_LogFrm.h"

#include "core/base/AppContext.h"
#include "core/history/ReceiptLog.h"
#include "widgets/ApplyTranslate.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"

#include <algorithm>

namespace {
// These two captions sit at index 0 of their boxes; the query tests the index and never sends the
// captions as values.
const QString kAllUsers = QStringLiteral("全部用户");
const QString kAllActions = QStringLiteral("全部操作");
// Changes made before the trail existed are not in it; this reaches back far enough.
const QDate kEarliest(2000, 1, 1);
} // namespace

TfrmReceiptLog::TfrmReceiptLog(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmReceiptLog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    const QDate today = Now().date();
    // The period starts on the first of the current month: on 15 May it covers 1 to 15 May.
    ui->dtpFrom->setDate(QDate(today.year(), today.month(), 1));
    ui->dtpTo->setDate(today);

    tvLog = new TDataGrid(QStringLiteral("tvLog"), this);
    QList<GridColumn> columns{
        {QStringLiteral("LogTime"), QStringLiteral("时间"), QStringLiteral("LogTime"), 150},
        {QStringLiteral("ReceiptNo"), QStringLiteral("单据编号"), QStringLiteral("ReceiptNO"), 140},
        {QStringLiteral("UserName"), QStringLiteral("用户"), QStringLiteral("UserName"), 90},
        {QStringLiteral("Desk"), QStringLiteral("电脑"), QStringLiteral("Desk"), 110},
        {QStringLiteral("Action"), QStringLiteral("操作"), QStringLiteral("Action"), 80},
        {QStringLiteral("OldStatus"), QStringLiteral("原状态"), QStringLiteral("OldStatus"), 70},
        {QStringLiteral("NewStatus"), QStringLiteral("新状态"), QStringLiteral("NewStatus"), 70},
        {QStringLiteral("OldActual"), QStringLiteral("原实收金额"), QStringLiteral("OldActual"), 100},
        {QStringLiteral("NewActual"), QStringLiteral("新实收金额"), QStringLiteral("NewActual"), 100},
        {QStringLiteral("Reason"), QStringLiteral("原因"), QStringLiteral("Reason"), 200}};
    SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("OldActual"), QStringLiteral("NewActual")});
    SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("LogTime")});
    tvLog->setColumns(columns);
    ui->layGrid->addWidget(tvLog);

    connect(ui->btnQuery, &QPushButton::clicked, this, &TfrmReceiptLog::btnQueryClick);
    connect(ui->btnExport, &QPushButton::clicked, this, &TfrmReceiptLog::btnExportClick);
    connect(ui->edtReceiptNo, &QLineEdit::returnPressed, this, &TfrmReceiptLog::btnQueryClick);
}

TfrmReceiptLog::~TfrmReceiptLog() = default;

void TfrmReceiptLog::FormShow()
{
    fillFilters();
    btnQueryClick();
    ApplyTranslate(this, {tvLog});
}

// Reloads both boxes and keeps the operator's choice by its text, since its index may have moved.
// A text no longer in the list makes findText return -1, which max turns into 0, the entry for
// everything.
void TfrmReceiptLog::fillFilters()
{
    const QString user = ui->cbbUser->currentText(), action = ui->cbbAction->currentText();
    ui->cbbUser->clear();
    ui->cbbUser->addItem(kAllUsers);
    ui->cbbUser->addItems(ReceiptLogUsers());
    ui->cbbUser->setCurrentIndex(std::max(0, ui->cbbUser->findText(user)));
    ui->cbbAction->clear();
    ui->cbbAction->addItem(kAllActions);
    ui->cbbAction->addItems(LogActions());
    ui->cbbAction->setCurrentIndex(std::max(0, ui->cbbAction->findText(action)));
}

void TfrmReceiptLog::btnQueryClick()
{
    // The same day in both boxes is allowed. With the dates reversed the query is not run, and the
    // grid keeps its last rows.
    if (ui->dtpFrom->date() > ui->dtpTo->date()) {
        ui->lblMsg->setText(QStringLiteral("提示: 开始日期不能晚于结束日期"));
        return;
    }
    // The entry for everything is passed on as empty text instead of its caption.
    const QString user = ui->cbbUser->currentIndex() > 0 ? ui->cbbUser->currentText() : QString();
    const QString action = ui->cbbAction->currentIndex() > 0 ? ui->cbbAction->currentText() : QString();
    Query q;
    if (!ReadReceiptLog(q, DateText(ui->dtpFrom->date()) + QStringLiteral(" 00:00:00"),
                        DateText(ui->dtpTo->date()) + QStringLiteral(" 23:59:59"), user, action,
                        ui->edtReceiptNo->text().trimmed()))
        return;
    // Read before the query is moved into the grid, because q must not be relied on afterwards.
    const int rows = q.recordCount();
    tvLog->setQuery(std::move(q));
    ui->lblMsg->setText(QStringLiteral("提示: 共 %1 条记录").arg(rows));
}

void TfrmReceiptLog::btnExportClick() { ExportcxGrid(windowTitle(), tvLog, true); }

void TfrmReceiptLog::ShowReceipt(const QString& receiptNo)
{
    // The boxes may still be empty if the window has not been shown, and index 0 can only be
    // chosen once they have items. All other filters are then opened wide, so that only the
    // receipt number narrows the result.
    fillFilters();
    ui->cbbUser->setCurrentIndex(0);
    ui->cbbAction->setCurrentIndex(0);
    ui->dtpFrom->setDate(kEarliest);
    ui->dtpTo->setDate(Now().date());
    ui->edtReceiptNo->setText(receiptNo);
    btnQueryClick();
}
