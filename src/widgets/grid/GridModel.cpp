#include "widgets/grid/GridModel.h"


#include <QBrush>
#include <QFont>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {
// The record fills the upper 32 bits and the column the lower: record 2, column 3 gives 2 * 2^32 +
// 3 = 8589934595. The quint32 casts keep a negative number from spilling into the other half.
quint64 changeKey(int record, int column) { return (quint64(quint32(record)) << 32) | quint32(column); }
bool isNumber(Query::CellType t) { return t == Query::Integer || t == Query::Float; }
const QColor kMatchColor(255, 236, 140);
const QColor kDetailHeaderColor(230, 234, 240);
} // namespace

void SetColumnDisplay(QList<GridColumn>& columns, GridDisplay display, const QStringList& names)
{
    for (GridColumn& c : columns)
        if (names.contains(c.name, Qt::CaseInsensitive)) c.display = display;
}

GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent) {}

GridModel::~GridModel() = default;

void GridModel::setColumns(QList<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_sortColumn = -1;
    m_groupBy.clear();
    m_matchedNeedle.clear();
    resolveSources();
    endResetModel();
    rebuild();
}

// Two passes, so a name wins over a field wherever it stands: if column 0 shows field "No" under
// another name and column 2 is named "No", the answer is 2.
int GridModel::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void GridModel::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].visible == visible) return;
    m_columns[column].visible = visible;
    m_matchedNeedle.clear(); // the find panel searches visible columns only
    if (!m_filter.isEmpty()) rebuild();
}

void GridModel::setColumnCaption(int column, const QString& caption)
{
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].caption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// Field positions belong to one result and one column list, so this runs again whenever either is
// replaced, before anything reads c.source.
void GridModel::resolveSources()
{
    for (GridColumn& c : m_columns) c.source = m_query.fieldIndex(c.field);
    for (GridColumn& c : m_detailColumns) c.source = m_detail.fieldIndex(c.field);
}

void GridModel::setQuery(Query query)
{
    DisposeLater(std::exchange(m_query, std::move(query)));
    m_changes.clear();
    m_matchedNeedle.clear();
    resolveSources();
    rebuild();
}

namespace {
std::string_view viewOf(QByteArrayView bytes) { return {bytes.data(), static_cast<size_t>(bytes.size())}; }
} // namespace

void GridModel::setDetail(Query detail, const QString& masterField, const QString& detailField,
                          QList<GridColumn> detailColumns)
{
    DisposeLater(std::exchange(m_detail, std::move(detail)));
    m_detailColumns = std::move(detailColumns);
    m_masterField = masterField;
    m_detailField = detailField;
    m_detailEnabled = true;
    m_detailIndex = RowsByKey::Of(m_detail, detailField);
    resolveSources();
    rebuild();
}

void GridModel::takeWholeDetail(Query detail, RowsByKey* index)
{
    DisposeLater(std::exchange(m_detail, std::move(detail)));
    m_detailIndex = index ? std::move(*index) : RowsByKey::Of(m_detail, m_detailField);
    resolveSources();
}

const RowsByKey::Run* GridModel::detailRunOf(int record, int masterSource) const
{
    return m_detailIndex.find(m_query, record, masterSource);
}

void GridModel::setDetailColumns(QList<GridColumn> detailColumns)
{
    m_detailColumns = std::move(detailColumns);
    resolveSources();
    // No rebuild is needed: detail nodes hold detail row numbers, and the columns are looked up
    // when a cell is asked for. With no nodes there is no first or last row to name in the signal.
    if (m_detailEnabled && !m_nodes.empty()) Q_EMIT dataChanged(index(0, 0), index(m_rootCount - 1, columnCount() - 1));
}

// Entry k is the model column under which detail column k appears. With {2, 0}, model column 2
// shows detail column 0 and model column 0 shows detail column 1.
void GridModel::setDetailSlots(const QList<int>& slots)
{
    if (slots == m_detailSlots) return;
    m_detailSlots = slots;
    if (m_detailEnabled && !m_nodes.empty()) Q_EMIT dataChanged(index(0, 0), index(m_rootCount - 1, columnCount() - 1));
}

