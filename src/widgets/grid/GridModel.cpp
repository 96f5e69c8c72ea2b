#include "widgets/grid/GridModel.h"


#include <QBrush>
#include <QFont>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {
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

GridModel::~GridModel() { waitSearchIndex(); }

void GridModel::setColumns(QList<GridColumn> columns)
{
    waitSearchIndex();
    beginResetModel();
    m_columns = std::move(columns);
    m_sortColumn = -1;
    m_groupBy.clear();
    resolveSources();
    startSearchIndex();
    endResetModel();
    rebuild();
}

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
    startSearchIndex(); // the find panel searches visible columns only
    if (!m_filter.isEmpty()) rebuild();
}

void GridModel::setColumnCaption(int column, const QString& caption)
{
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].caption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::resolveSources()
{
    for (GridColumn& c : m_columns) c.source = m_query.fieldIndex(c.field);
    for (GridColumn& c : m_detailColumns) c.source = m_detail.fieldIndex(c.field);
}

void GridModel::setQuery(Query query)
{
    waitSearchIndex(); // it reads the rows being replaced
    m_query = std::move(query);
    m_changes.clear();
    resolveSources();
    startSearchIndex();
    rebuild();
}

void GridModel::setDetail(Query detail, const QString& masterField, const QString& detailField,
                          QList<GridColumn> detailColumns)
{
    m_detail = std::move(detail);
    m_detailColumns = std::move(detailColumns);
    m_masterField = masterField;
    m_detailEnabled = true;
    m_detailRows.clear();
    const int key = m_detail.fieldIndex(detailField);
    for (int r = 0; r < m_detail.recordCount(); ++r) m_detailRows[m_detail.asString(r, key)].push_back(r);
    resolveSources();
    rebuild();
}

void GridModel::setDetailColumns(QList<GridColumn> detailColumns)
{
    m_detailColumns = std::move(detailColumns);
    resolveSources();
    if (m_detailEnabled && !m_nodes.empty()) Q_EMIT dataChanged(index(0, 0), index(m_rootCount - 1, columnCount() - 1));
}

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
    m_sortColumn = (column >= 0 && column < m_columns.size()) ? column : -1;
    m_sortOrder = order;
    rebuild();
}

void GridModel::setGroupBy(const QList<int>& columns)
{
    m_groupBy.clear();
    for (int c : columns)
        if (c >= 0 && c < m_columns.size() && !m_groupBy.contains(c)) m_groupBy << c;
    rebuild();
}

QVariant GridModel::recordValue(int record, int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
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
    if (column >= 0) return recordValue(record, column);
    return m_query.value(record, field);
}

void GridModel::setRecordValue(int record, int column, const QVariant& value)
{
    if (record < 0 || record >= recordCount() || column < 0 || column >= m_columns.size()) return;
    m_changes.insert(changeKey(record, column), value);
    const QModelIndex i = indexOfRecord(record, column);
    if (i.isValid()) Q_EMIT dataChanged(i, i);
}

// ---- filtering, sorting, grouping ------------------------------------------------

// Reads the query only, so it may run on another thread.
GridSearchIndex GridModel::buildSearchIndex(const Query& query, const QList<int>& sources)
{
    GridSearchIndex index;
    index.sources = sources;
    const int n = query.recordCount();
    // Room for the texts as they are and a short number each: one block, grown rarely.
    qsizetype room = 0;
    for (int r = 0; r < n; ++r)
        for (int s : sources) room += query.textView(r, s).size() + 1 + (query.type(r, s) == Query::Text ? 0 : 8);
    QByteArray& blob = index.text;
    blob.reserve(room);
    index.starts.reserve(static_cast<size_t>(n) + 1);
    char number[32];
    for (int r = 0; r < n; ++r) {
        index.starts.push_back(blob.size());
        for (int s : sources) {
            switch (query.type(r, s)) {
            case Query::Text: {
                // Letters compare without regard to case; other bytes as they are.
                const QByteArrayView v = query.textView(r, s);
                const qsizetype at = blob.size();
                blob.append(v.data(), v.size());
                for (char* p = blob.data() + at, *e = blob.data() + blob.size(); p != e; ++p)
                    if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
                break;
            }
            case Query::Integer:
                blob.append(number, std::snprintf(number, sizeof number, "%lld", query.asInteger(r, s)));
                break;
            case Query::Float: {
                // to_chars: "." whatever the locale, like the texts the grid shows.
                const int len = int(std::to_chars(number, number + sizeof number, query.asFloat(r, s),
                                                  std::chars_format::general, 15)
                                        .ptr -
                                    number);
                if (std::memchr(number, 'e', size_t(len)))
                    blob += query.asString(r, s).toLatin1();
                else
                    blob.append(number, len);
                break;
            }
            default:
                break;
            }
            blob.append('\x1f');
        }
    }
    index.starts.push_back(blob.size());
    blob.squeeze();
    return index;
}

