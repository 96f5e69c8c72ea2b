#include "windows/history/StatFrm.h"
#include "ui_StatFrm.h"

#include "widgets/Messages.h"
#include "widgets/PopupMenu.h"
#include "core/base/AppContext.h"
#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "core/base/IniHelper.h"
#include "core/db/PgStore.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/ReceiptGrid.h"
#include "widgets/ApplyTranslate.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <array>

namespace {
// The ini section of the tick boxes; showingSteps reads and chkClick writes under it, so both must
// use the same one.
const QString kMain = QStringLiteral("Main");

// All columns of a list get the same width here; a caller that needs others changes them in the
// returned list.
QList<GridColumn> columnsOf(std::initializer_list<std::array<const char*, 3>> list, int width = 100)
{
    QList<GridColumn> out;
    // Only the middle string, the caption, is read as UTF-8. The outer two go through Latin-1, so
    // a Chinese character there would come out garbled.
    for (const auto& c : list)
        out.push_back({QString::fromLatin1(c[0]), QString::fromUtf8(c[1]), QString::fromLatin1(c[2]), width});
    return out;
}

QList<GridColumn> receiptColumns()
{
    QList<GridColumn> columns = columnsOf({{"Status", "单据状态", "Status"},
                                           {"ReceiptNo", "单据编号", "ReceiptNO"},
                                           {"ReceiptDate", "制单日期", "ReceiptDate"},
                                           {"Total", "应收金额", "Total"},
                                           {"Actual", "实收金额", "Actual"}});
    columns[1].width = 140;
    columns[2].width = 150;
    SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("Total"), QStringLiteral("Actual")});
    SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("ReceiptDate")});
    return columns + RefundColumns() + ReceiptAuditColumns();
}

// The money of fee items and lines: prices and amounts, not quantities or discounts.
const QStringList kLineMoney = {QStringLiteral("Price"), QStringLiteral("DiscountPrice"), QStringLiteral("SubTotal"),
                                QStringLiteral("ActualSubTotal")};

// These columns go to the hidden grid and reach the screen through shownColumns, as the level
// under each receipt.
QList<GridColumn> detailColumns()
{
    QList<GridColumn> columns = columnsOf({{"index", "序号", "index"},
                                           {"Code", "收费编号", "Code"},
                                           {"Name", "收费名称", "Name"},
                                           {"ProUnit", "单位", "ProUnit"},
                                           {"Num", "数量", "Num"},
                                           {"Price", "原价", "Price"},
                                           {"Discount", "折扣", "Discount"},
                                           {"DiscountPrice", "折后价", "DiscountPrice"},
                                           {"SubTotal", "应收小计", "SubTotal"},
                                           {"ActualSubTotal", "实收小计", "ActualSubTotal"}});
    SetColumnDisplay(columns, GridDisplay::Money, kLineMoney);
    return columns;
}

// One row stands for a fee item, not a receipt line, so there is no running number and the
// quantity is TotalNum instead of Num.
QList<GridColumn> saleColumns()
{
    QList<GridColumn> columns = columnsOf({{"Code", "收费编号", "Code"},
                                           {"Name", "收费名称", "Name"},
                                           {"ProUnit", "单位", "ProUnit"},
                                           {"TotalNum", "销量", "TotalNum"},
                                           {"Price", "原价", "Price"},
                                           {"Discount", "折扣", "Discount"},
                                           {"DiscountPrice", "折后价", "DiscountPrice"},
                                           {"SubTotal", "应收小计", "SubTotal"},
                                           {"ActualSubTotal", "实收小计", "ActualSubTotal"}});
    SetColumnDisplay(columns, GridDisplay::Money, kLineMoney);
    return columns;
}