void GridModel::setFilterText(const QString& text)
{
    if (text == m_filter) return;
    m_filter = text;
    rebuild();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    // Any position outside the columns, such as the -1 Qt views use for no sorting, brings back
    // load order, because rebuild starts from it.
    m_sortColumn = (column >= 0 && column < m_columns.size()) ? column : -1;
    m_sortOrder = order;
    rebuild();
}

void GridModel::setGroupBy(const QList<int>& columns)
{
    // The first column becomes the outermost level. Unknown and repeated columns are dropped: with
    // five columns, {2, 2, 9} leaves {2}.
    m_groupBy.clear();
    for (int c : columns)
        if (c >= 0 && c < m_columns.size() && !m_groupBy.contains(c)) m_groupBy << c;
    rebuild();
}

QVariant GridModel::recordValue(int record, int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    // A local change hides the loaded value; recordText follows the same order, so both agree on a
    // ticked cell.
    const auto it = m_changes.constFind(changeKey(record, column));
    if (it != m_changes.constEnd()) return *it;
    return m_query.value(record, m_columns.at(column).source);
}

QString GridModel::recordText(int record, int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    const auto it = m_changes.constFind(changeKey(record, column));
    if (it != m_changes.constEnd()) return Query::text(*it);
    return m_query.asString(record, m_columns.at(column).source);
}

QVariant GridModel::fieldValue(int record, const QString& field) const
{
    const int column = columnIndex(field);
    // A field shown by a column is read with its local changes; a field without a column comes
    // straight from the query.
    if (column >= 0) return recordValue(record, column);
    return m_query.value(record, field);
}

// Stores the value without rebuilding, so a row does not jump or leave its group while the user
// ticks it. A record hidden by the find text has no index: its change is kept, but no signal is
// sent.
void GridModel::setRecordValue(int record, int column, const QVariant& value)
{
    if (record < 0 || record >= recordCount() || column < 0 || column >= m_columns.size()) return;
    m_changes.insert(changeKey(record, column), value);
    const QModelIndex i = indexOfRecord(record, column);
    if (i.isValid()) Q_EMIT dataChanged(i, i);
}

// ---- filtering, sorting, grouping ------------------------------------------------

QList<int> GridModel::searchSources() const
{
    QList<int> sources;
    for (const GridColumn& c : m_columns)
        if (c.visible && !c.checkBox && c.source >= 0) sources << c.source;
    return sources;
}

void GridModel::takeWholeResult(Query whole)
{
    const bool sameFirstRows = whole.startsWith(m_query);
    DisposeLater(std::exchange(m_query, std::move(whole)));
    if (!sameFirstRows) m_changes.clear(); // the marks were on other rows
    m_matchedNeedle.clear();
    resolveSources();
    rebuild();
}

