#include "core/db/Query.h"

#include "core/base/NumberText.h"

#include <QStringDecoder>
#include <algorithm>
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

// A cell's offset: the chunk's number in the high bits, its place in the low.
constexpr int kPlaceBits = 22;
constexpr quint32 kPlaceMask = (1u << kPlaceBits) - 1;
constexpr qsizetype kFirstChunk = 4096;             // small results stay small
constexpr qsizetype kLargestChunk = qsizetype(1) << kPlaceBits;

template <class T>
T load(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A text's length in front of its bytes: seven bits a byte, most texts in one.
int putLength(char* out, quint32 n)
{
    int k = 0;
    do {
        const quint32 low = n & 0x7f;
        n >>= 7;
        out[k++] = static_cast<char>(low | (n ? 0x80 : 0));
    } while (n);
    return k;
}

// The bytes of a text or blob cell whose type byte is at p.
QByteArrayView storedBytes(const char* p)
{
    const auto* u = reinterpret_cast<const uchar*>(p + 1);
    quint32 n = 0;
    int shift = 0, k = 0;
    for (;; shift += 7) {
        const uchar b = u[k++];
        n |= quint32(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    return QByteArrayView(p + 1 + k, qsizetype(n));
}

// Cell offsets in blocks that never move: a single growing array would copy
// itself at each step and hold up to twice what it needs.
constexpr size_t kOffsetBlock = size_t(1) << 16;
} // namespace

int Query::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const char* Query::cell(int row, int column) const
{
    if (!m_open || row < 0 || row >= m_rows || column < 0 || column >= m_fields.size()) return nullptr;
    const quint32 offset = offsetAt(static_cast<size_t>(row) * m_fields.size() + column);
    return m_chunks[offset >> kPlaceBits].constData() + (offset & kPlaceMask);
}

Query::CellType Query::type(int row, int column) const
{
    const char* p = cell(row, column);
    return p ? static_cast<CellType>(*p) : Null;
}

QByteArrayView Query::textView(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p || (*p != Text && *p != Blob)) return {};
    return storedBytes(p);
}

QVariant Query::value(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p) return {};
    switch (*p) {
    case Integer: return QVariant(static_cast<qlonglong>(load<qint64>(p + 1)));
    case Float: return QVariant(load<double>(p + 1));
    case Text: return QVariant(storedText(textView(row, column)));
    case Blob: return QVariant(textView(row, column).toByteArray());
    default: return {};
    }
}

QString Query::asString(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p) return {};
    switch (*p) {
    case Integer: return QString::number(load<qint64>(p + 1));
    case Float: return ShortestText(load<double>(p + 1));
    case Text:
    case Blob: return storedText(textView(row, column));
    default: return {};
    }
}

qint64 Query::asInteger(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p) return 0;
    switch (*p) {
    case Integer: return load<qint64>(p + 1);
    case Float: return static_cast<qint64>(load<double>(p + 1));
    case Text: return asString(row, column).trimmed().toLongLong();
    default: return 0;
    }
}

double Query::asFloat(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p) return 0;
    switch (*p) {
    case Integer: return static_cast<double>(load<qint64>(p + 1));
    case Float: return load<double>(p + 1);
    case Text: return asString(row, column).trimmed().toDouble();
    default: return 0;
    }
}

QByteArray Query::asBlob(int row, const QString& field) const
{
    const int column = fieldIndex(field);
    const char* p = cell(row, column);
    if (!p) return {};
    if (*p == Text || *p == Blob) return textView(row, column).toByteArray();
    return asString(row, column).toUtf8();
}

void Query::close()
{
    m_open = false;
    m_cursor = 0;
    m_rows = 0;
    m_fields.clear();
    m_chunks.clear();
    m_offsets.clear();
    m_offsetCount = 0;
}

quint32 Query::offsetAt(size_t i) const { return m_offsets[i / kOffsetBlock][i % kOffsetBlock]; }

void Query::pushOffset(quint32 offset)
{
    if (m_offsetCount % kOffsetBlock == 0) {
        // The first block grows as needed, so that a small result stays small.
        m_offsets.emplace_back();
        if (m_offsets.size() > 1) m_offsets.back().reserve(kOffsetBlock);
    }
    m_offsets.back().push_back(offset);
    ++m_offsetCount;
}

