#include "windows/history/ListFrm.h"
#include "ui_ListFrm.h"

#include "widgets/BusyCursor.h"
#include "widgets/PopupMenu.h"
#include "widgets/ProgressDialog.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/ComboHelper.h"
#include "core/base/IniHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridModel.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/ReceiptGrid.h"
#include "windows/receipts/EditFrm.h"
#include "windows/report/PreviewFrm.h"
#include "windows/report/PrintTemplate.h"
#include "report/ReceiptReport.h"
#include "widgets/ApplyTranslate.h"
#include "core/users/Accounts.h"
#include "core/history/ReceiptActions.h"
#include "core/history/ClosedDays.h"
#include "core/receipts/Refunds.h"
#include "windows/history/RefundFrm.h"
#include "core/history/ReceiptsChanged.h"

#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <algorithm>
#include <QPushButton>
#include <QTreeView>

namespace {
// Section of the ini file that holds the two saved filter choices.
const QString kMain = QStringLiteral("Main");
} // namespace

TfrmList::TfrmList(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmList>())
{
    ui->setupUi(this);
    ui->dtpBeginDate->setDate(Now().date());
    ui->dtpEndDate->setDate(Now().date());

    tvList = new TDataGrid(QStringLiteral("tvList"), this);
    QList<GridColumn> columns{
        {QStringLiteral("Status"), QStringLiteral("单据状态"), QStringLiteral("Status"), 80},
        {QStringLiteral("Id"), QString(), QStringLiteral("Id"), 40, false},
        // The ticks 打印所选收据 and the bin act on are in sight (an operator may hide the column, and the layout keeps that).
        {QStringLiteral("Selected"), QStringLiteral("选择"), QStringLiteral("Selected"), 40, true, true},
        {QStringLiteral("ReceiptNo"), QStringLiteral("单据编号"), QStringLiteral("ReceiptNO"), 140},
        {QStringLiteral("ReceiptDate"), QStringLiteral("制单日期"), QStringLiteral("ReceiptDate"), 150},
        {QStringLiteral("Total"), QStringLiteral("应收金额"), QStringLiteral("Total"), 90},
        {QStringLiteral("Actual"), QStringLiteral("实收金额"), QStringLiteral("Actual"), 90}};
    columns += RefundColumns();
    columns += ReceiptAuditColumns();
    SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("Total"), QStringLiteral("Actual")});
    SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("ReceiptDate")});
    tvList->setColumns(columns);
    tvList->setKeyField(QStringLiteral("ReceiptNO"));
    // Several receipts chosen with Ctrl or Shift and a click, for 打印所选收据; the
    // highlighted one stays the one the other actions take.
    tvList->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvList->setSummaryColumns({QStringLiteral("Total"), QStringLiteral("Actual")});
    ColourVoidReceipts(tvList);
    LeaveVoidReceiptsOutOfSums(tvList);
    MarkRefunds(tvList);

    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));
    mniSetStatus = pmList->addMenu(QStringLiteral("修改单据状态为"));
    mniSetStatus->setObjectName(QStringLiteral("mniSetStatus"));
    pmList->addSeparator();
    AddMenuEntries(pmList,
                   {{"mniSaveCxGridStyle", u"保存显示格式", 1}, {"mniRestoreCxGridStyle", u"恢复显示格式", 2},
                    {"N7", u"删除全部格式", 3},                  {nullptr, nullptr, 0},
                    {"mniN12", u"删除所选收据", 4},              {"mniN13", u"删除全部收据", 5}},
                   [this](int tag) { PopupClick(tag); });
    PopupOnRightClick(pmList, tvList->view());

    ui->layTvList->addWidget(tvList);

    connect(ui->cbbQuickSelect, &QComboBox::currentIndexChanged, this, &TfrmList::cbbQuickSelectChange);
    connect(ui->cbbStatus, &QComboBox::currentIndexChanged, this, &TfrmList::cbbStatusChange);
    connect(ui->dtpBeginDate, &QDateEdit::dateChanged, this, &TfrmList::BindReceiptMain);
    connect(ui->dtpEndDate, &QDateEdit::dateChanged, this, &TfrmList::BindReceiptMain);
    connect(ui->btnRefresh, &QPushButton::clicked, this, &TfrmList::BindReceiptMain);
    connect(ui->btnPreview, &QPushButton::clicked, this, [this] {
        takeHighlighted();
        PrintReport(true);
    });
    connect(ui->btnPrint, &QPushButton::clicked, this, [this] {
        takeHighlighted();
        PrintReport(false);
    });
    connect(ui->btnPrintSelected, &QPushButton::clicked, this, &TfrmList::PrintSelected);
    connect(ui->btnExport, &QPushButton::clicked, this, &TfrmList::btnExportClick);
    connect(tvList, &TDataGrid::cellClicked, this, &TfrmList::tvListCellClick);
    connect(tvList, &TDataGrid::cellDoubleClicked, this, &TfrmList::tvListCellDblClick);
    // 退费 on the highlighted receipt (RefundFrm).
    InstallRefundCommands(this, pmList);
    // Whatever stores or changes a receipt says so; the list then reads its rows again.
    connect(ReceiptsChanged::instance(), &ReceiptsChanged::changed, this, &TfrmList::BindReceiptMain);
}