void GridModel::rebuild()
{
    beginResetModel();
    const int n = recordCount();
    m_shown.clear();
    const QByteArray needle = m_filter.trimmed().toUtf8().toLower();
    if (needle.isEmpty()) {
        m_shown.resize(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) m_shown[static_cast<size_t>(r)] = r;
    } else {
        // Looking in each found row on its own pays while they are few: a pass
        // over every row's bytes is quicker than that over more than one in 16.
        const bool narrower = !m_matchedNeedle.isEmpty() && needle.contains(m_matchedNeedle) &&
                              m_matches.size() <= static_cast<size_t>(n) / 16;
        m_matches = m_query.findRows(needle, searchSources(), narrower ? &m_matches : nullptr);
        m_matchedNeedle = needle;
        m_shown = m_matches;
    }

    if (m_sortColumn >= 0) {
        const GridColumn& c = m_columns.at(m_sortColumn);
        const int s = c.source;
        const bool byText = c.checkBox || !m_changes.isEmpty();
        // Each record's key read once, not at every comparison; sixteen bytes.
        struct Key
        {
            union {
                double number;
                const char* text;
            };
            quint32 size;
            Query::CellType type;
        };
        std::vector<Key> keys;
        if (!byText) {
            keys.resize(static_cast<size_t>(n));
            for (int r : m_shown) {
                Key& k = keys[size_t(r)];
                k.type = m_query.type(r, s);
                if (isNumber(k.type)) {
                    k.number = m_query.asFloat(r, s);
                } else {
                    const QByteArrayView v = m_query.textView(r, s);
                    k.text = v.data();
                    k.size = quint32(v.size());
                }
            }
        }
        auto less = [&](int a, int b) {
            if (byText) return recordText(a, m_sortColumn) < recordText(b, m_sortColumn);
            const Key& ka = keys[size_t(a)];
            const Key& kb = keys[size_t(b)];
            if (isNumber(ka.type) && isNumber(kb.type)) return ka.number < kb.number;
            if (ka.type != kb.type) return ka.type < kb.type; // empty first, then numbers, then text
            // Byte order of the UTF-8 texts, as unsigned bytes.
            const quint32 common = std::min(ka.size, kb.size);
            const int c = common > 0 ? std::memcmp(ka.text, kb.text, common) : 0;
            return c != 0 ? c < 0 : ka.size < kb.size;
        };
        if (m_sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_shown.begin(), m_shown.end(), less);
        else
            std::stable_sort(m_shown.begin(), m_shown.end(), [&](int a, int b) { return less(b, a); });
    }

    // Room for every node at once: what is not used is never touched, and a
    // vector grown step by step would copy itself and hold twice its size.
    std::vector<Node>().swap(m_nodes);
    m_groups.clear();
    size_t room = m_shown.size() * (1 + size_t(m_groupBy.size())) + 16;
    if (m_detailEnabled) room += m_shown.size() + size_t(m_detail.recordCount());
    m_nodes.reserve(room);
    m_rootCount = addChildren(-1, m_shown.data(), m_shown.size(), 0);
    endResetModel();
}

int GridModel::addChildren(int parent, const int* records, size_t n, int level)
{
    const int first = static_cast<int>(m_nodes.size());
    int count = 0;
    if (level < m_groupBy.size()) {
        const int column = m_groupBy.at(level);
        const int source = m_columns.at(column).source;
        // Each record's key text: a text cell's own bytes while nothing was
        // changed locally, else the text shown, kept with the groups.
        const RowsByKey byText = RowsByKey::Group(int(n), [&](int i, std::deque<QByteArray>& texts) {
            const int r = records[i];
            if (m_changes.isEmpty() && source >= 0 && m_query.type(r, source) == Query::Text)
                return viewOf(m_query.textView(r, source));
            texts.push_back(recordText(r, column).toUtf8());
            return viewOf(texts.back());
        });
        // Groups in key order (the texts' code points), each group's records in their own order.
        std::vector<std::pair<std::string_view, RowsByKey::Run>> groups(byText.runs.begin(), byText.runs.end());
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (m_sortColumn == column && m_sortOrder == Qt::DescendingOrder) std::reverse(groups.begin(), groups.end());
        std::vector<int> grouped;
        grouped.reserve(n);
        std::vector<size_t> start;
        for (const auto& [key, run] : groups) {
            start.push_back(grouped.size());
            for (int k = run.start; k < run.start + run.count; ++k)
                grouped.push_back(records[byText.order[static_cast<size_t>(k)]]);
        }
        start.push_back(grouped.size());
        for (size_t k = 0; k < groups.size(); ++k) {
            m_nodes.push_back({parent, 0, 0, GroupNode, static_cast<int>(m_groups.size())});
            ++count;
            m_groups.push_back({column, grouped[start[k]], static_cast<int>(start[k + 1] - start[k])});
        }
        for (int i = 0; i < count; ++i) {
            const int node = first + i;
            const int childFirst = static_cast<int>(m_nodes.size());
            const size_t k = static_cast<size_t>(i);
            const int c = addChildren(node, grouped.data() + start[k], start[k + 1] - start[k], level + 1);
            m_nodes[static_cast<size_t>(node)].firstChild = childFirst;
            m_nodes[static_cast<size_t>(node)].childCount = c;
        }
        return count;
    }
    for (size_t i = 0; i < n; ++i) m_nodes.push_back({parent, 0, 0, RecordNode, records[i]});
    count = static_cast<int>(n);
    if (m_detailEnabled) {
        const int masterSource = m_query.fieldIndex(m_masterField);
        for (int i = 0; i < count; ++i) {
            const int node = first + i;
            const RowsByKey::Run* run = detailRunOf(m_nodes[static_cast<size_t>(node)].ref, masterSource);
            if (!run) continue;
            const int childFirst = static_cast<int>(m_nodes.size());
            m_nodes.push_back({node, 0, 0, DetailHeaderNode, -1});
            int row = 1;
            for (int k = run->start; k < run->start + run->count; ++k) {
                m_nodes.push_back({node, 0, 0, DetailNode, m_detailIndex.order[static_cast<size_t>(k)]});
                ++row;
            }
            m_nodes[static_cast<size_t>(node)].firstChild = childFirst;
            m_nodes[static_cast<size_t>(node)].childCount = row;
        }
    }
    return count;
}

