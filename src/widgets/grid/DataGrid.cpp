#include "widgets/grid/DataGrid.h"

#include "widgets/Messages.h"
#include "widgets/grid/GridLoader.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kRowHeight = 28;

// Gives each row the same height whatever its content, which is what lets the view run with
// uniform row heights.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(kRowHeight);
        return s;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A row drawn in its own colour (a void receipt's red) keeps it when
        // selected, over a light tint of it instead of the dark highlight.
        const QVariant brush = index.data(Qt::ForegroundRole);
        // Rows without a colour of their own leave here and keep the normal highlight.
        if (!brush.canConvert<QBrush>()) return;
        const QColor colour = brush.value<QBrush>().color();
        if (!colour.isValid()) return;
        QColor tint = colour;
        // 48 of 255 is about 19 percent opacity, so the row's text in the full colour stays
        // readable on top of the tint.
        tint.setAlpha(48);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::HighlightedText, colour);
            option->palette.setColor(group, QPalette::Highlight, tint);
        }
    }
};

// Group rows read across the whole width. Each spanned row costs the view a
// persistent index, updated at every change of the rows: a timetable grouped
// into a million receipts would spend seconds on them. The first rows are
// spanned when the rows change, the others when they are first drawn.
class GridView : public QTreeView
{
public:
    GridView(GridModel* model, QWidget* parent) : QTreeView(parent), m_model(model) {}

    static constexpr int kSpannedAtOnce = 256;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_model->kind(index) == GridModel::GroupNode && !isFirstColumnSpanned(index.row(), index.parent()))
            // Drawn spanned at the repaint this asks for.
            const_cast<GridView*>(this)->setFirstColumnSpanned(index.row(), index.parent(), true);
        QTreeView::drawRow(painter, option, index);
    }

private:
    GridModel* m_model;
};

// Text wide enough for the longest value of a kind of column, in the view's font.
QString widestSample(GridDisplay display)
{
    // The samples are only measured, never shown. Text columns have no sample; the empty result
    // tells setColumns to keep the width it was given.
    switch (display) {
    case GridDisplay::Money: return QStringLiteral("00,000,000.00");
    case GridDisplay::DateTime: return QStringLiteral("0000-00-00 00:00:00");
    case GridDisplay::IdCard: return QStringLiteral("00000000000000000X");
    case GridDisplay::Phone: return QStringLiteral("0000-00000000");
    case GridDisplay::Text: break;
    }
    return {};
}
} // namespace

// The footer: each summary under its column, following resizes, moves and scrolling.
class GridFooter : public QWidget
{
public:
    GridFooter(TDataGrid* grid, QTreeView* view) : QWidget(grid), m_grid(grid), m_view(view)
    {
        setFixedHeight(kRowHeight);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().alternateBase());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().text().color());
        const QHeaderView* header = m_view->header();
        // Section positions count from the view's viewport, while painting counts from the footer.
        // Both are brought to grid coordinates, so a frame around the view does not shift the sums
        // against their columns.
        const int offset = m_view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        for (const QString& name : m_grid->summaryColumns()) {
            const int column = m_grid->model()->columnIndex(name);
            if (column < 0 || header->isSectionHidden(column)) continue;
            // sectionViewportPosition already allows for horizontal scrolling. With offset 1, a
            // section at 120 that is 90 wide gives a cell from x 121, and the 4 pixel margins
            // leave 82 for the text.
            const QRect cell(offset + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
            p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, m_grid->summaryText(name));
        }
        const QString note = m_grid->leftOutText();
        if (!note.isEmpty()) {
            // Left of the sums, where the leading columns leave room.
            p.setPen(palette().placeholderText().color());
            p.drawText(rect().adjusted(offset + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, note);
        }
    }

private:
    TDataGrid* m_grid;
    QTreeView* m_view;
};

