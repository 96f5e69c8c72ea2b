#include "core/history/StatViews.h"

#include "core/base/Decimal.h"
#include "core/base/NumberText.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const QString kVoid = QStringLiteral("作废");

// Orders two cells as the engine orders values: NULL, then numbers by value,
// then text byte by byte, then blobs.
int typeClass(Query::CellType t)
{
    switch (t) {
    case Query::Null: return 0;
    case Query::Integer:
    case Query::Float: return 1;
    case Query::Text: return 2;
    default: return 3;
    }
}

int compareCells(const Query& a, int rowA, int colA, const Query& b, int rowB, int colB)
{
    const Query::CellType ta = a.type(rowA, colA), tb = b.type(rowB, colB);
    const int ca = typeClass(ta), cb = typeClass(tb);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    if (ca == 1) {
        if (ta == Query::Integer && tb == Query::Integer) {
            const qint64 x = a.asInteger(rowA, colA), y = b.asInteger(rowB, colB);
            return x < y ? -1 : x > y;
        }
        const double x = a.asFloat(rowA, colA), y = b.asFloat(rowB, colB);
        return x < y ? -1 : x > y;
    }
    const QByteArrayView x = a.textView(rowA, colA), y = b.textView(rowB, colB);
    const int c = std::memcmp(x.data(), y.data(), static_cast<size_t>(std::min(x.size(), y.size())));
    if (c != 0) return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : x.size() > y.size();
}

// Grouping compares values: numbers by their value (2 and 2.0 are one group),
// text and blobs by their bytes.
bool sameValue(const Query::Cell& a, const Query::Cell& b)
{
    const int ca = typeClass(a.type()), cb = typeClass(b.type());
    if (ca != cb) return false;
    if (ca == 0) return true;
    if (ca == 1) return a.asFloat() == b.asFloat();
    return a.textView() == b.textView();
}

// Equal for values sameValue() takes as equal.
quint64 valueHash(const Query::Cell& cell)
{
    const int c = typeClass(cell.type());
    quint64 h = static_cast<quint64>(c) * 0x9e3779b97f4a7c15ull;
    if (c == 1) {
        double v = cell.asFloat();
        if (v == 0) v = 0; // -0 and 0 are one value
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        h ^= bits;
    } else if (c >= 2) {
        const QByteArrayView bytes = cell.textView();
        h ^= std::hash<std::string_view>{}(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    }
    return h;
}

// An exact sum as the engine's sum() types it: NULL when nothing was added,
// a whole number when only whole numbers were.
struct ExactSum
{
    Decimal total;
    bool any = false, onlyWhole = true;

    void add(const Query::Cell& cell, int times)
    {
        Decimal v;
        switch (cell.type()) {
        case Query::Null: return;
        case Query::Integer:
            v = Decimal::fromInt(cell.asInteger());
            break;
        case Query::Float: {
            onlyWhole = false;
            const double d = cell.asFloat();
            // A stored amount is the number nearest its decimal text; below a
            // million its nine decimals are recovered by rounding, above it
            // through the shortest text that reads back the same.
            if (std::fabs(d) < 1e6)
                v = Decimal::fromUnits(static_cast<Decimal::Rep>(std::llround(d * 1e9)));
            else
                v = Decimal::parse(ShortestText(d)).value_or(Decimal());
            break;
        }
        default:
            onlyWhole = false;
            v = Decimal::parse(QString::fromUtf8(cell.textView()).trimmed()).value_or(Decimal());
        }
        any = true;
        for (int i = 0; i < times; ++i) total = total + v;
    }

    void appendTo(Query& q) const
    {
        if (!any) {
            q.appendNull();
        } else if (onlyWhole) {
            q.appendInteger(static_cast<qint64>(total.units() / Decimal::kOne));
        } else if (total.units() > -(Decimal::Rep(1) << 53) && total.units() < (Decimal::Rep(1) << 53)) {
            // Exact in a double, so one division rounds once, to the nearest.
            q.appendFloat(static_cast<double>(total.units()) / 1e9);
        } else {
            q.appendFloat(total.toShortest().toDouble());
        }
    }
};

} // namespace