// ---- records and nodes ---------------------------------------------------------------

int GridModel::rowOf(int node) const
{
    const int p = m_nodes[static_cast<size_t>(node)].parent;
    return node - (p < 0 ? 0 : m_nodes[static_cast<size_t>(p)].firstChild);
}

GridModel::NodeKind GridModel::kind(const QModelIndex& index) const
{
    const int n = nodeOf(index);
    return n >= 0 ? m_nodes[static_cast<size_t>(n)].nodeKind() : RecordNode;
}

int GridModel::recordOf(const QModelIndex& index) const
{
    const int n = nodeOf(index);
    if (n < 0 || m_nodes[static_cast<size_t>(n)].nodeKind() != RecordNode) return -1;
    return m_nodes[static_cast<size_t>(n)].ref;
}

QModelIndex GridModel::indexOfRecord(int record, int column) const
{
    for (size_t n = 0; n < m_nodes.size(); ++n)
        if (m_nodes[n].nodeKind() == RecordNode && m_nodes[n].ref == record)
            return createIndex(rowOf(int(n)), column, quintptr(n + 1));
    return {};
}

QString GridModel::groupText(const QModelIndex& index) const
{
    const int n = nodeOf(index);
    if (n < 0 || m_nodes[static_cast<size_t>(n)].nodeKind() != GroupNode) return {};
    const Group& g = m_groups[static_cast<size_t>(m_nodes[static_cast<size_t>(n)].ref)];
    return QStringLiteral("%1: %2 (%3)").arg(m_columns.at(g.column).caption, recordText(g.record, g.column)).arg(g.count);
}

// Adds decimal texts instead of doubles, so 0.1 and 0.2 make exactly 0.3. It reads the loaded
// query, so local changes do not enter the sum.
Decimal GridModel::exactSum(int column, const std::function<bool(int record)>& leaveOut) const
{
    Decimal total;
    if (column < 0 || column >= m_columns.size()) return total;
    const int s = m_columns.at(column).source;
    for (int r : m_shown) {
        if (!isNumber(m_query.type(r, s)) || (leaveOut && leaveOut(r))) continue;
        // The shortest text of a stored number is the amount that was written.
        if (const std::optional<Decimal> d = Decimal::parse(m_query.asString(r, s))) total = total + *d;
    }
    return total;
}

QVariant GridModel::detailValue(int detailRow, int slot) const
{
    // Callers may ask past the last detail column; flatten does so to fill short lines with empty
    // cells.
    if (slot < 0 || slot >= m_detailColumns.size()) return {};
    return m_detail.value(detailRow, m_detailColumns.at(slot).source);
}