QList<GridColumn> timetableColumns()
{
    QList<GridColumn> columns = columnsOf({{"Status", "单据状态", "Status"},
                      {"ReceiptNo", "单据编号", "ReceiptNO"},
                      {"ReceiptDate", "制单日期", "ReceiptDate"},
                      {"StudentName", "学生姓名", "StudentName"},
                      {"Grade", "班级信息", "Grade"},
                      {"Major", "上课内容", "Major"},
                      {"Teacher", "上课老师", "Teacher"},
                      {"Classtime", "上课时间", "Classtime"},
                      {"Classroom", "上课地点", "Classroom"},
                      {"Code", "收费编号", "Code"},
                      {"Name", "收费名称", "Name"}});
    columns[0].width = 80;
    columns[1].width = 140;
    // Wide enough for a whole date and time.
    columns[2].width = 150;
    SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("ReceiptDate")});
    return columns;
}

// The columns the detail level shows: those of its own view, visible ones in display order.
QList<GridColumn> shownColumns(const TDataGrid* view)
{
    QList<GridColumn> out;
    // The numbers are positions in the model's column list, taken in display order: 2 then 1 over
    // the detail columns gives Name, then Code. Hidden columns are left out altogether.
    for (int c : view->visibleColumnsInOrder()) out << view->model()->columns().at(c);
    return out;
}
} // namespace

TfrmStat::TfrmStat(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmStat>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Set here: neither is a property the form file can set.
    ui->cbbPaytype->setDelimiter(QStringLiteral("、"));
    ui->cbbPaytype->lineEdit()->setPlaceholderText(QStringLiteral("请选择"));

    m_filters = {{ui->chkBeginDate, ui->dtpBeginDate, "StatBeginDate", true},
                 {ui->chkEndDate, ui->dtpEndDate, "StatEndDate", true},
                 {ui->chkPaytype, ui->cbbPaytype, "StatPaytype", true},
                 {ui->chkAccountant, ui->cbbAccountant, "StatAccount", true},
                 {ui->chkCashier, ui->cbbCashier, "StatCashier", true},
                 {ui->chkStatus, ui->cbbStatus, "StatStatus", false}};
    for (int i = 0; i < m_filters.size(); ++i)
        connect(m_filters.at(i).chk, &QCheckBox::clicked, this, [this, i] { chkClick(i); });

    tvStat_ReceiptMain = new TDataGrid(QStringLiteral("tvStat_ReceiptMain"), this);
    tvStat_ReceiptMain->setColumns(receiptColumns());
    tvStat_ReceiptMain->setKeyField(QStringLiteral("ReceiptNO"));
    tvStat_ReceiptMain->setSummaryColumns({QStringLiteral("Total"), QStringLiteral("Actual")});
    ColourVoidReceipts(tvStat_ReceiptMain);
    LeaveVoidReceiptsOutOfSums(tvStat_ReceiptMain);
    MarkRefunds(tvStat_ReceiptMain);
    tvStat_ReceiptDetail = new TDataGrid(QStringLiteral("tvStat_ReceiptDetail"), this);
    tvStat_ReceiptDetail->setColumns(detailColumns());
    tvStat_ReceiptDetail->setKeyField(QStringLiteral("ReceiptNO"));
    tvStat_ReceiptDetail->hide();
    tvStat_Sale = new TDataGrid(QStringLiteral("tvStat_Sale"), this);
    tvStat_Sale->setColumns(saleColumns());
    tvStat_Sale->setKeyField(QStringLiteral("Code"));
    tvStat_Sale->setSummaryColumns({QStringLiteral("SubTotal"), QStringLiteral("ActualSubTotal")});
    tvStat_Timetable = new TDataGrid(QStringLiteral("tvStat_Timetable"), this);
    tvStat_Timetable->setColumns(timetableColumns());
    tvStat_Timetable->setKeyField(QStringLiteral("ReceiptNO"));
    // A receipt's lines together, void ones in red as in every receipt grid.
    tvStat_Timetable->setGroupByNames({QStringLiteral("ReceiptNo")});
    ColourVoidReceipts(tvStat_Timetable);
    // Made after the form's widgets, the grids would come last in the Tab order;
    // Tab goes from the buttons through the grids, then to the tabs.
    QWidget* previous = ui->btnExportTimetable;
    for (TDataGrid* grid : views()) {
        setTabOrder(previous, grid->view());
        setTabOrder(grid->view(), grid->findEdit());
        previous = grid->findEdit();
    }

    pmStat = new QMenu(this);
    pmStat->setObjectName(QStringLiteral("pmStat"));
    AddMenuEntries(pmStat,
                   {{"mniExpand", u"展开节点", 1},        {"mniCollapse", u"收拢节点", 2},
                    {nullptr, nullptr, 0},                {"mniSaveCxGridStyle", u"保存显示格式", 3},
                    {"mniRestoreCxGridStyle", u"恢复显示格式", 4}, {"mniDeleteAllCxGridStyle", u"删除全部格式", 5}},
                   [this](int tag) { PopupClick(tag); });

    const std::pair<TDataGrid*, QVBoxLayout*> pages[] = {{tvStat_ReceiptMain, ui->layTvStat_ReceiptMain},
                                                         {tvStat_Sale, ui->layTvStat_Sale},
                                                         {tvStat_Timetable, ui->layTvStat_Timetable}};
    for (const auto& [grid, place] : pages) {
        place->addWidget(grid);
        PopupOnRightClick(pmStat, grid->view());
    }

    // Says how refunds count, once there are any among the results.
    m_refundNote = new QLabel(QStringLiteral("退费单按负数计入单据统计和销量统计（销量和金额已减去退费）；排课统计不含退费单。"),
                              this);
    m_refundNote->setObjectName(QStringLiteral("lblRefundNote"));
    m_refundNote->setStyleSheet(QStringLiteral("color: #1565C0;"));
    m_refundNote->hide();
    if (layout()) layout()->addWidget(m_refundNote);
    m_pendingNote = new QLabel(this);
    m_pendingNote->setObjectName(QStringLiteral("lblPendingNote"));
    m_pendingNote->hide();
    if (layout()) layout()->addWidget(m_pendingNote);
    connect(ui->cxPageControl, &QTabWidget::currentChanged, this, [this] {
        if (ui->cxPageControl->currentWidget() == ui->cxGridStat_Timetable && m_timetable.isOpen()) bindTimetable();
    });

    connect(ui->btnStat, &QPushButton::clicked, this, &TfrmStat::btnStatClick);
    connect(ui->btnExportReceipt, &QPushButton::clicked, this, &TfrmStat::btnExportReceiptClick);
    connect(ui->btnExportSale, &QPushButton::clicked, this, &TfrmStat::btnExportSaleClick);
    connect(ui->btnExportTimetable, &QPushButton::clicked, this, &TfrmStat::btnExportTimetableClick);
}

