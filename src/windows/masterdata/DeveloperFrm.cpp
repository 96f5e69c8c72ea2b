#include "windows/masterdata/DeveloperFrm.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "ui_DeveloperFrm.h"

#include "core/db/PgStore.h"
#include "widgets/Messages.h"

#include <QPalette>

namespace {
const QString kTables = QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table';");
// The server's catalogue: each table with its columns and types.
const QString kServerTables = QStringLiteral(
    "SELECT table_name AS name, 'CREATE TABLE ' || table_name || ' (' || string_agg(column_name || ' ' || data_type, "
    "', ' ORDER BY ordinal_position) || ')' AS sql FROM information_schema.columns "
    "WHERE table_schema = current_schema() GROUP BY table_name ORDER BY table_name");
} // namespace

TfrmDeveloper::TfrmDeveloper(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmDeveloper>())
{
    ui->setupUi(this);
    // The statement box and the table list start small; the grid takes the rest.
    ui->splLower->setSizes({150, 650});
    ui->splSQL->setSizes({150, 400});

    connect(ui->btnRefresh, &QPushButton::clicked, this, &TfrmDeveloper::btnRefreshClick);
    connect(ui->btnClean, &QPushButton::clicked, this, &TfrmDeveloper::btnCleanClick);
    connect(ui->btnExcute, &QPushButton::clicked, this, &TfrmDeveloper::btnExcuteClick);
    connect(ui->tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) { tvClick(node); });
    connect(ui->sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
}

TfrmDeveloper::~TfrmDeveloper() = default;

void TfrmDeveloper::FormShow()
{
    btnRefreshClick();
}

void TfrmDeveloper::btnRefreshClick()
{
    // One read feeds both the tree and the grid, so they always agree.
    Query q;
    const bool ok = GetQuery(q, UsingPostgres() ? kServerTables : kTables);
    ui->tv->clear();
    ui->sg->clear();
    ui->sg->setRowCount(0);
    ui->sg->setColumnCount(0);
    if (!ok) return;
    for (int r = 0; r < q.recordCount(); ++r)
        ui->tv->addTopLevelItem(new QTreeWidgetItem(QStringList{q.asString(r, 0)}));

    ui->sg->setColumnCount(q.fieldCount());
    ui->sg->setRowCount(q.recordCount());
    ui->sg->setHorizontalHeaderLabels(q.fieldNames());
    for (int c = 0; c < q.fieldCount(); ++c)
        ui->sg->setColumnWidth(c, c == 0 ? 200 : 150);
    const QColor named = palette().color(QPalette::ToolTipBase);
    const QColor plain = palette().color(QPalette::Base);
    for (int r = 0; r < q.recordCount(); ++r) {
        const QColor colour = q.asString(r, 0).trimmed().isEmpty() ? plain : named;
        for (int c = 0; c < q.fieldCount(); ++c) {
            auto* item = new QTableWidgetItem(q.asString(r, c));
            item->setBackground(colour);
            ui->sg->setItem(r, c, item);
        }
    }
}

void TfrmDeveloper::btnCleanClick()
{
    ui->mmSQL->clear();
}

void TfrmDeveloper::btnExcuteClick()
{
    // The one place where typed SQL runs: that is this console's purpose. The
    // outcome is shown by ExecSQL's own error box; the line below always follows.
    ExecSQL(ui->mmSQL->toPlainText());
    // A script that stopped after its BEGIN (or never ended it) would leave every
    // later save inside an uncommitted transaction: it ends here, undone.
    if (InTransaction()) {
        RollbackTransaction();
        ui->lblMsg->setText(QStringLiteral("执行结束，未结束的事务已回滚 ") + TimeText(Now().time()));
        ShowHint(QStringLiteral("脚本留下了一个未结束的事务（begin 之后没有 commit），已回滚：其中的修改没有保存。"));
        return;
    }
    ui->lblMsg->setText(QStringLiteral("执行结束 ") + TimeText(Now().time()));
}

void TfrmDeveloper::tvClick(QTreeWidgetItem* node)
{
    if (!node) return;
    int match = -1;
    for (int r = 0; r < ui->sg->rowCount(); ++r)
        if (ui->sg->item(r, 0) && ui->sg->item(r, 0)->text() == node->text(0)) match = r;
    if (match >= 0) ui->sg->selectRow(match);
}

void TfrmDeveloper::sgClick(int row)
{
    if (row < 0 || row >= ui->sg->rowCount() || ui->sg->columnCount() < 2) return;
    const QTableWidgetItem* item = ui->sg->item(row, 1);
    ui->mmSQL->setPlainText(item ? item->text() : QString());
}