TfrmList::~TfrmList() = default;

void TfrmList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The showing steps run once, the first time the tab is displayed, right after
    // the show itself: filling the status box lets events run, which must not
    // happen while the main window is still showing its children.
    if (!m_shown) {
        // Set before the call is queued, so a second show event arriving before FormShow has run
        // does not queue it again.
        m_shown = true;
        QMetaObject::invokeMethod(this, &TfrmList::FormShow, Qt::QueuedConnection);
    }
}

void TfrmList::FormShow()
{
    InitPopupStatus();
    FillStatusBox();
    {
        // The saved indexes can only be set once FillStatusBox has added the items. With signals
        // held back, restoring them neither writes the ini file nor binds the list.
        const QSignalBlocker a(ui->cbbStatus), b(ui->cbbQuickSelect);
        ui->cbbStatus->setCurrentIndex(ReadIniInteger(kMain, QStringLiteral("ListStatus"), 0, CONFIG_INI));
        ui->cbbQuickSelect->setCurrentIndex(
            ReadIniInteger(kMain, QStringLiteral("QuickSelect"), 0, CONFIG_INI));
    }
    // Called by hand because the signal was blocked. It sets the date range and does the first
    // binding, which already takes in the status restored above.
    cbbQuickSelectChange(ui->cbbQuickSelect->currentIndex());
    RestorecxGridStyle({tvList});
    ApplyTranslate(this, {tvList});
}

void TfrmList::InitPopupStatus()
{
    // Clearing the menu deletes the actions it owns, and their connections go with them, so the
    // method can be run again after each change to the status table.
    mniSetStatus->clear();
    for (const QString& name : GetValueList(QStringLiteral("select Name from tb_Status order by ID"))) {
        QAction* a = mniSetStatus->addAction(name);
        connect(a, &QAction::triggered, this, [this, a] { SetStatus(a->text()); });
    }
}

void TfrmList::FillStatusBox()
{
    // Without the block, refilling the box would save passing indexes as ListStatus and bind the
    // list several times.
    const QSignalBlocker block(ui->cbbStatus);
    BindComboBox(ui->cbbStatus, QStringLiteral("select Name from tb_Status order by ID"), QStringLiteral("Name"));
    // Inserted after the names are bound, so the real statuses start at index 1. BindReceiptMain
    // relies on this when it filters only for an index above 0.
    ui->cbbStatus->insertItem(0, QStringLiteral("全部状态"));
    ui->cbbStatus->setCurrentIndex(0);
}