void Query::open(QStringList fields)
{
    close();
    m_fields = std::move(fields);
    m_open = true;
}

QByteArray& Query::beginCell(CellType t, qsizetype payload)
{
    const qsizetype need = 1 + payload;
    // A chunk shared with another result is never written to: a fresh one starts.
    if (m_chunks.empty() || m_chunks.back().size() + need > m_chunks.back().capacity() ||
        m_chunks.back().size() > qsizetype(kPlaceMask) || !m_chunks.back().isDetached()) {
        const qsizetype grown = m_chunks.empty() ? kFirstChunk : std::min(m_chunks.back().capacity() * 2, kLargestChunk);
        QByteArray chunk;
        chunk.reserve(std::max(grown, need)); // a large picture gets a chunk of its own
        m_chunks.push_back(std::move(chunk));
    }
    QByteArray& chunk = m_chunks.back();
    pushOffset(static_cast<quint32>(m_chunks.size() - 1) << kPlaceBits | static_cast<quint32>(chunk.size()));
    chunk.append(static_cast<char>(t));
    return chunk;
}

void Query::appendNull() { beginCell(Null, 0); }

void Query::appendInteger(qint64 v)
{
    beginCell(Integer, sizeof v).append(reinterpret_cast<const char*>(&v), sizeof v);
}

void Query::appendFloat(double v)
{
    beginCell(Float, sizeof v).append(reinterpret_cast<const char*>(&v), sizeof v);
}

void Query::appendBytes(CellType t, const char* data, int size)
{
    char length[8];
    const int k = putLength(length, static_cast<quint32>(size));
    QByteArray& chunk = beginCell(t, k + size);
    chunk.append(length, k);
    chunk.append(data, size);
}

void Query::appendText(const char* utf8, int size) { appendBytes(Text, utf8, size); }

void Query::appendBlob(const char* data, int size) { appendBytes(Blob, data, size); }

void Query::reserve(int rows)
{
    m_offsets.reserve(static_cast<size_t>(rows) * static_cast<size_t>(m_fields.size()) / kOffsetBlock + 1);
}

void Query::appendCell(const Query& from, int row, int column)
{
    const char* p = from.cell(row, column);
    if (!p) {
        appendNull();
        return;
    }
    const auto t = static_cast<CellType>(*p);
    if (t == Text || t == Blob) {
        const QByteArrayView bytes = storedBytes(p);
        appendBytes(t, bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    const qsizetype payload = t == Integer || t == Float ? 8 : 0;
    beginCell(t, payload).append(p + 1, payload);
}

int Query::shareCells(const Query& from)
{
    const size_t base = m_chunks.size();
    if (base + from.m_chunks.size() > (size_t(1) << (32 - kPlaceBits))) return -1;
    m_chunks.insert(m_chunks.end(), from.m_chunks.begin(), from.m_chunks.end()); // shared, not copied
    return static_cast<int>(base);
}

void Query::appendShared(int handle, const Query& from, int row, int column)
{
    if (handle < 0 || !from.cell(row, column)) {
        appendCell(from, row, column);
        return;
    }
    const quint32 offset = from.offsetAt(static_cast<size_t>(row) * from.m_fields.size() + column);
    pushOffset(((offset >> kPlaceBits) + static_cast<quint32>(handle)) << kPlaceBits | (offset & kPlaceMask));
}

bool Query::startsWith(const Query& prefix) const
{
    if (prefix.m_fields != m_fields || prefix.recordCount() > recordCount()) return false;
    for (int r = 0; r < prefix.recordCount(); ++r)
        for (int c = 0; c < fieldCount(); ++c) {
            const CellType t = type(r, c);
            if (prefix.type(r, c) != t) return false;
            if (t == Text || t == Blob) {
                if (prefix.textView(r, c) != textView(r, c)) return false;
            } else if (t != Null && std::memcmp(prefix.cell(r, c) + 1, cell(r, c) + 1, 8) != 0) {
                return false;
            }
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
