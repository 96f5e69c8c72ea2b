#include "core/db/Query.h"

#include "core/base/NumberText.h"
#include "core/db/QueryCells.h"

#include <QStringDecoder>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Text as stored, byte for byte: a leading byte order mark is part of what the
// user stored (QString::fromUtf8 would drop it).
QString storedText(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

using namespace QueryCells;

// A place: the chunk's number in the high bits, the place in it in the low.
constexpr int kPlaceBits = 22;
constexpr quint32 kPlaceMask = (1u << kPlaceBits) - 1;
constexpr qsizetype kFirstChunk = 4096;             // small results stay small
constexpr qsizetype kLargestChunk = qsizetype(1) << kPlaceBits;
constexpr quint16 kFarMark = 0xffff;

int putVarint(char* out, quint64 n)
{
    int k = 0;
    do {
        const quint64 low = n & 0x7f;
        n >>= 7;
        out[k++] = static_cast<char>(low | (n ? 0x80 : 0));
    } while (n);
    return k;
}

quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }

// A whole number that reads back as the same double (not -0, digits that its
// shortest text shows without an exponent).
bool wholeNumber(double v, qint64* out)
{
    if (!(std::fabs(v) < 1e15)) return false; // NaN too
    const auto i = static_cast<qint64>(v);
    if (static_cast<double>(i) != v || (i == 0 && std::signbit(v))) return false;
    *out = i;
    return true;
}

// Cents that read back as the same double: cents / 100.0 gives v again.
bool centNumber(double v, qint64* out)
{
    if (!(std::fabs(v) < 1e12)) return false;
    const qint64 c = std::llround(v * 100);
    if (static_cast<double>(c) / 100.0 != v || v == 0) return false;
    *out = c;
    return true;
}
} // namespace

int Query::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const char* Query::rowStart(int row) const
{
    const quint32 offset = m_rowStarts[static_cast<size_t>(row)];
    return m_chunks[offset >> kPlaceBits].constData() + (offset & kPlaceMask);
}

const char* Query::cell(int row, int column) const
{
    if (!m_open || row < 0 || row >= m_rows || column < 0 || column >= m_fields.size()) return nullptr;
    if (m_scattered) {
        const quint32 offset = m_cellOffsets[static_cast<size_t>(row) * m_fields.size() + column];
        return m_chunks[offset >> kPlaceBits].constData() + (offset & kPlaceMask);
    }
    const char* p = rowStart(row);
    int from = 0;
    const size_t marks = static_cast<size_t>(row) * marksPerRow();
    for (int k = column / 8; k > 0; --k) {
        const quint16 mark = m_marks[marks + k - 1];
        if (mark != kFarMark) {
            p += mark;
            from = k * 8;
            break;
        }
    }
    for (int i = from; i < column; ++i) p = QueryCells::next(p);
    return p;
}

Query::CellType Query::Cell::type() const { return p ? QueryCells::type(p) : Null; }

QByteArrayView Query::Cell::textView() const
{
    if (!p) return {};
    const CellType t = QueryCells::type(p);
    return t == Text || t == Blob ? bytes(p) : QByteArrayView();
}

qint64 Query::Cell::asInteger() const
{
    if (!p) return 0;
    switch (QueryCells::type(p)) {
    case Integer: return integerOf(p);
    case Float: return static_cast<qint64>(floatOf(p));
    case Text: return storedText(bytes(p)).trimmed().toLongLong();
    default: return 0;
    }
}

double Query::Cell::asFloat() const
{
    if (!p) return 0;
    switch (QueryCells::type(p)) {
    case Integer: return static_cast<double>(integerOf(p));
    case Float: return floatOf(p);
    case Text: return storedText(bytes(p)).trimmed().toDouble();
    default: return 0;
    }
}