struct StatLinks::Index
{
    std::unordered_map<std::string_view, int> first;
};

StatLinks::StatLinks(const Query& receipts)
    : m_receipts(receipts), m_index(new Index), m_next(static_cast<size_t>(receipts.recordCount()), -1)
{
    const int column = receipts.fieldIndex(QStringLiteral("ReceiptNO"));
    m_index->first.reserve(static_cast<size_t>(receipts.recordCount()));
    for (int r = receipts.recordCount() - 1; r >= 0; --r) {
        if (receipts.type(r, column) != Query::Text) continue;
        const QByteArrayView no = receipts.textView(r, column);
        auto [at, added] = m_index->first.try_emplace(std::string_view(no.data(), static_cast<size_t>(no.size())), r);
        if (!added) {
            m_next[static_cast<size_t>(r)] = at->second;
            at->second = r;
        }
    }
}

StatLinks::~StatLinks() { delete m_index; }

void StatLinks::linkLines(const Query& lines)
{
    const int column = lines.fieldIndex(QStringLiteral("ReceiptNO"));
    const int n = lines.recordCount();
    m_lineFirst.assign(static_cast<size_t>(n), -1);
    if (m_index) {
        const auto link = [&](int from, int to) {
            for (int l = from; l < to; ++l) {
                if (lines.type(l, column) != Query::Text) continue;
                const QByteArrayView no = lines.textView(l, column);
                const auto at = m_index->first.find(std::string_view(no.data(), static_cast<size_t>(no.size())));
                if (at != m_index->first.end()) m_lineFirst[static_cast<size_t>(l)] = at->second;
            }
        };
        // Millions of lookups into a table of a million numbers wait on memory:
        // shared among threads, a part each.
        const int parts = n >= 100000 ? std::clamp(QThread::idealThreadCount(), 2, 8) : 1;
        std::vector<std::thread> others;
        for (int i = 1; i < parts; ++i) others.emplace_back(link, int(qint64(n) * i / parts), int(qint64(n) * (i + 1) / parts));
        link(0, int(qint64(n) / parts));
        for (std::thread& t : others) t.join();
    }
    delete m_index;
    m_index = nullptr;
}

void StatLinks::dropUnlinked(Query& lines)
{
    if (std::find(m_lineFirst.begin(), m_lineFirst.end(), -1) == m_lineFirst.end()) return;
    Query kept;
    kept.open(lines.fieldNames());
    std::vector<int> keptFirst;
    for (int l = 0; l < lines.recordCount(); ++l) {
        if (m_lineFirst[static_cast<size_t>(l)] < 0) continue;
        kept.appendRow(lines, l);
        keptFirst.push_back(m_lineFirst[static_cast<size_t>(l)]);
    }
    lines = std::move(kept);
    m_lineFirst.swap(keptFirst);
}

Query StatSalesFromLines(const Query& receipts, const Query& lines, bool voidLinesCount)
{
    StatLinks links(receipts);
    links.linkLines(lines);
    return StatSalesFromLines(receipts, lines, links, voidLinesCount);
}

