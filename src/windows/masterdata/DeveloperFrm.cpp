#include "windows/masterdata/DeveloperFrm.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTables = QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table';");

QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

TfrmDeveloper::TfrmDeveloper(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmDeveloper"));
    setWindowTitle(QStringLiteral("开发者维护"));

    itemMsg = new QLabel(QStringLiteral("提示"), this);
    itemMsg->setObjectName(QStringLiteral("itemMsg"));
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    btnRefresh = makeButton(QStringLiteral("刷新"), "btnRefresh", this);
    btnClean = makeButton(QStringLiteral("清空"), "btnClean", this);
    btnExcute = makeButton(QStringLiteral("执行"), "btnExcute", this);

    mmSQL = new QPlainTextEdit;
    mmSQL->setObjectName(QStringLiteral("mmSQL"));
    mmSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmSQL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmSQL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    tv = new QTreeWidget;
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    tv->setRootIsDecorated(false);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);

    sg = new QTableWidget;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->verticalHeader()->setVisible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(itemMsg);
    top->addWidget(lblMsg, 1);
    top->addWidget(btnRefresh);
    top->addWidget(btnClean);
    top->addWidget(btnExcute);

    auto* lower = new QSplitter(Qt::Horizontal);
    lower->setObjectName(QStringLiteral("splLower"));
    lower->addWidget(tv);
    lower->addWidget(sg);
    lower->setStretchFactor(1, 1);
    lower->setSizes({150, 650});
    auto* upper = new QSplitter(Qt::Vertical);
    upper->setObjectName(QStringLiteral("splSQL"));
    upper->addWidget(mmSQL);
    upper->addWidget(lower);
    upper->setStretchFactor(1, 1);
    upper->setSizes({150, 400});

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(upper, 1);
    resize(800, 600);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDeveloper::btnRefreshClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmDeveloper::btnCleanClick);
    connect(btnExcute, &QPushButton::clicked, this, &TfrmDeveloper::btnExcuteClick);
    connect(tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) { tvClick(node); });
    connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
}

void TfrmDeveloper::FormShow()
{
    btnRefreshClick();
}

void TfrmDeveloper::btnRefreshClick()
{
    // One read feeds both the tree and the grid, so they always agree.
    Query q;
    const bool ok = GetQuery(q, kTables);
    tv->clear();
    sg->clear();
    sg->setRowCount(0);
    sg->setColumnCount(0);
    if (!ok) return;
    for (int r = 0; r < q.recordCount(); ++r)
        tv->addTopLevelItem(new QTreeWidgetItem(QStringList{q.asString(r, 0)}));

    sg->setColumnCount(q.fieldCount());
    sg->setRowCount(q.recordCount());
    sg->setHorizontalHeaderLabels(q.fieldNames());
    for (int c = 0; c < q.fieldCount(); ++c)
        sg->setColumnWidth(c, c == 0 ? 200 : 150);
    const QColor named = palette().color(QPalette::ToolTipBase);
    const QColor plain = palette().color(QPalette::Base);
    for (int r = 0; r < q.recordCount(); ++r) {
        const QColor colour = q.asString(r, 0).trimmed().isEmpty() ? plain : named;
        for (int c = 0; c < q.fieldCount(); ++c) {
            auto* item = new QTableWidgetItem(q.asString(r, c));
            item->setBackground(colour);
            sg->setItem(r, c, item);
        }
    }
}

void TfrmDeveloper::btnCleanClick()
{
    mmSQL->clear();
}

void TfrmDeveloper::btnExcuteClick()
{
    // The one place where typed SQL runs: that is this console's purpose. The
    // outcome is shown by ExecSQL's own error box; the line below always follows.
    ExecSQL(mmSQL->toPlainText());
    lblMsg->setText(QStringLiteral("执行结束 ") + TimeText(Now().time()));
}

void TfrmDeveloper::tvClick(QTreeWidgetItem* node)
{
    if (!node) return;
    int match = -1;
    for (int r = 0; r < sg->rowCount(); ++r)
        if (sg->item(r, 0) && sg->item(r, 0)->text() == node->text(0)) match = r;
    if (match >= 0) sg->selectRow(match);
}

void TfrmDeveloper::sgClick(int row)
{
    if (row < 0 || row >= sg->rowCount() || sg->columnCount() < 2) return;
    const QTableWidgetItem* item = sg->item(row, 1);
    mmSQL->setPlainText(item ? item->text() : QString());
}