QList<int> GridModel::searchSources() const
{
    QList<int> sources;
    for (const GridColumn& c : m_columns)
        if (c.visible && !c.checkBox && c.source >= 0) sources << c.source;
    return sources;
}

void GridModel::startSearchIndex()
{
    waitSearchIndex();
    m_searchValid = false;
    m_search = GridSearchIndex();
    // Built while the user looks at the rows, so the first keystroke does not wait for it.
    m_pending = std::async(std::launch::async, [this, sources = searchSources()] { return buildSearchIndex(m_query, sources); });
}

void GridModel::waitSearchIndex()
{
    if (m_pending.valid()) m_pending.wait();
}

void GridModel::ensureSearchIndex()
{
    if (m_searchValid) return;
    if (!m_pending.valid()) startSearchIndex();
    m_search = m_pending.get();
    m_searchValid = true;
}

void GridModel::takeWholeResult(Query whole, GridSearchIndex index)
{
    waitSearchIndex();
    const bool sameFirstRows = whole.startsWith(m_query);
    m_query = std::move(whole);
    if (!sameFirstRows) m_changes.clear(); // the marks were on other rows
    resolveSources();
    if (index.starts.size() == static_cast<size_t>(m_query.recordCount()) + 1 && index.sources == searchSources()) {
        m_search = std::move(index);
        m_searchValid = true;
    } else {
        startSearchIndex();
    }
    rebuild();
}

namespace {
// The records whose searched texts hold the needle, in record order: one pass
// over the whole block, a match's record found from where it lies.
void findRecords(const GridSearchIndex& index, const QByteArray& needle, std::vector<int>* out)
{
    const char* text = index.text.constData();
    const qsizetype size = index.text.size();
    const int n = static_cast<int>(index.starts.size()) - 1;
    if (needle.contains('\x1f')) {
        // Could run across two records: each on its own.
        for (int r = 0; r < n; ++r)
            if (QByteArrayView(text + index.starts[size_t(r)], index.starts[size_t(r) + 1] - index.starts[size_t(r)])
                    .contains(needle))
                out->push_back(r);
        return;
    }
    qsizetype at = 0;
    while (at < size) {
        const void* hit = memmem(text + at, size_t(size - at), needle.constData(), size_t(needle.size()));
        if (!hit) break;
        const qsizetype place = static_cast<const char*>(hit) - text;
        const auto next = std::upper_bound(index.starts.begin(), index.starts.end(), place);
        out->push_back(static_cast<int>(next - index.starts.begin()) - 1);
        at = *next; // the record's other matches add nothing
    }
}
} // namespace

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
        ensureSearchIndex();
        findRecords(m_search, needle, &m_shown);
    }

    if (m_sortColumn >= 0) {
        const GridColumn& c = m_columns.at(m_sortColumn);
        const int s = c.source;
        const bool byText = c.checkBox || !m_changes.isEmpty();
        // Each record's key read once, not at every comparison.
        struct Key
        {
            Query::CellType type;
            double number;
            QByteArrayView text;
        };
        std::vector<Key> keys;
        if (!byText) {
            keys.resize(static_cast<size_t>(n));
            for (int r : m_shown) {
                const Query::CellType t = m_query.type(r, s);
                keys[size_t(r)] = {t, isNumber(t) ? m_query.asFloat(r, s) : 0.0, m_query.textView(r, s)};
            }
        }
        auto less = [&](int a, int b) {
            if (byText) return recordText(a, m_sortColumn) < recordText(b, m_sortColumn);
            const Key& ka = keys[size_t(a)];
            const Key& kb = keys[size_t(b)];
            if (isNumber(ka.type) && isNumber(kb.type)) return ka.number < kb.number;
            if (ka.type != kb.type) return ka.type < kb.type; // empty first, then numbers, then text
            // Byte order of the UTF-8 texts, as unsigned bytes.
            const qsizetype common = std::min(ka.text.size(), kb.text.size());
            const int c = common > 0 ? std::memcmp(ka.text.data(), kb.text.data(), size_t(common)) : 0;
            return c != 0 ? c < 0 : ka.text.size() < kb.text.size();
        };
        if (m_sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_shown.begin(), m_shown.end(), less);
        else
            std::stable_sort(m_shown.begin(), m_shown.end(), [&](int a, int b) { return less(b, a); });
    }

    m_nodes.clear();
    m_groups.clear();
    m_nodes.reserve(m_shown.size() + 16);
    m_rootCount = addChildren(-1, m_shown, 0);
    endResetModel();
}

