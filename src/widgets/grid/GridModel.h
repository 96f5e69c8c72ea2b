#pragma once
// The rows behind a data grid: one query result shown as records, filtered by
// the find text, sorted, grouped by columns into group rows, and optionally
// with detail rows (the lines of a receipt) under each record.

#include "core/base/Decimal.h"
#include "core/db/Query.h"
#include "core/db/RowsByKey.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

// How a column shows its values: money with two decimals and thousands
// separators; the others as stored, at least as wide as their kind of content.
enum class GridDisplay
{
    Text,
    Money,
    DateTime,
    IdCard,
    Phone
};

struct GridColumn
{
    QString name;    // the column's own name, kept in layout files
    QString caption; // header text
    QString field;   // result field it shows
    int width = 100;
    bool visible = true;
    bool checkBox = false; // "1"/"0" shown as a check box
    GridDisplay display = GridDisplay::Text;
    int source = -1;       // field position in the result, found when bound
};

// Gives the named columns (by name) the display kind.
void SetColumnDisplay(QList<GridColumn>& columns, GridDisplay display, const QStringList& names);


class GridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum NodeKind { RecordNode, GroupNode, DetailHeaderNode, DetailNode };
    using RowColor = std::function<QColor(const GridModel& model, int record)>;

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const; // by column name, then by field; -1 if none
    void setColumnVisible(int column, bool visible);
    void setColumnWidth(int column, int width) { m_columns[column].width = width; }
    void setColumnCaption(int column, const QString& caption);

    // Replaces the rows (check marks and other loaded changes go with them).
    void setQuery(Query query);
    // The whole result of which the rows shown so far were the first: the
    // filter, sorting and groups stay, and so do the changes (check marks)
    // when those rows are its first ones.
    void takeWholeResult(Query whole);
    // The fields the find panel looks in (visible columns): it searches the
    // result's own cells (Query::findRows), texts as stored and numbers by
    // their shortest text.
    QList<int> searchSources() const;
    const Query& query() const { return m_query; }
    // Detail rows: rows of detail whose detailField equals the record's masterField.
    void setDetail(Query detail, const QString& masterField, const QString& detailField,
                   QList<GridColumn> detailColumns);
    // The detail rows of the whole result whose first rows are shown, indexed
    // by the detail field (made on another thread) or to be indexed here as the
    // ones they replace; the next takeWholeResult shows them.
    void takeWholeDetail(Query detail, RowsByKey* index = nullptr);
    // Other detail columns over the loaded detail rows (a restored layout).
    void setDetailColumns(QList<GridColumn> detailColumns);
    bool hasDetail() const { return m_detailEnabled; }
    const QList<GridColumn>& detailColumns() const { return m_detailColumns; }
    // Model column where detail column k is shown (the visible columns in display order).
    void setDetailSlots(const QList<int>& slots);

    void setFilterText(const QString& text);
    QString filterText() const { return m_filter; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setGroupBy(const QList<int>& columns);
    const QList<int>& groupBy() const { return m_groupBy; }
    void setRowColor(RowColor color) { m_rowColor = std::move(color); }

    // Records
    int recordCount() const { return m_query.recordCount(); }
    int shownRecordCount() const { return static_cast<int>(m_shown.size()); }
    const std::vector<int>& shownRecords() const { return m_shown; } // filtered, in display order
    QVariant recordValue(int record, int column) const; // loaded value, with local changes
    QString recordText(int record, int column) const;
    void setRecordValue(int record, int column, const QVariant& value); // local only
    QVariant fieldValue(int record, const QString& field) const;

    // The node behind an index.
    NodeKind kind(const QModelIndex& index) const;
    int recordOf(const QModelIndex& index) const; // -1 unless a record row
    QModelIndex indexOfRecord(int record, int column = 0) const;
    QString groupText(const QModelIndex& index) const;

    // Sum of a column over the shown records (numbers only), exact, from the
    // stored numbers' texts; records for which `leaveOut` holds are not added.
    Decimal exactSum(int column, const std::function<bool(int record)>& leaveOut = {}) const;

    // Every row as it would show with all groups and details expanded:
    // cells of the given columns (display order); numbers stay numbers.
    // *layout, when given, gets one entry a row: 0 a record, 1 a group row or the
    // captions of a receipt's lines, 2 a line (its cells are the detail columns').
    enum FlatLayout : quint8 { FlatRecord, FlatCaption, FlatDetail };
    QList<QVariantList> flatten(const QList<int>& columns, std::vector<quint8>* layout = nullptr) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Sixteen bytes: a million receipts are a million nodes.
    struct Node
    {
        int parent;     // -1 for top-level rows
        int firstChild; // children are contiguous; a node's row is its place among its siblings
        int childCount;
        unsigned kind : 2; // NodeKind
        int ref : 30;      // record, detail row or group number
        NodeKind nodeKind() const { return static_cast<NodeKind>(kind); }
    };
    struct Group
    {
        int column;
        int record; // the first of its records: its text is the group's
        int count;
    };

    void rebuild();
    void resolveSources();
    int addChildren(int parent, const int* records, size_t n, int level);
    QVariant detailValue(int detailRow, int slot) const;
    int rowOf(int node) const; // among its siblings
    int nodeOf(const QModelIndex& index) const { return index.isValid() ? static_cast<int>(index.internalId()) - 1 : -1; }

    QList<GridColumn> m_columns;
    Query m_query;
    QHash<quint64, QVariant> m_changes; // (record, column) → value changed locally

    bool m_detailEnabled = false;
    Query m_detail;
    QList<GridColumn> m_detailColumns;
    RowsByKey m_detailIndex; // detail rows by master key text
    const RowsByKey::Run* detailRunOf(int record, int masterSource) const;
    QString m_masterField, m_detailField;
    QList<int> m_detailSlots;

    QString m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_groupBy;
    RowColor m_rowColor;

    std::vector<int> m_shown;
    std::vector<Node> m_nodes;
    std::vector<Group> m_groups;
    int m_rootCount = 0;

    // The records the find text matched, in record order, and the text they
    // were found for: a longer text that holds it is looked for among them only.
    std::vector<int> m_matches;
    QByteArray m_matchedNeedle;
};
