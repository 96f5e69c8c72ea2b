#pragma once
// How a result (core/db/Query) keeps one cell: a tag byte, then
//   Null                       nothing
//   Integer, Float             8 bytes as in memory
//   SmallInteger               the value, zigzag, seven bits a byte
//   WholeFloat                 a whole number below 10^15, zigzag, seven bits a byte
//   CentFloat                  the number of cents, read back as cents / 100.0
//   Text, Blob                 the length, seven bits a byte, then the bytes
//   ShortText | n              a text of n < 128 bytes, then the bytes
// Most numbers of a receipt take two or three bytes and most texts one byte
// more than their own. A compact number is kept only when it reads back as the
// very same double. For Query and what searches its cells; not for other code.

#include "core/db/Query.h"

#include <QByteArrayView>
#include <cstring>

namespace QueryCells {

enum Tag : unsigned char
{
    TagNull = Query::Null,
    TagInteger = Query::Integer,
    TagFloat = Query::Float,
    TagText = Query::Text,
    TagBlob = Query::Blob,
    TagSmallInteger = 5,
    TagWholeFloat = 6,
    TagCentFloat = 7,
    TagShortText = 0x80
};

inline unsigned char tag(const char* p)
{
    return static_cast<unsigned char>(*p);
}

// A number written seven bits a byte at p; *end gets the byte after it.
inline quint64 readVarint(const char* p, const char** end)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    quint64 n = 0;
    int shift = 0;
    for (;; shift += 7) {
        const unsigned char b = *u++;
        n |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    *end = reinterpret_cast<const char*>(u);
    return n;
}

inline const char* skipVarint(const char* p)
{
    while (static_cast<unsigned char>(*p) & 0x80)
        ++p;
    return p + 1;
}

inline qint64 unzigzag(quint64 n)
{
    return static_cast<qint64>(n >> 1) ^ -static_cast<qint64>(n & 1);
}

inline Query::CellType type(const char* p)
{
    const unsigned char t = tag(p);
    if (t >= TagShortText) return Query::Text;
    switch (t) {
    case TagSmallInteger:
        return Query::Integer;
    case TagWholeFloat:
    case TagCentFloat:
        return Query::Float;
    default:
        return static_cast<Query::CellType>(t);
    }
}

// The bytes of a text or blob cell.
inline QByteArrayView bytes(const char* p)
{
    const unsigned char t = tag(p);
    if (t >= TagShortText) return QByteArrayView(p + 1, qsizetype(t & 0x7f));
    const char* at = nullptr;
    const quint64 n = readVarint(p + 1, &at);
    return QByteArrayView(at, qsizetype(n));
}

// The cell after the one at p.
inline const char* next(const char* p)
{
    const unsigned char t = tag(p);
    if (t >= TagShortText) return p + 1 + (t & 0x7f);
    switch (t) {
    case TagInteger:
    case TagFloat:
        return p + 9;
    case TagSmallInteger:
    case TagWholeFloat:
    case TagCentFloat:
        return skipVarint(p + 1);
    case TagText:
    case TagBlob: {
        const QByteArrayView b = bytes(p);
        return b.data() + b.size();
    }
    default:
        return p + 1;
    }
}

inline qint64 integerOf(const char* p) // Integer and SmallInteger cells
{
    if (tag(p) == TagInteger) {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    const char* end = nullptr;
    return unzigzag(readVarint(p + 1, &end));
}

inline double floatOf(const char* p) // the three kinds of Float cells
{
    const char* end = nullptr;
    switch (tag(p)) {
    case TagWholeFloat:
        return static_cast<double>(unzigzag(readVarint(p + 1, &end)));
    case TagCentFloat:
        return static_cast<double>(unzigzag(readVarint(p + 1, &end))) / 100.0;
    default: {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    }
}

} // namespace QueryCells
