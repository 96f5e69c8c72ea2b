#include "windows/history/StatFrm.h"

#include "widgets/Messages.h"
#include "core/db/AppContext.h"
#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "core/db/IniHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/ReceiptGrid.h"
#include "widgets/ApplyTranslate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <array>

namespace {
const QString kMain = QStringLiteral("Main");

QList<GridColumn> columnsOf(std::initializer_list<std::array<const char*, 3>> list, int width = 100)
{
    QList<GridColumn> out;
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
    return columns + ReceiptAuditColumns();
}

// The money of fee items and lines: prices and amounts, not quantities or discounts.
const QStringList kLineMoney = {QStringLiteral("Price"), QStringLiteral("DiscountPrice"), QStringLiteral("SubTotal"),
                                QStringLiteral("ActualSubTotal")};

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
    return columnsOf({{"ReceiptNo", "单据编号", "ReceiptNO"},
                      {"ReceiptDate", "制单日期", "ReceiptDate"},
                      {"StudentName", "学生姓名", "StudentName"},
                      {"Grade", "班级信息", "Grade"},
                      {"Major", "上课内容", "Major"},
                      {"Teacher", "上课老师", "Teacher"},
                      {"Classtime", "上课时间", "Classtime"},
                      {"Classroom", "上课地点", "Classroom"},
                      {"Code", "收费编号", "Code"},
                      {"Name", "收费名称", "Name"}});
}

// The columns the detail level shows: those of its own view, visible ones in display order.
QList<GridColumn> shownColumns(const TDataGrid* view)
{
    QList<GridColumn> out;
    for (int c : view->visibleColumnsInOrder()) out << view->model()->columns().at(c);
    return out;
}
} // namespace

