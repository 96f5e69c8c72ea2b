// The find panel's search over a result's own cells: no second copy of the
// texts. Packed rows lie one after the other in their chunks, so one pass of
// memmem over a chunk finds every candidate; a candidate counts when it lies
// inside a text cell of a searched column. Numbers are written out only when
// the needle could be part of a number's text, and only for the fields that
// hold numbers.

#include "core/base/NumberText.h"
#include "core/db/Query.h"
#include "core/db/QueryCells.h"

#include <QThread>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string.h>
#include <thread>

namespace {
using namespace QueryCells;

constexpr int kPlaceBits = 22;
constexpr quint32 kPlaceMask = (1u << kPlaceBits) - 1;

inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Where needle occurs in [at, end), ASCII letters without regard to case.
class Needle
{
public:
    explicit Needle(QByteArrayView needle) : m_text(needle.toByteArray().toLower())
    {
        for (const char c : m_text) {
            if (c >= 'a' && c <= 'z') m_fold = true;
            // The characters of a number's shortest text ("-12.5", "1e+21", "inf", "nan").
            if (!((c >= '0' && c <= '9') || (c != 0 && std::strchr(".-+einaf", c)))) m_number = false;
        }
    }
    bool folds() const { return m_fold; }
    bool mayBeNumber() const { return m_number; }
    qsizetype size() const { return m_text.size(); }