TDataGrid::TDataGrid(const QString& viewName, QWidget* parent)
    : QWidget(parent), m_model(new GridModel(this)), m_view(new GridView(m_model, this)), m_find(new QLineEdit(this))
{
    setObjectName(viewName);
    m_find->setObjectName(viewName + QStringLiteral("_Find"));
    m_find->setPlaceholderText(QStringLiteral("输入要查找的内容"));
    m_find->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(QStringLiteral("查找:"), this);
    auto* findBar = new QHBoxLayout;
    findBar->setContentsMargins(4, 4, 4, 4);
    findBar->addWidget(findLabel);
    findBar->addWidget(m_find, 1);

    m_view->setObjectName(viewName + QStringLiteral("_View"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RowHeightDelegate(m_view));
    m_view->setUniformRowHeights(true);
    m_view->setRootIsDecorated(false);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAllColumnsShowFocus(true);
    m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_view->header()->setSectionsMovable(true);
    m_view->header()->setMinimumHeight(kRowHeight);
    m_view->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_footer = new GridFooter(this, m_view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(findBar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    connect(m_find, &QLineEdit::textChanged, m_model, &GridModel::setFilterText);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDataGrid::afterReset);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDataGrid::forgetSums);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TDataGrid::forgetSums);
    connect(m_view, &QTreeView::clicked, this, &TDataGrid::cellClicked);
    connect(m_view, &QTreeView::doubleClicked, this, &TDataGrid::cellDoubleClicked);
    connect(m_view->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& pos) {
        headerMenu(m_view->header()->logicalIndexAt(pos))->exec(m_view->header()->mapToGlobal(pos));
    });
    connect(m_view->header(), &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->header(), &QHeaderView::sectionMoved, this, [this] {
        updateDetailSlots();
        m_footer->update();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    m_footer->setVisible(false);
}

void TDataGrid::setColumns(const QList<GridColumn>& columns)
{
    QList<GridColumn> sized = columns;
    const QFontMetrics metrics = m_view->fontMetrics();
    for (GridColumn& c : sized) {
        // The sample can only widen a column. If it measures 88 pixels the column needs 112: a
        // given width of 80 becomes 112, and one of 150 stays.
        const QString sample = widestSample(c.display);
        // Cell margins and the header's sort arrow on top of the text.
        if (!sample.isEmpty()) c.width = std::max(c.width, metrics.horizontalAdvance(sample) + 24);
    }
    // The model gets the widened copies, so the width it holds for a column agrees with the one
    // set on the view below.
    m_model->setColumns(sized);
    for (int i = 0; i < sized.size(); ++i) {
        m_view->setColumnWidth(i, sized.at(i).width);
        m_view->setColumnHidden(i, !sized.at(i).visible);
    }
    updateDetailSlots();
}

TDataGrid::~TDataGrid() = default;

void TDataGrid::setQuery(Query query)
{
    m_loader.reset(); // rows read for an earlier statement are not wanted now
    m_pending = nullptr;
    m_model->setQuery(std::move(query));
}

void TDataGrid::setPendingRows(std::function<void()> complete)
{
    m_pending = std::move(complete);
    forgetSums();
}

void TDataGrid::setQueryInBackground(Query firstRows, const QString& sql, const SqlParams& params)
{
    m_loader.reset();
    m_pending = nullptr;
    m_model->setQuery(std::move(firstRows));
    const int load = ++m_loads;
    m_loader = std::make_unique<GridLoader>(sql, params, [this, load] {
        // The grid outlives its loader (which it waits for), so it is there; a
        // loader replaced meanwhile is told by its number.
        QMetaObject::invokeMethod(this, [this, load] {
            if (load == m_loads) takeLoadedRows();
        }, Qt::QueuedConnection);
    });
    forgetSums();
}

void TDataGrid::finishLoading() const
{
    if (m_pending) {
        // The owner binds the rest, which ends the wait (a copy: binding clears it).
        const std::function<void()> complete = m_pending;
        complete();
        return;
    }
    if (!m_loader) return;
    m_loader->wait();
    const_cast<TDataGrid*>(this)->takeLoadedRows();
}

void TDataGrid::takeWholeResult(Query whole, Query* wholeDetail, RowsByKey* detailIndex)
{
    m_pending = nullptr;
    const int focused = focusedRecord();
    const int scrolled = m_view->verticalScrollBar()->value();
    if (wholeDetail) m_model->takeWholeDetail(std::move(*wholeDetail), detailIndex);
    m_model->takeWholeResult(std::move(whole));
    if (focused >= 0) {
        const QModelIndex at = m_model->indexOfRecord(focused);
        if (at.isValid()) m_view->setCurrentIndex(at);
    }
    m_view->verticalScrollBar()->setValue(scrolled);
}

void TDataGrid::takeLoadedRows()
{
    if (!m_loader || !m_loader->finished()) return;
    m_loader->wait();
    const std::unique_ptr<GridLoader> loader = std::move(m_loader);
    if (!loader->error().isEmpty()) {
        // The first rows stay; the message says why the rest is missing.
        forgetSums();
        ShowErrorReport(QStringLiteral("BindcxGrid"), loader->error());
        return;
    }
    takeWholeResult(std::move(loader->result()));
}

void TDataGrid::setDetail(Query detail, const QString& masterField, const QString& detailField,
                          const QList<GridColumn>& detailColumns)
{
    m_view->setRootIsDecorated(true);
    m_model->setDetail(std::move(detail), masterField, detailField, detailColumns);
    updateDetailSlots();
}

void TDataGrid::afterReset()
{
    // Group rows read across the whole width: the first ones now, the rest
    // when the view first draws them (GridView).
    int spanned = 0;
    std::function<void(const QModelIndex&)> span = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_model->rowCount(parent) && spanned < GridView::kSpannedAtOnce; ++r) {
            const QModelIndex i = m_model->index(r, 0, parent);
            if (m_model->kind(i) != GridModel::GroupNode) return;
            m_view->setFirstColumnSpanned(r, parent, true);
            ++spanned;
            span(i);
        }
    };
    if (!m_model->groupBy().isEmpty()) span(QModelIndex());
    m_view->setRootIsDecorated(!m_model->groupBy().isEmpty() || m_model->hasDetail());
    if (m_model->rowCount() > 0) m_view->setCurrentIndex(m_model->index(0, 0));
    m_footer->update();
}