void Query::rowCells(int row, int count, Cell* out) const
{
    const int known = !m_open || row < 0 || row >= m_rows ? 0 : std::min(count, int(m_fields.size()));
    if (m_scattered) {
        for (int c = 0; c < known; ++c) out[c].p = cell(row, c);
    } else if (known > 0) {
        const char* p = rowStart(row);
        for (int c = 0; c < known; ++c) {
            out[c].p = p;
            p = QueryCells::next(p);
        }
    }
    for (int c = known; c < count; ++c) out[c].p = nullptr;
}

Query::CellType Query::type(int row, int column) const
{
    Cell c;
    c.p = cell(row, column);
    return c.type();
}

QByteArrayView Query::textView(int row, int column) const
{
    Cell c;
    c.p = cell(row, column);
    return c.textView();
}

QVariant Query::value(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p) return {};
    switch (QueryCells::type(p)) {
    case Integer: return QVariant(static_cast<qlonglong>(integerOf(p)));
    case Float: return QVariant(floatOf(p));
    case Text: return QVariant(storedText(bytes(p)));
    case Blob: return QVariant(bytes(p).toByteArray());
    default: return {};
    }
}

QString Query::asString(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p) return {};
    switch (QueryCells::type(p)) {
    case Integer: return QString::number(integerOf(p));
    case Float: return ShortestText(floatOf(p));
    case Text:
    case Blob: return storedText(bytes(p));
    default: return {};
    }
}

qint64 Query::asInteger(int row, int column) const
{
    Cell c;
    c.p = cell(row, column);
    return c.asInteger();
}

double Query::asFloat(int row, int column) const
{
    Cell c;
    c.p = cell(row, column);
    return c.asFloat();
}

QByteArray Query::asBlob(int row, const QString& field) const
{
    const int column = fieldIndex(field);
    const char* p = cell(row, column);
    if (!p) return {};
    const CellType t = QueryCells::type(p);
    if (t == Text || t == Blob) return bytes(p).toByteArray();
    return asString(row, column).toUtf8();
}

void Query::close()
{
    m_open = false;
    m_cursor = 0;
    m_rows = 0;
    m_fields.clear();
    m_chunks.clear();
    m_rowStarts.clear();
    m_marks.clear();
    m_scattered = false;
    m_cellOffsets.clear();
    m_kinds.clear();
    m_rowBegin = 0;
    m_rowCells = 0;
}

void Query::open(QStringList fields)
{
    close();
    m_fields = std::move(fields);
    m_kinds.assign(size_t(m_fields.size()), 0);
    m_open = true;
}

void Query::reserve(int rows)
{
    m_rowStarts.reserve(static_cast<size_t>(rows));
    m_marks.reserve(static_cast<size_t>(rows) * marksPerRow());
    m_cellOffsets.reserve(static_cast<size_t>(rows) * m_fields.size());
}

QByteArray& Query::beginCell(CellType t, qsizetype bytes)
{
    if (m_rowCells < int(m_kinds.size())) m_kinds[size_t(m_rowCells)] |= static_cast<unsigned char>(1u << t);
    const bool rowFirst = m_rowCells == 0;
    // A chunk shared with another result is never written to: a fresh one starts.
    const bool fresh = m_chunks.empty() || m_chunks.back().size() + bytes > m_chunks.back().capacity() ||
                       !m_chunks.back().isDetached() ||
                       ((rowFirst || m_scattered) && m_chunks.back().size() > qsizetype(kPlaceMask));
    if (fresh) {
        // A packed row never runs across two chunks: what it has so far goes along.
        const qsizetype sofar = m_chunks.empty() || rowFirst || m_scattered ? 0 : m_chunks.back().size() - m_rowBegin;
        const qsizetype need = sofar + bytes;
        const qsizetype grown = m_chunks.empty() ? kFirstChunk : std::min(m_chunks.back().capacity() * 2, kLargestChunk);
        QByteArray chunk;
        // A large picture gets a chunk of its own, with room for the rest of its row.
        chunk.reserve(need > grown ? need + need / 2 : grown);
        if (sofar > 0) {
            chunk.append(m_chunks.back().constData() + m_rowBegin, sofar);
            if (m_chunks.back().isDetached()) m_chunks.back().truncate(m_rowBegin);
        }
        m_chunks.push_back(std::move(chunk));
        m_rowBegin = 0;
    }
    QByteArray& chunk = m_chunks.back();
    if (m_scattered) {
        m_cellOffsets.push(static_cast<quint32>(m_chunks.size() - 1) << kPlaceBits | static_cast<quint32>(chunk.size()));
    } else if (rowFirst) {
        m_rowBegin = chunk.size();
    } else if (m_rowCells % 8 == 0) {
        const qsizetype mark = chunk.size() - m_rowBegin;
        m_marks.push(mark < kFarMark ? static_cast<quint16>(mark) : kFarMark);
    }
    ++m_rowCells;
    return chunk;
}