Query StatSalesFromLines(const Query& receipts, const Query& lines, const StatLinks& links, bool voidLinesCount)
{
    const int status = receipts.fieldIndex(QStringLiteral("Status"));
    int keys[6];
    const char* keyNames[] = {"Code", "Name", "ProUnit", "Price", "Discount", "DiscountPrice"};
    for (int k = 0; k < 6; ++k) keys[k] = lines.fieldIndex(QString::fromLatin1(keyNames[k]));
    const int num = lines.fieldIndex(QStringLiteral("Num")), subTotal = lines.fieldIndex(QStringLiteral("SubTotal")),
              actual = lines.fieldIndex(QStringLiteral("ActualSubTotal"));

    struct Group
    {
        int line;         // the line whose key cells the group shows
        int nextSameHash; // another group whose key hashes alike, -1 at the end
        Query::Cell key[6];
        ExactSum num, subTotal, actual;
    };
    const QByteArray voidText = kVoid.toUtf8();
    std::vector<Group> groups;
    std::unordered_map<quint64, int> groupOfHash;
    // Each line's cells found once: each read by column would walk the row again.
    const int span = 1 + std::max({num, subTotal, actual, *std::max_element(std::begin(keys), std::end(keys))});
    std::vector<Query::Cell> cells(static_cast<size_t>(std::max(span, 1)));
    for (int l = 0; l < lines.recordCount(); ++l) {
        int times = 0;
        for (int r = links.first(l); r >= 0; r = links.next(r))
            if (voidLinesCount || receipts.textView(r, status) != voidText) ++times;
        if (times == 0) continue;
        lines.rowCells(l, span, cells.data());
        const auto at = [&](int column) { return column >= 0 ? cells[static_cast<size_t>(column)] : Query::Cell(); };
        quint64 h = 0;
        for (const int k : keys) h = h * 31 + valueHash(at(k));
        auto [found, added] = groupOfHash.try_emplace(h, -1);
        int g = found->second;
        for (; g >= 0; g = groups[static_cast<size_t>(g)].nextSameHash) {
            const Group& candidate = groups[static_cast<size_t>(g)];
            bool same = true;
            for (int k = 0; k < 6 && same; ++k) same = sameValue(candidate.key[k], at(keys[k]));
            if (same) break;
        }
        if (g < 0) {
            g = static_cast<int>(groups.size());
            groups.push_back({l, found->second, {}, {}, {}, {}});
            for (int k = 0; k < 6; ++k) groups.back().key[k] = at(keys[k]);
            found->second = g;
        }
        Group& group = groups[static_cast<size_t>(g)];
        group.num.add(at(num), times);
        group.subTotal.add(at(subTotal), times);
        group.actual.add(at(actual), times);
    }
    std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        for (const int k : keys)
            if (const int c = compareCells(lines, a.line, k, lines, b.line, k)) return c < 0;
        return false;
    });
    Query out;
    out.open({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("ProUnit"), QStringLiteral("Price"),
              QStringLiteral("Discount"), QStringLiteral("DiscountPrice"), QStringLiteral("TotalNum"),
              QStringLiteral("SubTotal"), QStringLiteral("ActualSubTotal")});
    for (const Group& g : groups) {
        for (const int k : keys) out.appendCell(lines, g.line, k);
        g.num.appendTo(out);
        g.subTotal.appendTo(out);
        g.actual.appendTo(out);
        out.endRow();
    }
    return out;
}

Query StatTimetableFromLines(const Query& receipts, const Query& lines)
{
    StatLinks links(receipts);
    links.linkLines(lines);
    return StatTimetableFromLines(receipts, lines, links);
}