// Turns the chosen period into dates. Index 0 keeps the dates but disables both boxes, and
// BindReceiptMain then sets no date condition. An index without a case of its own also keeps the
// dates, but leaves the boxes open for editing.
void TfrmList::cbbQuickSelectChange(int index)
{
    const QDate today = Now().date();
    QDate begin = ui->dtpBeginDate->date(), end = ui->dtpEndDate->date();
    switch (index) {
    case 1: begin = end = today; break;
    // Today counts as one of the days: on 10 March the range is 4 to 10 March, seven days. The
    // next case gives thirty days in the same way.
    case 2: begin = today.addDays(-6), end = today; break;
    case 3: begin = today.addDays(-29), end = today; break;
    // The last day is found by going to the first of the next month and one day back, which copes
    // with any month length: 1 February 2024 gives 1 March, then 29 February.
    case 4: begin = QDate(today.year(), today.month(), 1), end = begin.addMonths(1).addDays(-1); break;
    case 5:
        // Goes to the first of the month before stepping back, so a long month cannot be cut to a
        // shorter one, and the year rolls over by itself: 15 January 2024 gives 1 December 2023,
        // with 31 December as the end.
        begin = QDate(today.year(), today.month(), 1).addMonths(-1);
        end = begin.addMonths(1).addDays(-1);
        break;
    case 6: begin = QDate(today.year(), 1, 1), end = QDate(today.year(), 12, 31); break;
    default: break;
    }
    {
        // Each setDate would otherwise bind the list by itself, the first time with a new begin
        // date and an old end date. The single binding at the end sees both.
        const QSignalBlocker a(ui->dtpBeginDate), b(ui->dtpEndDate);
        ui->dtpBeginDate->setDate(begin);
        ui->dtpEndDate->setDate(end);
        ui->dtpBeginDate->setEnabled(index != 0);
        ui->dtpEndDate->setEnabled(index != 0);
    }
    WriteIniInteger(kMain, QStringLiteral("QuickSelect"), index, CONFIG_INI);
    BindReceiptMain();
}

void TfrmList::cbbStatusChange(int index)
{
    WriteIniInteger(kMain, QStringLiteral("ListStatus"), index, CONFIG_INI);
    BindReceiptMain();
}

void TfrmList::BindReceiptMain()
{
    TReceiptMain& current = AppState::ReceiptMain;
    QString sql = QStringLiteral(" select *, ") + RefundListColumns() +
                  QStringLiteral(" \r\n from   tb_ReceiptMain \r\n where  IfNull(IsDeleted,0) <> 1 ");
    SqlParams params;
    if (ui->cbbQuickSelect->currentIndex() != 0) {
        const QString begin = DateText(ui->dtpBeginDate->date()) + QStringLiteral(" 00:00:00");
        const QString end = DateText(ui->dtpEndDate->date()) + QStringLiteral(" 23:59:59");
        current.BeginDate = QuotedSqlText(begin);
        current.EndDate = QuotedSqlText(end);
        sql += QStringLiteral("\r\n and ReceiptDate between ? and ? ");
        params << begin << end;
    }
    if (ui->cbbStatus->currentIndex() > 0) {
        current.Status = ui->cbbStatus->currentText();
        sql += QStringLiteral("\r\n and Status = ? ");
        params << current.Status;
    }
    sql += QStringLiteral("\r\n order by  id desc ");
    BindcxGrid(tvList, sql, params);
}

void TfrmList::tvListCellClick(const QModelIndex& index) { UpdatecxGridSelection(tvList, index); }