TfrmStat::TfrmStat(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmStat"));
    setWindowTitle(QStringLiteral("单据统计"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1100, 680);

    const auto tick = [this](const char* name, const char16_t* caption) {
        auto* c = new QCheckBox(QString::fromUtf16(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    chkBeginDate = tick("chkBeginDate", u"制单日期");
    chkEndDate = tick("chkEndDate", u"结束日期");
    chkPaytype = tick("chkPaytype", u"付款方式");
    chkAccountant = tick("chkAccountant", u"会计");
    chkCashier = tick("chkCashier", u"出纳");
    chkStatus = tick("chkStatus", u"单据状态");
    const auto picker = [this](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    dtpBeginDate = picker("dtpBeginDate");
    dtpEndDate = picker("dtpEndDate");
    cbbPaytype = new TCheckComboBox(this);
    cbbPaytype->setObjectName(QStringLiteral("cbbPaytype"));
    cbbPaytype->setDelimiter(QStringLiteral("、"));
    cbbPaytype->lineEdit()->setPlaceholderText(QStringLiteral("请选择"));
    const auto combo = [this](const char* name, bool editable) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        c->setMinimumWidth(120);
        return c;
    };
    cbbAccountant = combo("cbbAccountant", true);
    cbbCashier = combo("cbbCashier", true);
    cbbStatus = combo("cbbStatus", false);
    cbbPaytype->setMinimumWidth(160);

    m_filters = {{chkBeginDate, dtpBeginDate, "StatBeginDate", true}, {chkEndDate, dtpEndDate, "StatEndDate", true},
                 {chkPaytype, cbbPaytype, "StatPaytype", true},       {chkAccountant, cbbAccountant, "StatAccount", true},
                 {chkCashier, cbbCashier, "StatCashier", true},       {chkStatus, cbbStatus, "StatStatus", false}};
    for (int i = 0; i < m_filters.size(); ++i)
        connect(m_filters.at(i).chk, &QCheckBox::clicked, this, [this, i] { chkClick(i); });

    const auto button = [this](const char* name, const char16_t* caption) {
        auto* b = new QPushButton(QString::fromUtf16(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnStat = button("btnStat", u"统计");
    btnExportReceipt = button("btnExportReceipt", u"导出单据");
    btnExportSale = button("btnExportSale", u"导出销量");
    btnExportTimetable = button("btnExportTimetable", u"导出排课");

    tvStat_ReceiptMain = new TDataGrid(QStringLiteral("tvStat_ReceiptMain"), this);
    tvStat_ReceiptMain->setColumns(receiptColumns());
    tvStat_ReceiptMain->setKeyField(QStringLiteral("ReceiptNO"));
    tvStat_ReceiptMain->setSummaryColumns({QStringLiteral("Total"), QStringLiteral("Actual")});
    ColourVoidReceipts(tvStat_ReceiptMain);
    LeaveVoidReceiptsOutOfSums(tvStat_ReceiptMain);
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

    pmStat = new QMenu(this);
    pmStat->setObjectName(QStringLiteral("pmStat"));
    const struct
    {
        const char* name;
        const char16_t* caption;
        int tag;
    } items[] = {{"mniExpand", u"展开节点", 1},        {"mniCollapse", u"收拢节点", 2},
                 {nullptr, nullptr, 0},                {"mniSaveCxGridStyle", u"保存显示格式", 3},
                 {"mniRestoreCxGridStyle", u"恢复显示格式", 4}, {"mniDeleteAllCxGridStyle", u"删除全部格式", 5}};
    for (const auto& i : items) {
        if (!i.name) {
            pmStat->addSeparator();
            continue;
        }
        QAction* a = pmStat->addAction(QString::fromUtf16(i.caption));
        a->setObjectName(QString::fromLatin1(i.name));
        connect(a, &QAction::triggered, this, [this, tag = i.tag] { PopupClick(tag); });
    }

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("cxPageControl"));
    const struct
    {
        TDataGrid* grid;
        const char* page;
        const char16_t* caption;
    } pages[] = {{tvStat_ReceiptMain, "cxGridStat_Receipt", u"单据统计"},
                 {tvStat_Sale, "cxGridStat_Sale", u"销量统计"},
                 {tvStat_Timetable, "cxGridStat_Timetable", u"排课统计"}};
    for (const auto& p : pages) {
        auto* page = new QWidget(tabs);
        page->setObjectName(QString::fromLatin1(p.page));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        p.grid->setParent(page);
        l->addWidget(p.grid);
        tabs->addTab(page, QString::fromUtf16(p.caption));
        TDataGrid* grid = p.grid;
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& pos) { pmStat->popup(grid->view()->viewport()->mapToGlobal(pos)); });
    }

    auto* filters = new QGridLayout;
    for (int i = 0; i < m_filters.size(); ++i) {
        filters->addWidget(m_filters.at(i).chk, i / 3, (i % 3) * 2);
        filters->addWidget(m_filters.at(i).input, i / 3, (i % 3) * 2 + 1);
    }
    auto* buttons = new QGridLayout;
    buttons->addWidget(btnStat, 0, 0, 2, 1);
    buttons->addWidget(btnExportReceipt, 0, 1);
    buttons->addWidget(btnExportSale, 0, 2);
    buttons->addWidget(btnExportTimetable, 1, 1);
    btnStat->setMinimumHeight(56);
    auto* bar = new QHBoxLayout;
    bar->addLayout(filters);
    bar->addStretch();
    bar->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tabs, 1);

    connect(btnStat, &QPushButton::clicked, this, &TfrmStat::btnStatClick);
    connect(btnExportReceipt, &QPushButton::clicked, this, &TfrmStat::btnExportReceiptClick);
    connect(btnExportSale, &QPushButton::clicked, this, &TfrmStat::btnExportSaleClick);
    connect(btnExportTimetable, &QPushButton::clicked, this, &TfrmStat::btnExportTimetableClick);
}

QList<TDataGrid*> TfrmStat::views() const
{
    return {tvStat_ReceiptMain, tvStat_ReceiptDetail, tvStat_Sale, tvStat_Timetable};
}

void TfrmStat::FormShow()
{
    // Filling the lists lets events run: not inside the show itself.
    QMetaObject::invokeMethod(this, &TfrmStat::showingSteps, Qt::QueuedConnection);
}

void TfrmStat::showingSteps()
{
    RestorecxGridStyle(views());
    tvStat_ReceiptMain->model()->setDetailColumns(shownColumns(tvStat_ReceiptDetail));
    const QDate today = Now().date();
    dtpBeginDate->setDate(QDate(today.year(), today.month(), 1));
    dtpEndDate->setDate(today);
    for (const FilterBox& f : std::as_const(m_filters)) {
        f.chk->setChecked(ReadIniBool(kMain, QString::fromLatin1(f.setting), f.byDefault, CONFIG_INI));
        f.input->setEnabled(f.chk->isChecked());
    }
    BindComboBox(cbbPaytype, QStringLiteral("select Name from tb_PayType"), QStringLiteral("Name"));
    BindComboBox(cbbAccountant, QStringLiteral("select Name from tb_Accountant"), QStringLiteral("Name"));
    BindComboBox(cbbCashier, QStringLiteral("select Name from tb_Cashier"), QStringLiteral("Name"));
    BindComboBox(cbbStatus, QStringLiteral("select Name from tb_Status"), QStringLiteral("Name"));
    ApplyTranslate(this, views());
}

void TfrmStat::chkClick(int which)
{
    const FilterBox& f = m_filters.at(which);
    f.input->setEnabled(f.chk->isChecked());
    WriteIniBool(kMain, QString::fromLatin1(f.setting), f.chk->isChecked(), CONFIG_INI);
}

StatFilter TfrmStat::currentFilter() const
{
    StatFilter f;
    f.useBegin = chkBeginDate->isChecked();
    f.useEnd = chkEndDate->isChecked();
    f.usePaytype = chkPaytype->isChecked();
    f.useAccountant = chkAccountant->isChecked();
    f.useCashier = chkCashier->isChecked();
    f.useStatus = chkStatus->isChecked();
    f.begin = dtpBeginDate->date();
    f.end = dtpEndDate->date();
    f.paytypes = cbbPaytype->checkedTexts();
    f.accountant = cbbAccountant->currentText();
    f.cashier = cbbCashier->currentText();
    f.status = cbbStatus->currentText();
    return f;
}

void TfrmStat::btnStatClick()
{
    const StatFilter filter = currentFilter();
    CopyStatFilter(filter, AppState::ReceiptMain);
    StatResult r = ComputeStat(filter);
    // A failed query (already reported) leaves its view empty; the others still show.
    bindReceipts(r);
    tvStat_Sale->setQuery(std::move(r.sales));
    tvStat_Timetable->setQuery(std::move(r.timetable));
}

void TfrmStat::bindReceipts(StatResult& result)
{
    tvStat_ReceiptMain->setDetail(std::move(result.lines), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                                  shownColumns(tvStat_ReceiptDetail));
    tvStat_ReceiptMain->setQuery(std::move(result.receipts));
}

void TfrmStat::btnExportReceiptClick() { ExportcxGrid(QStringLiteral("单据统计"), tvStat_ReceiptMain, true); }
void TfrmStat::btnExportSaleClick() { ExportcxGrid(QStringLiteral("销量统计"), tvStat_Sale, true); }
void TfrmStat::btnExportTimetableClick() { ExportcxGrid(QStringLiteral("排课统计"), tvStat_Timetable, true); }

void TfrmStat::PopupClick(int tag)
{
    switch (tag) {
    case 1: tvStat_ReceiptMain->expandAll(); break;
    case 2: tvStat_ReceiptMain->collapseAll(); break;
    case 3: SavecxGridStyle(views()); break;
    case 4:
        RestorecxGridStyle(views());
        tvStat_ReceiptMain->model()->setDetailColumns(shownColumns(tvStat_ReceiptDetail));
        break;
    case 5: DeleteAllcxGridStyle(); break;
    default: break;
    }
}
