#pragma once
// The one data grid of the program: a find panel that is always shown, a tree
// view over GridModel (sorting by header click, grouping from the header's
// menu, detail rows), a footer with column sums, and its layout file.

#include "core/db/ADOHelper.h"
#include "widgets/grid/GridModel.h"
#include "core/xls/XlsTable.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QMenu;
class QSettings;
class QTreeView;
class GridFooter;
class GridLoader;

class TDataGrid : public QWidget
{
    Q_OBJECT
public:
    // viewName names the layout file (Data/Grid/<viewName>.ini) and is the object name.
    explicit TDataGrid(const QString& viewName, QWidget* parent = nullptr);
    ~TDataGrid() override;

    QString viewName() const { return objectName(); }
    GridModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    QLineEdit* findEdit() const { return m_find; }

    void setColumns(const QList<GridColumn>& columns);
    void setKeyField(const QString& field) { m_keyField = field; }
    QString keyField() const { return m_keyField; }
    // Replaces the rows; the focus goes to the first row.
    void setQuery(Query query);
    // Shows firstRows, the first rows of sql's result, at once and reads the
    // whole result in the background; the rows are replaced when it is in,
    // keeping the find text, sorting, groups, check marks and the focus. The
    // footer's sums wait for it.
    void setQueryInBackground(Query firstRows, const QString& sql, const SqlParams& params);
    // The rows shown are the first of a result worked out elsewhere: until the
    // next setQuery or takeWholeResult the footer's sums wait for it, and
    // finishLoading() calls complete, which is to bind the rest.
    void setPendingRows(std::function<void()> complete);
    // The whole result whose first rows are shown (and, given, the detail
    // rows of all of it, indexed or not), keeping the find text, sorting, groups, check marks,
    // the focus and the scrolling.
    void takeWholeResult(Query whole, Query* wholeDetail = nullptr, RowsByKey* detailIndex = nullptr);
    bool isLoading() const { return m_loader != nullptr || m_pending != nullptr; }
    // Waits until a background read is in, for work over every row.
    void finishLoading() const;
    void setDetail(Query detail, const QString& masterField, const QString& detailField,
                   const QList<GridColumn>& detailColumns);

    // Columns (by name) whose sum the footer shows, formatted ",0.00".
    void setSummaryColumns(const QStringList& names);
    QStringList summaryColumns() const { return m_summaries; }
    QString summaryText(const QString& name) const;
    // Records the sums leave out (void receipts); the footer names how many,
    // calling them `what`: "合计不含<what> N 张".
    using SummaryLeaveOut = std::function<bool(const GridModel& model, int record)>;
    void setSummaryLeaveOut(SummaryLeaveOut leaveOut, const QString& what);
    int leftOutCount() const;
    // Records the sums include but name apart (refunds, counted negative): the
    // footer adds `text`, its %1 the number of them shown ("含退费单 %1 张").
    void setSummaryMarked(SummaryLeaveOut marked, const QString& text);
    QString leftOutText() const; // empty when no shown record is left out or marked
    void setFooterVisible(bool visible);

    void setGroupByNames(const QStringList& names);
    QStringList groupByNames() const;
    void setColumnVisible(const QString& name, bool visible);
    bool isColumnVisible(const QString& name) const;
    // Visible columns in display order (model column numbers).
    QList<int> visibleColumnsInOrder() const;

    void expandAll();
    void collapseAll();

    // The record the focus is on, or -1.
    int focusedRecord() const;
    // Export: header captions and every row, groups and details expanded.
    QStringList exportHeader() const;
    QList<QVariantList> exportRows() const;
    // The same as a workbook's table: the visible columns' kinds (money, dates,
    // telephone and ID card numbers as text) and widths on screen, the lines
    // under each receipt with their own kinds.
    XlsTable exportTable(const QString& sheetName) const;

    // Layout file contents.
    void saveLayout(QSettings& s) const;
    void restoreLayout(const QSettings& s);

    // Items that the header's own menu offers, for tests and for window menus.
    QMenu* headerMenu(int column);

Q_SIGNALS:
    void cellClicked(const QModelIndex& index);
    void cellDoubleClicked(const QModelIndex& index);

private:
    void afterReset();
    void refreshFooter();
    void updateDetailSlots();
    void forgetSums();
    void takeLoadedRows();

    GridModel* m_model;
    QTreeView* m_view;
    QLineEdit* m_find;
    GridFooter* m_footer;
    QString m_keyField;
    QStringList m_summaries;
    SummaryLeaveOut m_leaveOut;
    QString m_leftOutWhat;
    mutable QHash<QString, QString> m_sumTexts; // summary texts of the rows as they stand
    mutable int m_leftOut = -1;
    std::unique_ptr<GridLoader> m_loader;
    std::function<void()> m_pending;
    int m_loads = 0; // background reads started, so that a late one is told from the current
    SummaryLeaveOut m_marked;
    QString m_markedText;
    mutable int m_markedCount = -1;
};