// Has to run after each change to the order or visibility of columns, because the model does not
// see the header itself.
void TDataGrid::updateDetailSlots() { m_model->setDetailSlots(visibleColumnsInOrder()); }

QList<int> TDataGrid::visibleColumnsInOrder() const
{
    QList<int> out;
    const QHeaderView* h = m_view->header();
    for (int v = 0; v < h->count(); ++v) {
        // v is the position on screen and logical the model's column number. If column 2 was
        // dragged to the front of three, the result is 2, 0, 1.
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical)) out << logical;
    }
    return out;
}

void TDataGrid::setSummaryColumns(const QStringList& names)
{
    m_summaries = names;
    // The footer shows exactly when there is something to sum, unless setFooterVisible is called
    // again afterwards.
    setFooterVisible(!names.isEmpty());
    forgetSums();
}

QString TDataGrid::summaryText(const QString& name) const
{
    // Exact sums read every shown record: worked out once per change of the
    // rows, not at every repaint of the footer.
    if (isLoading()) return QStringLiteral("…");
    const auto cached = m_sumTexts.constFind(name);
    if (cached != m_sumTexts.constEnd()) return *cached;
    const std::function<bool(int)> leaveOut = [this](int record) { return m_leaveOut(*m_model, record); };
    const QString text =
        MoneyText(m_model->exactSum(m_model->columnIndex(name), m_leaveOut ? leaveOut : std::function<bool(int)>()));
    m_sumTexts.insert(name, text);
    return text;
}

