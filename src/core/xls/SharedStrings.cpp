#include "core/xls/SharedStrings.h"

#include "core/xls/BiffBuffer.h"

#include <QList>
#include <algorithm>

namespace {

constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kExtSst = 0x00FF;

bool IsLatin1(const QString& s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x100; });
}

// How many characters from `from` on fit in `room` bytes, never ending between
// the two halves of a surrogate pair.
qsizetype Piece(const QChar* chars, qsizetype from, qsizetype length, int room, int unit)
{
    qsizetype n = std::min<qsizetype>(length - from, std::max(room, 0) / unit);
    if (n > 0 && from + n < length && chars[from + n - 1].isHighSurrogate()) --n;
    return n;
}

struct Bucket
{
    quint32 streamPos;
    quint16 recordOffset;
};

} // namespace

void SharedStrings::write(BiffBuffer& out) const
{
    WriteSst(out, m_strings, m_references);
}

void WriteSst(BiffBuffer& out, const QList<QString>& strings, quint32 references)
{
    const int max = BiffBuffer::kMaxRecordData;
    const int perBucket = std::max<int>(strings.size() / 128 + 1, 8);
    QList<Bucket> buckets;
    buckets.reserve(strings.size() / perBucket + 1);

    qsizetype recordStart = out.size();
    out.beginRecord(kSst);
    out.u32(references);
    out.u32(static_cast<quint32>(strings.size()));
    const auto newContinue = [&] {
        out.endRecord();
        recordStart = out.size();
        out.beginRecord(kContinue);
    };

    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString& s = strings.at(i);
        const bool wide = !IsLatin1(s);
        const int unit = wide ? 2 : 1;
        const QChar* chars = s.constData();
        const qsizetype length = s.size();
        const int room = max - out.recordDataSize() - 3; // after the string's header
        const qsizetype here = Piece(chars, 0, length, room, unit);
        const qsizetype perContinue = (max - 1) / unit; // after a CONTINUE's flag byte
        // The header and the first character share a record. FreeXL completes a string
        // from the next record alone, so a string that would reach a third record
        // starts in a new one when it then fits in two.
        if (room < 0 || (length > 0 && here == 0) ||
            (length - here > perContinue && length - Piece(chars, 0, length, max - 3, unit) <= perContinue))
            newContinue();

        if (i % perBucket == 0)
            buckets.append(
                {static_cast<quint32>(out.size()), static_cast<quint16>(out.size() - recordStart)});
        out.u16(static_cast<quint16>(length));
        out.u8(wide ? 0x01 : 0x00);

        qsizetype done = 0;
        while (done < length) {
            const qsizetype n = Piece(chars, done, length, max - out.recordDataSize(), unit);
            if (n == 0) {
                // Characters go on in a CONTINUE that opens with the encoding flag.
                newContinue();
                out.u8(wide ? 0x01 : 0x00);
                continue;
            }
            if (wide) {
                static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16 text is copied as little-endian");
                out.bytes(chars + done, n * 2);
            } else {
                out.latin1(chars + done, n);
            }
            done += n;
        }
    }
    out.endRecord();

    // Readers (and Excel when copying cells) find strings quickly through these buckets.
    out.beginRecord(kExtSst);
    out.u16(static_cast<quint16>(perBucket));
    for (const Bucket& b : std::as_const(buckets)) {
        out.u32(b.streamPos);
        out.u16(b.recordOffset);
        out.u16(0);
    }
    out.endRecord();
}