void Query::endRow()
{
    if (!m_scattered)
        m_rowStarts.push(m_rowCells == 0 ? 0
                                         : static_cast<quint32>(m_chunks.size() - 1) << kPlaceBits |
                                               static_cast<quint32>(m_rowBegin));
    m_rowCells = 0;
    ++m_rows;
}

void Query::appendNull() { beginCell(Null, 1).append(static_cast<char>(TagNull)); }

void Query::appendVarintCell(CellType t, unsigned char tag, quint64 value)
{
    char cell[12];
    cell[0] = static_cast<char>(tag);
    const int k = putVarint(cell + 1, value);
    beginCell(t, 1 + k).append(cell, 1 + k);
}

void Query::appendInteger(qint64 v)
{
    const quint64 z = zigzag(v);
    if (z < (quint64(1) << 49)) { // seven bytes at most
        appendVarintCell(Integer, TagSmallInteger, z);
        return;
    }
    char cell[9];
    cell[0] = static_cast<char>(TagInteger);
    std::memcpy(cell + 1, &v, sizeof v);
    beginCell(Integer, sizeof cell).append(cell, sizeof cell);
}

void Query::appendFloat(double v)
{
    qint64 n = 0;
    if (wholeNumber(v, &n)) {
        appendVarintCell(Float, TagWholeFloat, zigzag(n));
    } else if (centNumber(v, &n)) {
        appendVarintCell(Float, TagCentFloat, zigzag(n));
    } else {
        char cell[9];
        cell[0] = static_cast<char>(TagFloat);
        std::memcpy(cell + 1, &v, sizeof v);
        beginCell(Float, sizeof cell).append(cell, sizeof cell);
    }
}

void Query::appendBytes(CellType t, const char* data, int size)
{
    char head[12];
    int k = 1;
    if (t == Text && size < 0x80) {
        head[0] = static_cast<char>(TagShortText | size);
    } else {
        head[0] = static_cast<char>(t);
        k += putVarint(head + 1, static_cast<quint64>(size));
    }
    QByteArray& chunk = beginCell(t, k + size);
    chunk.append(head, k);
    chunk.append(data, size);
}

void Query::appendText(const char* utf8, int size) { appendBytes(Text, utf8, size); }

void Query::appendBlob(const char* data, int size) { appendBytes(Blob, data, size); }

void Query::appendRaw(const char* cell, qsizetype size) { beginCell(QueryCells::type(cell), size).append(cell, size); }

void Query::appendCell(const Query& from, int row, int column)
{
    const char* p = from.cell(row, column);
    if (!p)
        appendNull();
    else
        appendRaw(p, QueryCells::next(p) - p);
}

