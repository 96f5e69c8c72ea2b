#include "core/history/StatViews.h"

#include "core/base/Decimal.h"
#include "core/base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const QString kVoid = QStringLiteral("作废");

// The receipts by number: the first row of each number, and for each row the
// next row with the same number (-1 at the end). A number is matched as the
// engine matches text, byte for byte; a NULL number matches nothing.
class ReceiptsByNumber
{
public:
    explicit ReceiptsByNumber(const Query& receipts) : m_next(receipts.recordCount(), -1)
    {
        const int column = receipts.fieldIndex(QStringLiteral("ReceiptNO"));
        m_first.reserve(receipts.recordCount());
        for (int r = receipts.recordCount() - 1; r >= 0; --r) {
            if (receipts.type(r, column) != Query::Text) continue;
            const QByteArrayView no = receipts.textView(r, column);
            auto [at, added] = m_first.try_emplace(std::string_view(no.data(), no.size()), r);
            if (!added) {
                m_next[r] = at->second;
                at->second = r;
            }
        }
    }
    int first(const Query& lines, int row, int column) const
    {
        if (lines.type(row, column) != Query::Text) return -1;
        const QByteArrayView no = lines.textView(row, column);
        const auto at = m_first.find(std::string_view(no.data(), no.size()));
        return at == m_first.end() ? -1 : at->second;
    }
    int next(int row) const { return m_next[row]; }

private:
    std::unordered_map<std::string_view, int> m_first;
    std::vector<int> m_next;
};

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

// A cell's value in a form equal for equal values, for grouping: numbers by
// their value (2 and 2.0 are one group), text and blobs by their bytes.
void appendGroupKey(std::string& key, const Query& q, int row, int column)
{
    const Query::CellType t = q.type(row, column);
    const int c = typeClass(t);
    key += static_cast<char>('0' + c);
    if (c == 1) {
        double v = q.asFloat(row, column);
        if (v == 0) v = 0; // -0 and 0 are one value
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    } else if (c >= 2) {
        const QByteArrayView bytes = q.textView(row, column);
        const quint32 n = static_cast<quint32>(bytes.size());
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key.append(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

// An exact sum as the engine's sum() types it: NULL when nothing was added,
// a whole number when only whole numbers were.
struct ExactSum
{
    Decimal total;
    bool any = false, onlyWhole = true;

    void add(const Query& q, int row, int column, int times)
    {
        Decimal v;
        switch (q.type(row, column)) {
        case Query::Null: return;
        case Query::Integer:
            v = Decimal::fromInt(q.asInteger(row, column));
            break;
        case Query::Float: {
            onlyWhole = false;
            const double d = q.asFloat(row, column);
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
            v = Decimal::parse(QString::fromUtf8(q.textView(row, column)).trimmed()).value_or(Decimal());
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

Query StatSalesFromLines(const Query& receipts, const Query& lines, bool voidLinesCount)
{
    const ReceiptsByNumber byNumber(receipts);
    const int lineNo = lines.fieldIndex(QStringLiteral("ReceiptNO"));
    const int status = receipts.fieldIndex(QStringLiteral("Status"));
    int keys[6];
    const char* keyNames[] = {"Code", "Name", "ProUnit", "Price", "Discount", "DiscountPrice"};
    for (int k = 0; k < 6; ++k) keys[k] = lines.fieldIndex(QString::fromLatin1(keyNames[k]));
    const int num = lines.fieldIndex(QStringLiteral("Num")), subTotal = lines.fieldIndex(QStringLiteral("SubTotal")),
              actual = lines.fieldIndex(QStringLiteral("ActualSubTotal"));

    struct Group
    {
        int line; // the line whose key cells the group shows
        ExactSum num, subTotal, actual;
    };
    const QByteArray voidText = kVoid.toUtf8();
    std::vector<Group> groups;
    std::unordered_map<std::string, int> groupOf;
    std::string key;
    for (int l = 0; l < lines.recordCount(); ++l) {
        int times = 0;
        for (int r = byNumber.first(lines, l, lineNo); r >= 0; r = byNumber.next(r))
            if (voidLinesCount || receipts.textView(r, status) != voidText) ++times;
        if (times == 0) continue;
        key.clear();
        for (const int k : keys) appendGroupKey(key, lines, l, k);
        auto [at, added] = groupOf.try_emplace(key, static_cast<int>(groups.size()));
        if (added) groups.push_back({l, {}, {}, {}});
        Group& g = groups[at->second];
        g.num.add(lines, l, num, times);
        g.subTotal.add(lines, l, subTotal, times);
        g.actual.add(lines, l, actual, times);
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
    const ReceiptsByNumber byNumber(receipts);
    const int lineNo = lines.fieldIndex(QStringLiteral("ReceiptNO"));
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
    for (int l = 0; l < lines.recordCount(); ++l) {
        whole = whole && lines.type(l, index) == Query::Integer && lines.type(l, id) == Query::Integer;
        const qint64 i = lines.asInteger(l, index), k = lines.asInteger(l, id);
        for (int r = byNumber.first(lines, l, lineNo); r >= 0; r = byNumber.next(r))
            if (refundOf < 0 || receipts.type(r, refundOf) == Query::Null) rows.push_back({i, k, l, r});
    }
    if (whole) {
        // The usual case, line numbers and keys all whole: sorted as pairs of numbers.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.index != b.index) return a.index < b.index;
            return a.id != b.id ? a.id < b.id : a.receipt < b.receipt;
        });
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
    Query out;
    out.open(fields);
    out.reserve(static_cast<int>(rows.size()));
    // Hundreds of thousands of rows of cells the two results already hold: shared, not copied.
    const int fromReceipts = out.shareCells(receipts), fromLines = out.shareCells(lines);
    for (const Row& row : rows) {
        for (const int c : header) out.appendShared(fromReceipts, receipts, row.receipt, c);
        out.appendShared(fromLines, lines, row.line, code);
        out.appendShared(fromLines, lines, row.line, name);
        out.endRow();
    }
    return out;
}