// Defined here, where Ui::frmStat is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TfrmStat::~TfrmStat() = default;

// Saving and restoring layouts and translating go through this list, so it includes the hidden
// detail grid. Its order is also the Tab order.
QList<TDataGrid*> TfrmStat::views() const
{
    return {tvStat_ReceiptMain, tvStat_ReceiptDetail, tvStat_Sale, tvStat_Timetable};
}

void TfrmStat::FormShow()
{
    // While the operator sets the filters, the pages the lines come from are
    // read into memory: the first press then finds them there.
    ReadAheadOnReader(StatReadAheadSql());
    // Filling the lists lets events run: not inside the show itself.
    QMetaObject::invokeMethod(this, &TfrmStat::showingSteps, Qt::QueuedConnection);
}

void TfrmStat::showingSteps()
{
    // Restoring must come first: the next line copies the visible columns and their order from the
    // hidden grid, and would otherwise pass on the layout from before the restore.
    RestorecxGridStyle(views());
    tvStat_ReceiptMain->model()->setDetailColumns(shownColumns(tvStat_ReceiptDetail));
    // The range runs from the first of the month to today, for example 2026-03-01 to 2026-03-05.
    // Only the ticks are kept in the ini file, not the dates.
    const QDate today = Now().date();
    ui->dtpBeginDate->setDate(QDate(today.year(), today.month(), 1));
    ui->dtpEndDate->setDate(today);
    for (const FilterBox& f : std::as_const(m_filters)) {
        f.chk->setChecked(ReadIniBool(kMain, QString::fromLatin1(f.setting), f.byDefault, CONFIG_INI));
        // setChecked does not lead to chkClick, so the input is enabled or disabled here to match
        // the restored tick.
        f.input->setEnabled(f.chk->isChecked());
    }
    BindComboBox(ui->cbbPaytype, QStringLiteral("select Name from tb_PayType order by ID"), QStringLiteral("Name"));
    BindComboBox(ui->cbbAccountant, QStringLiteral("select Name from tb_Accountant order by ID"), QStringLiteral("Name"));
    BindComboBox(ui->cbbCashier, QStringLiteral("select Name from tb_Cashier order by ID"), QStringLiteral("Name"));
    BindComboBox(ui->cbbStatus, QStringLiteral("select Name from tb_Status order by ID"), QStringLiteral("Name"));
    ApplyTranslate(this, views());
}