void TDataGrid::setSummaryLeaveOut(SummaryLeaveOut leaveOut, const QString& what)
{
    m_leaveOut = std::move(leaveOut);
    m_leftOutWhat = what;
    forgetSums();
}

void TDataGrid::setSummaryMarked(SummaryLeaveOut marked, const QString& text)
{
    m_marked = std::move(marked);
    m_markedText = text;
    forgetSums();
}

void TDataGrid::forgetSums()
{
    m_sumTexts.clear();
    m_leftOut = -1;
    m_markedCount = -1;
    m_footer->update();
}

int TDataGrid::leftOutCount() const
{
    if (!m_leaveOut) return 0;
    // -1 means not counted yet, which keeps a true count of 0 from being worked out again at each
    // repaint.
    if (m_leftOut < 0) {
        m_leftOut = 0;
        for (int r : m_model->shownRecords()) m_leftOut += m_leaveOut(*m_model, r) ? 1 : 0;
    }
    return m_leftOut;
}

QString TDataGrid::leftOutText() const
{
    if (isLoading()) return QStringLiteral("正在读取其余记录…");
    const int n = leftOutCount();
    QString text = n > 0 ? QStringLiteral("合计不含%1 %2 张").arg(m_leftOutWhat).arg(n) : QString();
    if (m_marked && m_markedCount < 0) {
        m_markedCount = 0;
        for (int r : m_model->shownRecords()) m_markedCount += m_marked(*m_model, r) ? 1 : 0;
    }
    if (m_markedCount > 0) {
        if (text.isEmpty()) text = QStringLiteral("合计");
        text += QStringLiteral("，") + m_markedText.arg(m_markedCount);
    }
    return text;
}

void TDataGrid::setFooterVisible(bool visible) { m_footer->setVisible(visible); }

void TDataGrid::setGroupByNames(const QStringList& names)
{
    // Names the model does not know are dropped, so a saved grouping survives a column that has
    // gone. The order of the names is the order of nesting passed to the model.
    QList<int> columns;
    for (const QString& n : names)
        if (const int c = m_model->columnIndex(n); c >= 0) columns << c;
    m_model->setGroupBy(columns);
}

QStringList TDataGrid::groupByNames() const
{
    QStringList out;
    for (int c : m_model->groupBy()) out << m_model->columns().at(c).name;
    return out;
}

void TDataGrid::setColumnVisible(const QString& name, bool visible)
{
    const int c = m_model->columnIndex(name);
    if (c < 0) return;
    // View and model each keep their own visibility and must be changed together. Hiding does not
    // emit sectionMoved, so the detail slots are renewed by hand.
    m_view->setColumnHidden(c, !visible);
    m_model->setColumnVisible(c, visible);
    updateDetailSlots();
    m_footer->update();
}

bool TDataGrid::isColumnVisible(const QString& name) const
{
    const int c = m_model->columnIndex(name);
    return c >= 0 && !m_view->isColumnHidden(c);
}

void TDataGrid::expandAll() { m_view->expandAll(); }
void TDataGrid::collapseAll() { m_view->collapseAll(); }

int TDataGrid::focusedRecord() const { return m_model->recordOf(m_view->currentIndex()); }

QStringList TDataGrid::exportHeader() const
{
    QStringList out;
    for (int c : visibleColumnsInOrder()) out << m_model->columns().at(c).caption;
    return out;
}

QList<QVariantList> TDataGrid::exportRows() const
{
    finishLoading();
    return m_model->flatten(visibleColumnsInOrder());
}

namespace {
XlsKind kindOf(const GridColumn& c)
{
    if (c.checkBox) return XlsKind::General;
    switch (c.display) {
    case GridDisplay::Money: return XlsKind::Money;
    case GridDisplay::DateTime: return XlsKind::Date;
    case GridDisplay::IdCard:
    case GridDisplay::Phone: return XlsKind::Text;
    case GridDisplay::Text: break;
    }
    return XlsKind::General;
}
} // namespace