void TfrmList::tvListCellDblClick(const QModelIndex& index)
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员权限才能修改单据"));
        return;
    }
    if (tvList->model()->recordOf(index) < 0) return; // a group or detail row names no receipt
    const QString receiptNo = takeHighlighted();
    if (receiptNo.isEmpty()) return;
    // A refund, or a receipt with refunds, is not edited: its lines are linked.
    if (const QString problem = RefundEditProblem(receiptNo); !problem.isEmpty()) {
        ShowHint(problem);
        return;
    }
    auto* edit = WindowRegistry::get<TfrmEdit>(QStringLiteral("frmEdit"));
    if (!edit) return;
    edit->BeginEdit();
    edit->ShowReceiptMain();
    edit->ShowReceiptDetail();
}

QString TfrmList::takeHighlighted()
{
    // The helper leaves its result in AppState::ReceiptMain rather than returning it, so the
    // number is read back from there. The invalid index stands for no clicked cell.
    UpdatecxGridSelection(tvList, QModelIndex());
    return AppState::ReceiptMain.ReceiptNo.trimmed();
}

QString TfrmList::highlightedSummary() const
{
    const GridModel* m = tvList->model();
    const int record = tvList->focusedRecord();
    if (record < 0) return {};
    QStringList parts{m->fieldValue(record, QStringLiteral("StudentName")).toString().trimmed()};
    const QString actual = m->fieldValue(record, QStringLiteral("Actual")).toString();
    if (!actual.trimmed().isEmpty()) parts << MoneyText(actual);
    parts.removeAll(QString());
    return parts.isEmpty() ? QString() : u'（' + parts.join(u'，') + u'）';
}

bool TfrmList::confirmVoid(const QString& receiptNo, const QString& status)
{
    if (status != QStringLiteral("作废")) return true;
    const QString summary = highlightedSummary();
    return ShowConfirm(QStringLiteral("将收据 %1%2改为作废？").arg(receiptNo, summary.isEmpty() ? QStringLiteral(" ") : summary));
}

void TfrmList::SetStatus(const QString& status)
{
    const QString receiptNo = takeHighlighted();
    if (receiptNo.isEmpty()) {
        ShowHint(QStringLiteral("请先选择单据"));
        return;
    }
    if (!confirmVoid(receiptNo, status)) return;
    // The trail keeps why; an empty reason is allowed, a cancelled box changes nothing.
    // A closed day's receipt needs one.
    const bool closed = !ReceiptsInClosedDays({receiptNo}).isEmpty();
    QString reason;
    if (!InputBox(QStringLiteral("修改单据状态"),
                  closed ? QStringLiteral("收据 %1 所在的日期已日结。将它改为“%2”的原因（必填）：").arg(receiptNo, status)
                         : QStringLiteral("将收据 %1 改为“%2”。原因（可不填）：").arg(receiptNo, status),
                  reason))
        return;
    AppState::ReceiptMain.Status = status;
    QString refusal;
    // The list reads its rows again when the change is stored (ReceiptsChanged).
    if (!SetReceiptStatus(receiptNo, status, reason.trimmed(), &refusal) && !refusal.isEmpty()) ShowHint(refusal);
}

void TfrmList::DeleteReceiptBySelect(const QString& reason)
{
    QString refusal;
    if (MoveReceiptsToBin({AppState::ReceiptMain.ReceiptNo}, reason, &refusal) < 0 && !refusal.isEmpty())
        ShowHint(refusal);
}

void TfrmList::DeleteAllReceipt()
{
    // The grid is emptied with a blank query before the move starts. The move takes no arguments,
    // so the date range and status chosen in the window are not passed to it.
    tvList->setQuery(Query());
    MoveAllReceiptsToBin();
}