Query StatTimetableFromLines(const Query& receipts, const Query& lines, const StatLinks& links)
{
    const int index = lines.fieldIndex(QStringLiteral("index")), id = lines.fieldIndex(QStringLiteral("Id"));
    struct Row
    {
        qint64 index, id; // the line's number and key when both are whole
        int line, receipt;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(lines.recordCount()));
    // A refund enrols nobody: its lines give lessons back.
    const int refundOf = receipts.fieldIndex(QStringLiteral("RefundOf"));
    bool whole = true;
    qint64 lowest = 0, highest = 0;
    for (int l = 0; l < lines.recordCount(); ++l) {
        whole = whole && lines.type(l, index) == Query::Integer && lines.type(l, id) == Query::Integer;
        const qint64 i = lines.asInteger(l, index), k = lines.asInteger(l, id);
        for (int r = links.first(l); r >= 0; r = links.next(r))
            if (refundOf < 0 || receipts.type(r, refundOf) == Query::Null) {
                if (rows.empty() || i < lowest) lowest = i;
                if (rows.empty() || i > highest) highest = i;
                rows.push_back({i, k, l, r});
            }
    }
    const auto byNumbers = [](const Row& a, const Row& b) {
        if (a.index != b.index) return a.index < b.index;
        return a.id != b.id ? a.id < b.id : a.receipt < b.receipt;
    };
    if (whole && !rows.empty() && highest - lowest < 4096) {
        // The usual case, a few line numbers: the rows go into one bucket per
        // number in the order they came, and a bucket is sorted by key only when
        // it is not in order already (the lines read in the order they were stored).
        std::vector<size_t> start(static_cast<size_t>(highest - lowest) + 2, 0);
        for (const Row& r : rows) ++start[static_cast<size_t>(r.index - lowest) + 1];
        for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        std::vector<Row> sorted(rows.size());
        std::vector<size_t> at(start.begin(), start.end() - 1);
        for (const Row& r : rows) sorted[at[static_cast<size_t>(r.index - lowest)]++] = r;
        rows.swap(sorted);
        for (size_t b = 0; b + 1 < start.size(); ++b) {
            const auto from = rows.begin() + static_cast<std::ptrdiff_t>(start[b]);
            const auto to = rows.begin() + static_cast<std::ptrdiff_t>(start[b + 1]);
            if (!std::is_sorted(from, to, byNumbers)) std::sort(from, to, byNumbers);
        }
    } else if (whole) {
        std::sort(rows.begin(), rows.end(), byNumbers);
    } else {
        std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (const int c = compareCells(lines, a.line, index, lines, b.line, index)) return c < 0;
            if (const int c = compareCells(lines, a.line, id, lines, b.line, id)) return c < 0;
            return a.receipt < b.receipt;
        });
    }
    const char* headerNames[] = {"ReceiptNO", "ReceiptDate", "Status",  "StudentName", "Grade",
                                 "Major",     "Teacher",     "Classtime", "Classroom"};
    QStringList fields;
    std::vector<int> header;
    for (const char* name : headerNames) {
        fields << QString::fromLatin1(name);
        header.push_back(receipts.fieldIndex(fields.last()));
    }
    const int code = lines.fieldIndex(QStringLiteral("Code")), name = lines.fieldIndex(QStringLiteral("Name"));
    fields << QStringLiteral("Code") << QStringLiteral("Name");
    // Hundreds of thousands of rows of cells the two results already hold:
    // shared, not copied; millions written in parts at once, then joined.
    const auto write = [&](size_t from, size_t to) {
        Query out;
        out.open(fields);
        out.reserve(static_cast<int>(to - from));
        const int fromReceipts = out.shareCells(receipts), fromLines = out.shareCells(lines);
        for (size_t i = from; i < to; ++i) {
            const Row& row = rows[i];
            for (const int c : header) out.appendShared(fromReceipts, receipts, row.receipt, c);
            out.appendShared(fromLines, lines, row.line, code);
            out.appendShared(fromLines, lines, row.line, name);
            out.endRow();
        }
        return out;
    };
    const size_t parts =
        rows.size() >= 400000 ? static_cast<size_t>(std::clamp(QThread::idealThreadCount(), 1, 4)) : 1;
    std::vector<Query> pieces(parts);
    std::vector<std::thread> writers;
    for (size_t p = 1; p < parts; ++p)
        writers.emplace_back([&, p] { pieces[p] = write(rows.size() * p / parts, rows.size() * (p + 1) / parts); });
    pieces[0] = write(0, rows.size() / parts);
    for (std::thread& t : writers) t.join();
    for (size_t p = 1; p < parts; ++p) pieces[0].takeRows(std::move(pieces[p]));
    return std::move(pieces[0]);
}