XlsTable TDataGrid::exportTable(const QString& sheetName) const
{
    finishLoading(); // every row and the exact sums, not only those read so far
    XlsTable t;
    t.sheetName = sheetName;
    const QList<int> columns = visibleColumnsInOrder();
    for (int c : columns) {
        const GridColumn& column = m_model->columns().at(c);
        t.header << column.caption;
        t.columns.append({kindOf(column), m_view->header()->sectionSize(c)});
    }
    t.rows = m_model->flatten(columns, &t.rowLayout);
    QList<XlsKind> details;
    for (const GridColumn& c : m_model->detailColumns())
        details << kindOf(c);
    t.layouts = {QList<XlsKind>(columns.size(), XlsKind::General), details};
    // The footer's sums as the last row, so the file holds what the screen shows.
    if (!m_summaries.isEmpty() && !t.rows.isEmpty()) {
        const std::function<bool(int)> leaveOut = [this](int record) { return m_leaveOut(*m_model, record); };
        QVariantList sums;
        bool any = false;
        for (int c : columns) {
            const QString name = m_model->columns().at(c).name;
            if (!m_summaries.contains(name)) {
                sums << QVariant();
                continue;
            }
            sums << m_model->exactSum(c, m_leaveOut ? leaveOut : std::function<bool(int)>()).toFixed(2);
            any = true;
        }
        if (any) {
            // 合计 in the first column that holds no sum, or the footer's "合计不含作废 N 张".
            for (qsizetype i = 0; i < sums.size(); ++i)
                if (!sums.at(i).isValid()) {
                    const QString note = leftOutText();
                    sums[i] = note.isEmpty() ? QStringLiteral("合计") : note;
                    break;
                }
            t.rows << sums;
            if (!t.rowLayout.empty()) t.rowLayout.push_back(0);
        }
    }
    return t;
}

QMenu* TDataGrid::headerMenu(int column)
{
    // The menu deletes itself once closed, so a caller must not keep the pointer after showing it.
    // One that is never shown lives until the grid is destroyed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<GridColumn>& columns = m_model->columns();
    if (column >= 0 && column < columns.size()) {
        const QString name = columns.at(column).name;
        QStringList groups = groupByNames();
        if (!groups.contains(name)) {
            // The actions carry the column's name and a copy of the group list, not references, so
            // they do not depend on this function's locals when triggered.
            menu->addAction(QStringLiteral("按此列分组"), this, [this, groups, name]() mutable {
                groups << name;
                setGroupByNames(groups);
            });
        } else {
            menu->addAction(QStringLiteral("取消按此列分组"), this, [this, groups, name]() mutable {
                groups.removeAll(name);
                setGroupByNames(groups);
            });
        }
        QAction* sum = menu->addAction(QStringLiteral("合计此列"));
        sum->setCheckable(true);
        sum->setChecked(m_summaries.contains(name));
        connect(sum, &QAction::toggled, this, [this, name](bool on) {
            QStringList s = m_summaries;
            // Removing first keeps a name from being listed twice; a column switched on again goes
            // to the end of the list.
            s.removeAll(name);
            if (on) s << name;
            setSummaryColumns(s);
        });
    }
    if (!m_model->groupBy().isEmpty())
        menu->addAction(QStringLiteral("取消全部分组"), this, [this] { setGroupByNames({}); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("展开节点"), this, &TDataGrid::expandAll);
    menu->addAction(QStringLiteral("收拢节点"), this, &TDataGrid::collapseAll);
    menu->addSeparator();
    QMenu* shown = menu->addMenu(QStringLiteral("显示的列"));
    for (const GridColumn& c : columns) {
        // A column without a caption would give a blank entry, so it is not offered here.
        if (c.caption.isEmpty()) continue;
        QAction* a = shown->addAction(c.caption);
        a->setCheckable(true);
        a->setChecked(isColumnVisible(c.name));
        connect(a, &QAction::toggled, this, [this, name = c.name](bool on) { setColumnVisible(name, on); });
    }
    return menu;
}

// ---- layout file ---------------------------------------------------------------------

void TDataGrid::saveLayout(QSettings& s) const
{
    const QHeaderView* h = m_view->header();
    const QList<GridColumn>& columns = m_model->columns();
    // order and widths run in parallel by display position, while hidden is a list of names.
    // Columns B (120) and hidden A (80) are saved as order B, A; widths 120, 80; hidden A.
    QStringList order, widths, hidden;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        order << columns.at(logical).name;
        // A hidden section reports size 0, so the model's width is saved for it; otherwise the
        // column's width would be lost.
        widths << QString::number(h->isSectionHidden(logical) ? columns.at(logical).width : h->sectionSize(logical));
        if (h->isSectionHidden(logical)) hidden << columns.at(logical).name;
    }
    s.setValue(QStringLiteral("Columns/Order"), order);
    s.setValue(QStringLiteral("Columns/Widths"), widths);
    s.setValue(QStringLiteral("Columns/Hidden"), hidden);
    const int sort = m_model->sortColumn();
    s.setValue(QStringLiteral("View/SortColumn"), sort >= 0 ? columns.at(sort).name : QString());
    s.setValue(QStringLiteral("View/SortOrder"), m_model->sortOrder() == Qt::DescendingOrder ? 1 : 0);
    s.setValue(QStringLiteral("View/GroupBy"), groupByNames());
    s.setValue(QStringLiteral("View/Filter"), m_find->text());
    s.setValue(QStringLiteral("View/Summaries"), m_summaries);
}