void TfrmList::PopupClick(int tag)
{
    switch (tag) {
    case 1: SavecxGridStyle({tvList}); break;
    case 2: RestorecxGridStyle({tvList}); break;
    case 3: DeleteAllcxGridStyle(); break;
    case 4: {
        if (!IsAdmin(AppState::CurrentUser)) {
            ShowHint(QStringLiteral("只有管理员权限才能删除单据"));
            return;
        }
        const QString receiptNo = takeHighlighted();
        if (receiptNo.isEmpty()) {
            ShowHint(QStringLiteral("请先选择单据"));
            return;
        }
        if (!ShowConfirm(QStringLiteral("确定要删除收据 %1%2 吗？删除的收据放入回收站，可以恢复。\r\r"
                                        "选【是】继续删除，选【否】取消操作")
                             .arg(receiptNo, highlightedSummary())))
            return;
        // A closed day's receipt goes to the bin only with a reason.
        QString reason;
        if (!ReceiptsInClosedDays({receiptNo}).isEmpty() &&
            !InputBox(QStringLiteral("删除收据"),
                      QStringLiteral("收据 %1 所在的日期已日结。删除的原因（必填）：").arg(receiptNo), reason))
            return;
        DeleteReceiptBySelect(reason.trimmed());
        break;
    }
    case 5:
        if (!IsAdmin(AppState::CurrentUser)) {
            ShowHint(QStringLiteral("只有管理员权限才能删除单据"));
            return;
        }
        if (!ShowConfirm(QStringLiteral("将删除全部收据，删除后不能恢复\r\r选【是】继续删除，选【否】取消操作"))) return;
        DeleteAllReceipt();
        break;
    default: break;
    }
}

void TfrmList::btnExportClick() { ExportcxGrid(windowTitle(), tvList, true); }

namespace {
// True when the report was prepared; otherwise says why.
bool preparedOrSaid(report::ReceiptReportResult result, const QString& message)
{
    switch (result) {
    case report::ReceiptReportResult::Prepared: return true;
    case report::ReceiptReportResult::NoPage1: ShowHint(message); return false;
    case report::ReceiptReportResult::TemplateUnreadable:
    case report::ReceiptReportResult::PrepareFailed: ShowError(message); return false;
    case report::ReceiptReportResult::Cancelled: return false; // the operator's own choice
    }
    return false;
}
} // namespace

TfrmList::PrintOutcome TfrmList::PrintReport(bool isPreview)
{
    const QString receiptNo = AppState::ReceiptMain.ReceiptNo.trimmed();
    if (receiptNo.isEmpty()) {
        ShowHint(QStringLiteral("请先选择要打印的单据"));
        return PrintOutcome::Refused;
    }
    const QString path = TemplateToPrint();
    if (path.isEmpty()) return PrintOutcome::Refused;

    // Loaded afresh on every call, so the offsets are added to the designed margins only once.
    report::DataSources data;
    // The preview is built on this object and prepare() refills it, so it is declared outside the
    // preview's block and outlives it.
    report::PreparedReport prepared;
    QString message;
    const auto prepare = [&] {
        report::LoadReceiptData(receiptNo, &data);
        return report::PrepareReceiptReport(path, data, AppState::Setting.TopMargin, AppState::Setting.LeftMargin,
                                            &prepared, &message);
    };
    if (!preparedOrSaid(prepare(), message)) return PrintOutcome::Refused;

    bool printed = false;
    if (isPreview) {
        TfrmPreview preview(prepared, this);
        preview.setDocumentName(receiptNo);
        connect(&preview, &TfrmPreview::printed, this, [&] {
            printed = true;
            // Has to come before prepare(), which loads the receipt again and would otherwise read
            // the old print count.
            AfterPrintReport(receiptNo);
            // A second print from the same preview is a reprint: it carries the new count.
            if (prepare() == report::ReceiptReportResult::Prepared) preview.refresh();
        });
        // Returns when the preview is closed. Until then the locals captured by reference in the
        // lambda are alive, and the connection ends with the preview.
        preview.exec();
    } else if (report::PrintPrepared(prepared, this)) {
        printed = true;
        AfterPrintReport(receiptNo);
    }
    // One finished job is enough for Printed, even if the preview is closed later without printing
    // again.
    return printed ? PrintOutcome::Printed : PrintOutcome::Cancelled;
}