// The tick is saved at once, not when the window closes; the value of the input itself is not
// saved.
void TfrmStat::chkClick(int which)
{
    const FilterBox& f = m_filters.at(which);
    f.input->setEnabled(f.chk->isChecked());
    WriteIniBool(kMain, QString::fromLatin1(f.setting), f.chk->isChecked(), CONFIG_INI);
}

// Values are copied even from inputs whose box is unticked; the use flags tell which of them
// count.
StatFilter TfrmStat::currentFilter() const
{
    StatFilter f;
    f.useBegin = ui->chkBeginDate->isChecked();
    f.useEnd = ui->chkEndDate->isChecked();
    f.usePaytype = ui->chkPaytype->isChecked();
    f.useAccountant = ui->chkAccountant->isChecked();
    f.useCashier = ui->chkCashier->isChecked();
    f.useStatus = ui->chkStatus->isChecked();
    f.begin = ui->dtpBeginDate->date();
    f.end = ui->dtpEndDate->date();
    // Payment types are a list of the ticked names, while accountant, cashier and status give one
    // text each.
    f.paytypes = ui->cbbPaytype->checkedTexts();
    f.accountant = ui->cbbAccountant->currentText();
    f.cashier = ui->cbbCashier->currentText();
    f.status = ui->cbbStatus->currentText();
    return f;
}

namespace {
// Receipts shown at once from a long result while the rest is read: a screen
// and much scrolling, as in the receipt lists.
constexpr int kFirstReceipts = 5000;

bool holdsRefunds(const Query& receipts)
{
    const int refundOf = receipts.fieldIndex(QStringLiteral("RefundOf"));
    for (int i = 0; i < receipts.recordCount(); ++i)
        if (receipts.type(i, refundOf) != Query::Null && !receipts.asString(i, refundOf).isEmpty()) return true;
    return false;
}
} // namespace

void TfrmStat::btnStatClick()
{
    m_job.reset(); // an earlier press still being read is not wanted now
    m_timetable.close();
    m_pendingNote->hide();
    const StatFilter filter = currentFilter();
    CopyStatFilter(filter, AppState::ReceiptMain);
    if (!UsingPostgres()) {
        // On the file a long result shows its first receipts at once and is
        // read whole on connections of its own, the window usable meanwhile.
        StatResult first = ComputeStatFirst(filter, kFirstReceipts);
        if (!first.receiptsOk || !first.linesOk) {
            StatResult none; // already reported; every view empty
            showResult(none);
            return;
        }
        if (first.receipts.recordCount() >= kFirstReceipts) {
            showFirstRows(first);
            const int job = ++m_jobs;
            m_job = std::make_unique<StatJob>(filter, [this, job] {
                // The window waits for its job before it goes, so it is there.
                QMetaObject::invokeMethod(this, [this, job] {
                    if (job == m_jobs) takeWholeResult();
                }, Qt::QueuedConnection);
            });
            return;
        }
    }
    StatResult r = ComputeStat(filter);
    showResult(r);
}