    // In bytes that are already folded (or need no folding).
    const char* find(const char* at, const char* end) const
    {
        if (end - at < m_text.size()) return nullptr;
        return static_cast<const char*>(
            memmem(at, size_t(end - at), m_text.constData(), size_t(m_text.size())));
    }
    bool in(QByteArrayView bytes) const
    {
        if (!m_fold) return find(bytes.data(), bytes.data() + bytes.size()) != nullptr;
        const qsizetype n = m_text.size();
        for (qsizetype i = 0; i + n <= bytes.size(); ++i) {
            qsizetype k = 0;
            while (k < n && lower(bytes[i + k]) == m_text[k])
                ++k;
            if (k == n) return true;
        }
        return false;
    }

private:
    QByteArray m_text;
    bool m_fold = false;
    bool m_number = true;
};

// The shortest text of a number cell (as Query::asString gives it), in lower case.
QByteArrayView numberText(const char* p, char (&buf)[64])
{
    switch (tag(p)) {
    case TagInteger:
    case TagSmallInteger:
    case TagWholeFloat: {
        const qint64 v = tag(p) == TagWholeFloat ? static_cast<qint64>(floatOf(p)) : integerOf(p);
        return QByteArrayView(buf, std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
    }
    case TagCentFloat: {
        const char* end = nullptr;
        const qint64 cents = unzigzag(readVarint(p + 1, &end));
        const quint64 a = cents < 0 ? quint64(-cents) : quint64(cents);
        char* out = buf;
        if (cents < 0) *out++ = '-';
        out = std::to_chars(out, buf + sizeof buf, a / 100).ptr;
        *out++ = '.';
        *out++ = char('0' + a % 100 / 10);
        if (a % 10) *out++ = char('0' + a % 10);
        return QByteArrayView(buf, out - buf);
    }
    default: {
        const QByteArray text = ShortestText(floatOf(p)).toLatin1().toLower();
        const qsizetype n = std::min<qsizetype>(text.size(), sizeof buf);
        std::memcpy(buf, text.constData(), size_t(n));
        return QByteArrayView(buf, n);
    }
    }
}

bool cellHolds(const char* p, const Needle& needle)
{
    switch (QueryCells::type(p)) {
    case Query::Text:
        return needle.in(bytes(p));
    case Query::Integer:
    case Query::Float: {
        if (!needle.mayBeNumber()) return false;
        char buf[64];
        return needle.in(numberText(p, buf));
    }
    default:
        return false;
    }
}
} // namespace

std::vector<int> Query::findRows(QByteArrayView needleText, const QList<int>& columns,
                                 const std::vector<int>* among) const
{
    std::vector<int> out;
    const int fields = fieldCount();
    std::vector<int> searched; // in field order
    std::vector<char> isSearched(size_t(std::max(fields, 0)), 0);
    for (const int c : columns)
        if (c >= 0 && c < fields && !isSearched[size_t(c)]) isSearched[size_t(c)] = 1;
    for (int c = 0; c < fields; ++c)
        if (isSearched[size_t(c)]) searched.push_back(c);
    if (searched.empty() || needleText.isEmpty()) return out;
    const Needle needle(needleText);

    const auto rowHolds = [&](int r) {
        for (const int c : searched)
            if (cellHolds(cell(r, c), needle)) return true;
        return false;
    };
    if (among) {
        for (const int r : *among)
            if (r >= 0 && r < recordCount() && rowHolds(r)) out.push_back(r);
        return out;
    }

    const int n = recordCount();
    std::vector<int> numeric; // the searched fields that hold numbers, when the needle could be in one
    if (needle.mayBeNumber())
        for (const int c : searched)
            if (m_kinds[size_t(c)] & ((1u << Integer) | (1u << Float))) numeric.push_back(c);
    const int per = marksPerRow();

    // The rows [from, to) that hold the needle, in order.
    const auto scan = [&](int from, int to, std::vector<int>& found) {
        if (m_scattered) { // cells of other results: each row on its own
            for (int r = from; r < to; ++r)
                if (rowHolds(r)) found.push_back(r);
            return;
        }
        // Texts: each chunk's rows in one pass.
        QByteArray folded; // a chunk's bytes with A-Z as a-z, when the needle has letters
        for (int first = from; first < to;) {
            const quint32 chunk = m_rowStarts[size_t(first)] >> kPlaceBits;
            int last = first;
            while (last + 1 < to && m_rowStarts[size_t(last) + 1] >> kPlaceBits == chunk)
                ++last;
            const char* begin = rowStart(first);
            const char* end = rowStart(last);
            for (int c = 0; c < fields; ++c)
                end = QueryCells::next(end);
            const char* text = begin; // where the search runs: the chunk or its folded copy
            if (needle.folds()) {
                folded.resize(end - begin);
                char* to = folded.data();
                for (const char* p = begin; p != end; ++p)
                    *to++ = lower(*p);
                text = folded.constData();
            }
            const qsizetype shift = text - begin; // from a place in the chunk to the same in `text`
            int row = first;
            const char* rowBegin = begin;
            const char* nextRow = row < last ? rowStart(row + 1) : end;
            const char* at = begin;
            while (const char* inText = needle.find(at + shift, end + shift)) {
                const char* hit = inText - shift;
                while (hit >= nextRow) {
                    ++row;
                    rowBegin = nextRow;
                    nextRow = row < last ? rowStart(row + 1) : end;
                }
                // The cell the hit begins in, from the nearest mark before it.
                int c = 0;
                const char* p = rowBegin;
                for (int k = per; k > 0; --k) {
                    const quint16 mark = m_marks[size_t(row) * per + k - 1];
                    if (mark != 0xffff && rowBegin + mark <= hit) {
                        p = rowBegin + mark;
                        c = k * 8;
                        break;
                    }
                }
                const char* cellEnd = QueryCells::next(p);
                while (cellEnd <= hit) {
                    p = cellEnd;
                    cellEnd = QueryCells::next(p);
                    ++c;
                }
                at = cellEnd; // no match that begins in this cell runs past its end either
                if (isSearched[size_t(c)] && QueryCells::type(p) == Text) {
                    const QByteArrayView b = bytes(p);
                    if (hit < b.data()) {
                        at = b.data(); // in the cell's length
                    } else if (hit + needle.size() <= b.data() + b.size()) {
                        found.push_back(row);
                        at = nextRow;
                    }
                }
                if (at >= end) break;
            }
            first = last + 1;
        }
        if (numeric.empty()) return;
        // Numbers: only for the rows no text matched.
        std::vector<int> texts;
        texts.swap(found);
        size_t next = 0;
        for (int r = from; r < to; ++r) {
            if (next < texts.size() && texts[next] == r) {
                found.push_back(r);
                ++next;
                continue;
            }
            for (const int c : numeric) {
                const char* p = cell(r, c);
                const Query::CellType t = QueryCells::type(p);
                char buf[64];
                if ((t == Integer || t == Float) && needle.in(numberText(p, buf))) {
                    found.push_back(r);
                    break;
                }
            }
        }
    };

    // A long result in parts side by side: the pass is bound by reading memory.
    const int parts = n >= 100000 ? std::clamp(QThread::idealThreadCount(), 1, 4) : 1;
    std::vector<std::vector<int>> found(static_cast<size_t>(parts));
    std::vector<std::thread> helpers;
    for (int k = 1; k < parts; ++k)
        helpers.emplace_back(scan, int(qint64(n) * k / parts), int(qint64(n) * (k + 1) / parts),
                             std::ref(found[size_t(k)]));
    scan(0, int(qint64(n) / parts), found[0]);
    for (std::thread& h : helpers)
        h.join();
    out = std::move(found[0]);
    for (int k = 1; k < parts; ++k)
        out.insert(out.end(), found[size_t(k)].begin(), found[size_t(k)].end());
    return out;
}