QStringList TfrmList::ShownReceipts() const
{
    tvList->finishLoading(); // every receipt the list shows, not only those read so far
    QStringList shown;
    const GridModel* m = tvList->model();
    const int key = m->columnIndex(tvList->keyField());
    for (int row = 0; row < m->rowCount(); ++row) {
        const int record = m->recordOf(m->index(row, 0));
        if (record >= 0 && key >= 0) shown << m->recordText(record, key);
    }
    return shown;
}

QStringList TfrmList::chosenRows() const
{
    // The rows selected in the view, in the order the list shows them.
    QStringList keys;
    const GridModel* m = tvList->model();
    const int key = m->columnIndex(tvList->keyField());
    QModelIndexList rows = tvList->view()->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
        if (row.parent().isValid()) continue; // a receipt's lines are not receipts
        const int record = m->recordOf(row);
        if (record >= 0 && key >= 0) keys << m->recordText(record, key);
    }
    keys.removeDuplicates();
    return keys;
}

TfrmList::PrintOutcome TfrmList::PrintSelected()
{
    QStringList receipts = SelectedKeys(tvList);
    if (const QString hidden = HiddenSelectedNote(tvList); !receipts.isEmpty() && !hidden.isEmpty() &&
        !ShowConfirm(QStringLiteral("要打印打勾的 %1 张收据吗？").arg(receipts.size()) + hidden))
        return PrintOutcome::Refused;
    // Rows chosen with Ctrl or Shift and a click count as ticked ones.
    if (receipts.isEmpty()) {
        const QStringList chosen = chosenRows();
        if (chosen.size() > 1) {
            if (!ShowConfirm(QStringLiteral("没有打勾的收据。要打印选中的 %1 张收据吗？").arg(chosen.size())))
                return PrintOutcome::Refused;
            receipts = chosen;
        }
    }
    if (receipts.isEmpty()) {
        receipts = ShownReceipts();
        if (receipts.isEmpty()) {
            ShowHint(QStringLiteral("列表中没有收据"));
            return PrintOutcome::Refused;
        }
        if (!ShowConfirm(QStringLiteral("没有打勾的收据。要打印列表中的全部 %1 张收据吗？").arg(receipts.size())))
            return PrintOutcome::Refused;
    }
    const QString path = TemplateToPrint();
    if (path.isEmpty()) return PrintOutcome::Refused;
    report::PreparedReport prepared;
    QString message;
    const auto prepare = [&] {
        BusyCursor busy;
        TProgressDialog progress(QStringLiteral("正在准备 %1 张收据…").arg(receipts.size()), this);
        return report::PrepareReceipts(path, receipts, AppState::Setting.TopMargin, AppState::Setting.LeftMargin,
                                       &prepared, &message, &progress);
    };
    switch (const auto result = prepare(); result) {
    case report::ReceiptReportResult::Prepared: break;
    case report::ReceiptReportResult::Cancelled: return PrintOutcome::Cancelled; // nothing shown, printed or counted
    default: preparedOrSaid(result, message); return PrintOutcome::Refused;
    }
    bool printed = false;
    TfrmPreview preview(prepared, this);
    preview.setDocumentName(QStringLiteral("收据%1张").arg(receipts.size()));
    connect(&preview, &TfrmPreview::printed, this, [&] {
        printed = true;
        AfterPrintReports(receipts);
        // A second job from the same preview prints reprints (cancelled, the
        // preview keeps the pages it shows).
        if (prepare() == report::ReceiptReportResult::Prepared) preview.refresh();
    });
    preview.exec();
    return printed ? PrintOutcome::Printed : PrintOutcome::Cancelled;
}

void TfrmList::AfterPrintReports(const QStringList& receiptNos)
{
    CountReceiptPrints(receiptNos);
}

void TfrmList::AfterPrintReport(const QString& receiptNo) { AfterPrintReports({receiptNo}); }