// ---- QAbstractItemModel ----------------------------------------------------------------

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    // Top-level row r is node r, so its id is r + 1. Under a parent whose firstChild is 4, row 1
    // is node 5 with id 6. The offset leaves 0 free, which nodeOf turns into -1.
    if (!parent.isValid()) return row < m_rootCount ? createIndex(row, column, quintptr(row + 1)) : QModelIndex();
    // Only cells in column 0 have children, the usual Qt convention; rowCount and parent() keep to
    // it as well.
    if (parent.column() != 0) return {};
    const Node& p = m_nodes[static_cast<size_t>(nodeOf(parent))];
    if (row >= p.childCount) return {};
    return createIndex(row, column, quintptr(p.firstChild + row + 1));
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    const int n = nodeOf(child);
    if (n < 0) return {};
    const int p = m_nodes[static_cast<size_t>(n)].parent;
    if (p < 0) return {};
    return createIndex(rowOf(p), 0, quintptr(p + 1));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return m_rootCount;
    if (parent.column() != 0) return 0;
    return m_nodes[static_cast<size_t>(nodeOf(parent))].childCount;
}

// The same at every level, so detail lines have to fit into the record columns, which
// m_detailSlots arranges.
int GridModel::columnCount(const QModelIndex&) const { return static_cast<int>(m_columns.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    const int n = nodeOf(index);
    if (n < 0) return {};
    const Node& node = m_nodes[static_cast<size_t>(n)];
    const int column = index.column();
    switch (node.nodeKind()) {
    case GroupNode:
        if (role == Qt::DisplayRole && column == 0) return groupText(index);
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case DetailHeaderNode: {
        const int slot = m_detailSlots.indexOf(column);
        if (role == Qt::DisplayRole && slot >= 0 && slot < m_detailColumns.size()) return m_detailColumns.at(slot).caption;
        if (role == Qt::BackgroundRole) return QBrush(kDetailHeaderColor);
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    case DetailNode: {
        const int slot = m_detailSlots.indexOf(column);
        if (slot < 0 || slot >= m_detailColumns.size()) return {};
        const bool money = m_detailColumns.at(slot).display == GridDisplay::Money;
        if (role == Qt::DisplayRole) {
            const QString text = Query::text(detailValue(node.ref, slot));
            return money && !text.isEmpty() ? MoneyText(text) : text;
        }
        if (role == Qt::TextAlignmentRole && money) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    case RecordNode:
        break;
    }
    const int record = node.ref;
    const GridColumn& c = m_columns.at(column);
    switch (role) {
    case Qt::DisplayRole: {
        if (c.checkBox) return {};
        const QString text = recordText(record, column);
        return c.display == GridDisplay::Money && !text.isEmpty() ? MoneyText(text) : text;
    }
    case Qt::CheckStateRole:
        if (!c.checkBox) return {};
        return recordText(record, column) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return int((c.display == GridDisplay::Money || isNumber(m_query.type(record, c.source)) ? Qt::AlignRight
                                                                                                 : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (m_rowColor) {
            const QColor color = m_rowColor(*this, record);
            if (color.isValid()) return QBrush(color);
        }
        return {};
    case Qt::BackgroundRole: {
        const QString needle = m_filter.trimmed();
        if (!needle.isEmpty() && !c.checkBox && recordText(record, column).contains(needle, Qt::CaseInsensitive))
            return QBrush(kMatchColor);
        return {};
    }
    case Qt::UserRole:
        return recordValue(record, column);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return m_columns.at(section).caption;
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Lines never have children: expanding everything then skips them.
    const NodeKind k = kind(index);
    if (k == DetailNode || k == DetailHeaderNode) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Boxes are drawn but not user-checkable for Qt, so a view does not toggle them itself; ticks
    // change through setRecordValue.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