void Query::appendRow(const Query& from, int row)
{
    const int n = fieldCount();
    if (m_scattered || from.m_scattered || from.fieldCount() != n || m_rowCells != 0 || n == 0 || row < 0 ||
        row >= from.recordCount()) {
        for (int c = 0; c < n; ++c) appendCell(from, row, c);
        endRow();
        return;
    }
    const char* start = from.rowStart(row);
    const char* end = start;
    for (int c = 0; c < n; ++c) end = QueryCells::next(end);
    const qsizetype size = end - start;
    // The same room as the row's first cell would get, for the whole row.
    const bool fresh = m_chunks.empty() || m_chunks.back().size() + size > m_chunks.back().capacity() ||
                       !m_chunks.back().isDetached() || m_chunks.back().size() > qsizetype(kPlaceMask);
    if (fresh) {
        const qsizetype grown = m_chunks.empty() ? kFirstChunk : std::min(m_chunks.back().capacity() * 2, kLargestChunk);
        QByteArray chunk;
        chunk.reserve(size > grown ? size + size / 2 : grown);
        m_chunks.push_back(std::move(chunk));
    }
    QByteArray& chunk = m_chunks.back();
    m_rowBegin = chunk.size();
    chunk.append(start, size);
    // The marks are places after the row's start: they hold in the copy.
    const size_t marks = static_cast<size_t>(marksPerRow());
    for (size_t k = 0; k < marks; ++k) m_marks.push(from.m_marks[static_cast<size_t>(row) * marks + k]);
    for (size_t c = 0; c < m_kinds.size() && c < from.m_kinds.size(); ++c) m_kinds[c] |= from.m_kinds[c];
    m_rowCells = n;
    endRow();
}

void Query::takeRows(Query&& part)
{
    if (m_scattered && part.m_scattered && part.fieldCount() == fieldCount() && m_rowCells == 0 &&
        part.m_chunks.size() == m_chunks.size() &&
        std::equal(m_chunks.begin(), m_chunks.end(), part.m_chunks.begin(),
                   [](const QByteArray& a, const QByteArray& b) { return a.constData() == b.constData(); })) {
        // Both hold only cells shared from the same results, in the same
        // places: the part's places name this one's chunks too.
        for (size_t k = 0; k < part.m_cellOffsets.size(); ++k) m_cellOffsets.push(part.m_cellOffsets[k]);
        for (size_t c = 0; c < m_kinds.size() && c < part.m_kinds.size(); ++c) m_kinds[c] |= part.m_kinds[c];
        m_rows += part.m_rows;
        part.close();
        return;
    }
    const size_t chunks = m_chunks.size() + part.m_chunks.size();
    if (m_scattered || part.m_scattered || part.fieldCount() != fieldCount() || m_rowCells != 0 ||
        chunks > (size_t(1) << (32 - kPlaceBits))) {
        for (int r = 0; r < part.recordCount(); ++r) appendRow(part, r);
        part.close();
        return;
    }
    // The part's places name its own chunks: they follow this one's.
    const quint32 shift = static_cast<quint32>(m_chunks.size()) << kPlaceBits;
    for (size_t r = 0; r < part.m_rowStarts.size(); ++r) {
        const quint32 start = part.m_rowStarts[r];
        m_rowStarts.push(fieldCount() == 0 ? 0 : start + shift);
    }
    for (size_t k = 0; k < part.m_marks.size(); ++k) m_marks.push(part.m_marks[k]);
    for (size_t c = 0; c < m_kinds.size() && c < part.m_kinds.size(); ++c) m_kinds[c] |= part.m_kinds[c];
    for (QByteArray& chunk : part.m_chunks) m_chunks.push_back(std::move(chunk));
    m_rows += part.m_rows;
    m_rowBegin = m_chunks.empty() ? 0 : m_chunks.back().size();
    part.close();
}