void TDataGrid::restoreLayout(const QSettings& s)
{
    QHeaderView* h = m_view->header();
    const QStringList order = s.value(QStringLiteral("Columns/Order")).toStringList();
    const QStringList widths = s.value(QStringLiteral("Columns/Widths")).toStringList();
    const QStringList hidden = s.value(QStringLiteral("Columns/Hidden")).toStringList();
    // Counts only the columns that were found. With saved order X, B, A and X unknown, B goes to
    // position 0 and A to 1; columns the file does not list end up behind them.
    int target = 0;
    for (int i = 0; i < order.size(); ++i) {
        const int c = m_model->columnIndex(order.at(i));
        if (c < 0 || m_model->columns().at(c).name != order.at(i)) continue; // not in this view
        h->moveSection(h->visualIndex(c), target++);
        // A missing or unreadable entry gives 0, and the column then keeps the width it has.
        const int w = widths.value(i).toInt();
        if (w > 0) {
            h->resizeSection(c, w);
            // The model needs the width too, since saveLayout reads it from there while the column
            // is hidden.
            m_model->setColumnWidth(c, w);
        }
        const bool visible = !hidden.contains(order.at(i));
        m_view->setColumnHidden(c, !visible);
        m_model->setColumnVisible(c, visible);
    }
    setGroupByNames(s.value(QStringLiteral("View/GroupBy")).toStringList());
    const int sort = m_model->columnIndex(s.value(QStringLiteral("View/SortColumn")).toString());
    if (sort >= 0)
        m_view->sortByColumn(sort, s.value(QStringLiteral("View/SortOrder")).toInt() == 1 ? Qt::DescendingOrder
                                                                                          : Qt::AscendingOrder);
    // Setting the text emits textChanged, which passes the filter on to the model just as typing
    // does.
    m_find->setText(s.value(QStringLiteral("View/Filter")).toString());
    setSummaryColumns(s.value(QStringLiteral("View/Summaries")).toStringList());
    // The loop may have hidden or shown columns after the last move, so the slots are renewed once
    // more from the final state.
    updateDetailSlots();
}