int GridModel::addChildren(int parent, const std::vector<int>& records, int level)
{
    const int first = static_cast<int>(m_nodes.size());
    int count = 0;
    if (level < m_groupBy.size()) {
        const int column = m_groupBy.at(level);
        std::map<QString, std::vector<int>> byKey; // groups in key order
        for (int r : records) byKey[recordText(r, column)].push_back(r);
        const bool descending = m_sortColumn == column && m_sortOrder == Qt::DescendingOrder;
        std::vector<const std::pair<const QString, std::vector<int>>*> keys;
        for (const auto& kv : byKey) keys.push_back(&kv);
        if (descending) std::reverse(keys.begin(), keys.end());
        for (const auto* kv : keys) {
            m_nodes.push_back({parent, count++, 0, 0, GroupNode, static_cast<int>(m_groups.size())});
            m_groups.push_back({column, kv->first, static_cast<int>(kv->second.size())});
        }
        for (int i = 0; i < count; ++i) {
            const int node = first + i;
            const int childFirst = static_cast<int>(m_nodes.size());
            const int n = addChildren(node, keys[static_cast<size_t>(i)]->second, level + 1);
            m_nodes[static_cast<size_t>(node)].firstChild = childFirst;
            m_nodes[static_cast<size_t>(node)].childCount = n;
        }
        return count;
    }
    for (int r : records) m_nodes.push_back({parent, count++, 0, 0, RecordNode, r});
    if (m_detailEnabled) {
        const int masterSource = m_query.fieldIndex(m_masterField);
        for (int i = 0; i < count; ++i) {
            const int node = first + i;
            const auto it = m_detailRows.constFind(m_query.asString(m_nodes[static_cast<size_t>(node)].ref, masterSource));
            if (it == m_detailRows.constEnd() || it->empty()) continue;
            const int childFirst = static_cast<int>(m_nodes.size());
            m_nodes.push_back({node, 0, 0, 0, DetailHeaderNode, -1});
            int row = 1;
            for (int d : *it) m_nodes.push_back({node, row++, 0, 0, DetailNode, d});
            m_nodes[static_cast<size_t>(node)].firstChild = childFirst;
            m_nodes[static_cast<size_t>(node)].childCount = row;
        }
    }
    return count;
}

// ---- records and nodes ---------------------------------------------------------------

GridModel::NodeKind GridModel::kind(const QModelIndex& index) const
{
    const int n = nodeOf(index);
    return n >= 0 ? m_nodes[static_cast<size_t>(n)].kind : RecordNode;
}

int GridModel::recordOf(const QModelIndex& index) const
{
    const int n = nodeOf(index);
    if (n < 0 || m_nodes[static_cast<size_t>(n)].kind != RecordNode) return -1;
    return m_nodes[static_cast<size_t>(n)].ref;
}

QModelIndex GridModel::indexOfRecord(int record, int column) const
{
    for (size_t n = 0; n < m_nodes.size(); ++n)
        if (m_nodes[n].kind == RecordNode && m_nodes[n].ref == record)
            return createIndex(m_nodes[n].row, column, quintptr(n + 1));
    return {};
}

QString GridModel::groupText(const QModelIndex& index) const
{
    const int n = nodeOf(index);
    if (n < 0 || m_nodes[static_cast<size_t>(n)].kind != GroupNode) return {};
    const Group& g = m_groups[static_cast<size_t>(m_nodes[static_cast<size_t>(n)].ref)];
    return QStringLiteral("%1: %2 (%3)").arg(m_columns.at(g.column).caption, g.value).arg(g.count);
}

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
    if (slot < 0 || slot >= m_detailColumns.size()) return {};
    return m_detail.value(detailRow, m_detailColumns.at(slot).source);
}

// ---- QAbstractItemModel ----------------------------------------------------------------

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) return row < m_rootCount ? createIndex(row, column, quintptr(row + 1)) : QModelIndex();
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
    return createIndex(m_nodes[static_cast<size_t>(p)].row, 0, quintptr(p + 1));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return m_rootCount;
    if (parent.column() != 0) return 0;
    return m_nodes[static_cast<size_t>(nodeOf(parent))].childCount;
}

int GridModel::columnCount(const QModelIndex&) const { return static_cast<int>(m_columns.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    const int n = nodeOf(index);
    if (n < 0) return {};
    const Node& node = m_nodes[static_cast<size_t>(n)];
    const int column = index.column();
    switch (node.kind) {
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