void Query::scatter()
{
    if (m_scattered) return;
    // The rows so far are written again, each cell found by its own place.
    const std::vector<QByteArray> chunks = std::move(m_chunks);
    const Blocks<quint32> starts = std::move(m_rowStarts);
    const int cellsSoFar = m_rowCells;
    const qsizetype rowBegin = m_rowBegin;
    m_chunks.clear();
    m_rowStarts.clear();
    m_marks.clear();
    m_scattered = true;
    const auto copyCells = [this](const char* p, int count) {
        for (int i = 0; i < count; ++i) {
            const char* end = QueryCells::next(p);
            appendRaw(p, end - p);
            p = end;
        }
    };
    for (int r = 0; r < m_rows; ++r) {
        const quint32 offset = starts[static_cast<size_t>(r)];
        m_rowCells = 0;
        copyCells(chunks[offset >> kPlaceBits].constData() + (offset & kPlaceMask), int(m_fields.size()));
    }
    m_rowCells = 0;
    if (cellsSoFar > 0) copyCells(chunks.back().constData() + rowBegin, cellsSoFar);
}

int Query::shareCells(const Query& from)
{
    scatter();
    const size_t base = m_chunks.size();
    if (base + from.m_chunks.size() > (size_t(1) << (32 - kPlaceBits))) return -1;
    m_chunks.insert(m_chunks.end(), from.m_chunks.begin(), from.m_chunks.end()); // shared, not copied
    return static_cast<int>(base);
}

void Query::appendShared(int handle, const Query& from, int row, int column)
{
    const char* p = from.cell(row, column);
    if (handle < 0 || !p || !m_scattered) {
        appendCell(from, row, column);
        return;
    }
    // Its chunk in the other result; a cell past the places an offset can name is copied.
    size_t chunk = 0;
    if (from.m_scattered)
        chunk = from.m_cellOffsets[static_cast<size_t>(row) * from.m_fields.size() + column] >> kPlaceBits;
    else
        chunk = from.m_rowStarts[static_cast<size_t>(row)] >> kPlaceBits;
    const qsizetype place = p - from.m_chunks[chunk].constData();
    if (place > qsizetype(kPlaceMask)) {
        appendCell(from, row, column);
        return;
    }
    m_cellOffsets.push((static_cast<quint32>(chunk) + static_cast<quint32>(handle)) << kPlaceBits |
                       static_cast<quint32>(place));
    if (m_rowCells < int(m_kinds.size()))
        m_kinds[size_t(m_rowCells)] |= static_cast<unsigned char>(1u << QueryCells::type(p));
    ++m_rowCells;
}

bool Query::startsWith(const Query& prefix) const
{
    if (prefix.m_fields != m_fields || prefix.recordCount() > recordCount()) return false;
    // The same value is always written as the same bytes.
    for (int r = 0; r < prefix.recordCount(); ++r)
        for (int c = 0; c < fieldCount(); ++c) {
            const char* a = cell(r, c);
            const char* b = prefix.cell(r, c);
            const qsizetype size = QueryCells::next(a) - a;
            if (QueryCells::next(b) - b != size || std::memcmp(a, b, size_t(size)) != 0) return false;
        }
    return true;
}

QString Query::text(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return {};
    case QMetaType::Double: return ShortestText(v.toDouble());
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::QByteArray: return storedText(v.toByteArray());
    default: return v.toString();
    }
}

namespace {
// One worker for every result let go, ended (its queue emptied) with the program.
class Disposer
{
public:
    ~Disposer()
    {
        {
            const std::lock_guard hold(m_lock);
            m_ending = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }
    void take(Query&& q)
    {
        {
            const std::lock_guard hold(m_lock);
            m_queue.push_back(std::move(q));
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [this] { return m_ending || !m_queue.empty(); });
            if (m_queue.empty()) return;
            Query q = std::move(m_queue.front());
            m_queue.pop_front();
            hold.unlock();
            q.close();
            hold.lock();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Query> m_queue;
    bool m_ending = false;
    std::thread m_thread;
};
} // namespace

void DisposeLater(Query&& query)
{
    if (query.recordCount() < 100000) {
        query.close();
        return;
    }
    static Disposer disposer;
    disposer.take(std::move(query));
}