void TfrmStat::showResult(StatResult& r)
{
    // A failed query (already reported) leaves its view empty; the others still show.
    m_refundNote->setVisible(holdsRefunds(r.receipts));
    bindReceipts(r);
    tvStat_Sale->setQuery(std::move(r.sales));
    tvStat_Timetable->setQuery(std::move(r.timetable));
}

void TfrmStat::showFirstRows(StatResult& first)
{
    m_refundNote->setVisible(holdsRefunds(first.receipts));
    bindReceipts(first);
    tvStat_Sale->setQuery(Query());
    tvStat_Timetable->setQuery(Query());
    // Exports and sums over every row wait for the rest.
    for (TDataGrid* grid : {tvStat_ReceiptMain, tvStat_Sale, tvStat_Timetable})
        grid->setPendingRows([this] { finishStat(); });
    m_pendingNote->setText(QStringLiteral("正在统计其余单据，已显示前 %1 张…").arg(kFirstReceipts));
    m_pendingNote->show();
}

void TfrmStat::finishStat()
{
    if (!m_job) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_job->wait();
    QApplication::restoreOverrideCursor();
    takeWholeResult();
}

void TfrmStat::takeWholeResult()
{
    if (!m_job || !m_job->finished()) return;
    m_job->wait();
    const std::unique_ptr<StatJob> job = std::move(m_job);
    m_pendingNote->hide();
    for (const QString& e : job->errors()) ReportError(QStringLiteral("GetQuery"), e);
    StatResult& r = job->result();
    if (!r.receiptsOk || !r.linesOk) {
        showResult(r); // as a failed read of the whole shows
        return;
    }
    m_refundNote->setVisible(holdsRefunds(r.receipts));
    tvStat_ReceiptMain->takeWholeResult(std::move(r.receipts), &r.lines, &r.linesByReceipt);
    tvStat_Sale->setQuery(std::move(r.sales));
    // Millions of timetable rows are laid out when their tab is first shown.
    m_timetable = std::move(r.timetable);
    if (ui->cxPageControl->currentWidget() == ui->cxGridStat_Timetable)
        bindTimetable();
    else
        tvStat_Timetable->setPendingRows([this] { bindTimetable(); });
}

void TfrmStat::bindTimetable()
{
    if (m_timetable.isOpen()) tvStat_Timetable->setQuery(std::move(m_timetable));
    m_timetable.close();
}

void TfrmStat::bindReceipts(StatResult& result)
{
    // The lines are bound to no receipts first: with the earlier receipts they
    // would be laid out once for nothing.
    tvStat_ReceiptMain->setQuery(Query());
    tvStat_ReceiptMain->setDetail(std::move(result.lines), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                                  shownColumns(tvStat_ReceiptDetail));
    tvStat_ReceiptMain->setQuery(std::move(result.receipts));
}

// The exports are given a grid and no filter, so filters changed since the last press do not alter
// what is in it.
void TfrmStat::btnExportReceiptClick() { ExportcxGrid(QStringLiteral("单据统计"), tvStat_ReceiptMain, true); }
void TfrmStat::btnExportSaleClick() { ExportcxGrid(QStringLiteral("销量统计"), tvStat_Sale, true); }
void TfrmStat::btnExportTimetableClick() { ExportcxGrid(QStringLiteral("排课统计"), tvStat_Timetable, true); }

// The menu is shared by three grids, but expanding and collapsing act on the receipts wherever it
// was opened, as only they have a detail level.
void TfrmStat::PopupClick(int tag)
{
    switch (tag) {
    case 1: tvStat_ReceiptMain->expandAll(); break;
    case 2: tvStat_ReceiptMain->collapseAll(); break;
    case 3: SavecxGridStyle(views()); break;
    case 4:
        // As in showingSteps, the restored detail layout must be passed on, or the lines under the
        // receipts would keep their old columns until the next press of the statistics button.
        RestorecxGridStyle(views());
        tvStat_ReceiptMain->model()->setDetailColumns(shownColumns(tvStat_ReceiptDetail));
        break;
    case 5: DeleteAllcxGridStyle(); break;
    default: break;
    }
}
