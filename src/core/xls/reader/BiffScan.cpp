#include "core/xls/reader/BiffScan.h"

#include "core/xls/BiffBuffer.h"
#include "core/xls/CompoundFile.h"
#include "core/xls/SharedStrings.h"
#include "core/xls/reader/NumberFormats.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QtEndian>
#include <cstring>

namespace xlsstream {

namespace {

constexpr qint64 kMaxFile = qint64(512) << 20;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// Texts longer than this go to FreeXL shortened: two records hold them in any layout.
constexpr qsizetype kShortened = 4000;

quint16 U16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// ---- the compound file (its header, FAT, mini FAT and directory) ----

class CompoundFile
{
public:
    bool load(const QByteArray& file)
    {
        m_file = file;
        static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (file.size() < 512 || std::memcmp(file.constData(), signature, 8) != 0) return false;
        const char* h = file.constData();
        const quint16 shift = U16(h + 0x1E);
        if (shift != 9 && shift != 12) return false;
        m_sector = 1u << shift;
        const quint32 fatSectors = U32(h + 0x2C);
        // Every FAT sector is listed in the header's 109 slots, then in DIFAT sectors.
        std::vector<quint32> fatList;
        for (quint32 i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(h + 0x4C + 4 * i));
        quint32 difat = U32(h + 0x44);
        for (quint32 n = U32(h + 0x48); n > 0 && fatList.size() < fatSectors; --n) {
            const char* d = sector(difat);
            if (!d) return false;
            for (quint32 k = 0; k + 1 < m_sector / 4 && fatList.size() < fatSectors; ++k)
                fatList.push_back(U32(d + 4 * k));
            difat = U32(d + m_sector - 4);
        }
        for (quint32 s : fatList) {
            const char* f = sector(s);
            if (!f) return false;
            for (quint32 k = 0; k < m_sector / 4; ++k)
                m_fat.push_back(U32(f + 4 * k));
        }
        QByteArray dir;
        if (!chain(
                m_fat, U32(h + 0x30), [&](quint32 s) { return sectorBytes(s); }, kMaxFile, &dir))
            return false;
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const char* e = dir.constData() + at;
            const quint16 nameBytes = std::min<quint16>(U16(e + 0x40), 64);
            Entry entry;
            entry.name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(e), std::max(0, nameBytes / 2 - 1));
            entry.type = static_cast<quint8>(e[0x42]);
            entry.start = U32(e + 0x74);
            entry.size = U32(e + 0x78);
            m_entries.push_back(entry);
        }
        if (m_entries.empty() || m_entries.front().type != 5) return false;
        m_miniCutoff = U32(h + 0x38);
        m_miniFatStart = U32(h + 0x3C);
        return true;
    }

    bool has(const QString& name) const { return find(name) != nullptr; }

    // The stream with this name, from the FAT or the mini stream by its size.
    bool stream(const QString& name, QByteArray* out)
    {
        const Entry* e = find(name);
        if (!e || e->type != 2) return false;
        if (e->size >= m_miniCutoff)
            return chain(
                m_fat, e->start, [&](quint32 s) { return sectorBytes(s); }, e->size, out);
        QByteArray miniFatBytes;
        if (!chain(
                m_fat, m_miniFatStart, [&](quint32 s) { return sectorBytes(s); }, kMaxFile, &miniFatBytes) ||
            !chain(
                m_fat, m_entries.front().start, [&](quint32 s) { return sectorBytes(s); }, kMaxFile, &m_mini))
            return false;
        std::vector<quint32> miniFat;
        for (qsizetype at = 0; at + 4 <= miniFatBytes.size(); at += 4)
            miniFat.push_back(U32(miniFatBytes.constData() + at));
        return chain(
            miniFat, e->start,
            [&](quint32 s) {
                const qint64 at = qint64(s) * 64;
                return at + 64 <= m_mini.size() ? QByteArray::fromRawData(m_mini.constData() + at, 64)
                                                : QByteArray();
            },
            e->size, out);
    }

private:
    struct Entry
    {
        QString name;
        quint8 type = 0;
        quint32 start = 0;
        quint32 size = 0;
    };

    const Entry* find(const QString& name) const
    {
        for (const Entry& e : m_entries)
            if (e.type != 0 && e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
        return nullptr;
    }

    const char* sector(quint32 s) const
    {
        const qint64 at = (qint64(s) + 1) * m_sector;
        return at + m_sector <= m_file.size() ? m_file.constData() + at : nullptr;
    }
    QByteArray sectorBytes(quint32 s) const
    {
        const char* p = sector(s);
        return p ? QByteArray::fromRawData(p, m_sector) : QByteArray();
    }

    // Follows a chain from `start`, at most `size` bytes; each sector at most once.
    template <typename F>
    static bool chain(const std::vector<quint32>& fat, quint32 start, F bytesOf, qint64 size, QByteArray* out)
    {
        out->clear();
        std::size_t steps = 0;
        for (quint32 s = start; s != kEndOfChain && out->size() < size; s = fat[s]) {
            if (s >= fat.size() || ++steps > fat.size()) return false;
            const QByteArray b = bytesOf(s);
            if (b.isEmpty()) return false;
            out->append(b);
        }
        if (out->size() > size) out->truncate(size);
        return true;
    }

    QByteArray m_file;
    quint32 m_sector = 512;
    std::vector<quint32> m_fat;
    std::vector<Entry> m_entries;
    quint32 m_miniCutoff = 4096;
    quint32 m_miniFatStart = kEndOfChain;
    QByteArray m_mini;
};

// ---- records ----

struct Record
{
    quint16 type = 0;
    const char* data = nullptr;
    quint16 size = 0;
    qsizetype at = 0; // of its header in the stream
};

bool NextRecord(const QByteArray& s, qsizetype* pos, Record* r)
{
    if (*pos + 4 > s.size()) return false;
    r->at = *pos;
    r->type = U16(s.constData() + *pos);
    r->size = U16(s.constData() + *pos + 2);
    if (*pos + 4 + r->size > s.size()) return false;
    r->data = s.constData() + *pos + 4;
    *pos += 4 + r->size;
    return true;
}

// A text's characters, compressed (one byte each) or UTF-16LE.
QString Chars(const char* p, qsizetype n, bool wide)
{
    if (wide) return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n);
    return QString::fromLatin1(p, n);
}

// A short text inside one record (FORMAT, STRING): cch u16, flags, characters.
QString OneRecordText(const Record& r, qsizetype at)
{
    if (at + 3 > r.size) return {};
    const qsizetype n = U16(r.data + at);
    const bool wide = r.data[at + 2] & 1;
    const qsizetype room = (r.size - at - 3) / (wide ? 2 : 1);
    return Chars(r.data + at + 3, std::min(n, room), wide);
}

// The shared string table: the SST record's data and its CONTINUE records'.
class SstReader
{
public:
    explicit SstReader(std::vector<QByteArray> segments) : m_segs(std::move(segments)) {}

    // Reads `count` strings; false when the table ends early or is malformed.
    bool read(quint32 count, QList<QString>* strings, std::vector<bool>* tooLongForFreeXL)
    {
        m_pos = 8; // the reference and string counts
        for (quint32 i = 0; i < count; ++i) {
            // A string that starts a CONTINUE record has no flag byte before it.
            if (!toData()) return false;
            const std::size_t first = m_seg;
            quint16 cch = 0;
            quint8 flags = 0;
            quint16 runs = 0;
            quint32 ext = 0;
            if (!u16(&cch) || !u8(&flags)) return false;
            if ((flags & 0x08) && !u16(&runs)) return false;
            if ((flags & 0x04) && !u32(&ext)) return false;
            bool wide = flags & 1;
            QString text;
            text.reserve(cch);
            while (text.size() < cch) {
                if (m_pos == m_segs[m_seg].size()) {
                    // The characters go on in the next record, behind its own flag byte.
                    if (++m_seg >= m_segs.size() || m_segs[m_seg].isEmpty()) return false;
                    wide = m_segs[m_seg].at(0) & 1;
                    m_pos = 1;
                    continue;
                }
                const qsizetype unit = wide ? 2 : 1;
                const qsizetype n =
                    std::min<qsizetype>(cch - text.size(), (m_segs[m_seg].size() - m_pos) / unit);
                if (n == 0) return false; // half a character at a record's end
                text += Chars(m_segs[m_seg].constData() + m_pos, n, wide);
                m_pos += n * unit;
            }
            if (!skip(qint64(runs) * 4 + ext)) return false;
            strings->append(text);
            tooLongForFreeXL->push_back(m_seg - first >= 2);
        }
        return true;
    }

private:
    bool toData()
    {
        while (m_pos == m_segs[m_seg].size()) {
            if (++m_seg >= m_segs.size()) return false;
            m_pos = 0;
        }
        return true;
    }
    bool bytes(char* out, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!toData()) return false;
            out[i] = m_segs[m_seg].at(m_pos++);
        }
        return true;
    }
    bool u8(quint8* v) { return bytes(reinterpret_cast<char*>(v), 1); }
    bool u16(quint16* v)
    {
        char b[2];
        if (!bytes(b, 2)) return false;
        *v = U16(b);
        return true;
    }
    bool u32(quint32* v)
    {
        char b[4];
        if (!bytes(b, 4)) return false;
        *v = U32(b);
        return true;
    }
    // Formatting runs and phonetic data: no flag bytes where they cross a record.
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (!toData()) return false;
            const qint64 step = std::min<qint64>(n, m_segs[m_seg].size() - m_pos);
            m_pos += step;
            n -= step;
        }
        return true;
    }

    std::vector<QByteArray> m_segs;
    std::size_t m_seg = 0;
    qsizetype m_pos = 0;
};

const char* ErrorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#N/A";
    }
}

} // namespace

BiffScan ScanXls(const char* path)
{
    BiffScan scan;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFile) return scan;
    CompoundFile cf;
    if (!cf.load(f.readAll())) return scan;
    if (cf.has(QStringLiteral("EncryptedPackage"))) {
        scan.result = BiffScan::Encrypted;
        return scan;
    }
    QByteArray stream;
    if (!cf.stream(QStringLiteral("Workbook"), &stream)) return scan;

    // The globals: BOF of BIFF8, then until EOF.
    qsizetype pos = 0;
    Record r;
    if (!NextRecord(stream, &pos, &r) || r.type != 0x0809 || r.size < 2 || U16(r.data) != 0x0600) return scan;
    bool date1904 = false;
    QHash<int, DateKind> formats;
    std::vector<int> xfFormats;
    std::vector<qsizetype> sheetOffsets; // where each BOUNDSHEET's offset field is
    qsizetype sstAt = -1, sstEnd = -1;
    std::vector<QByteArray> sst;
    while (NextRecord(stream, &pos, &r) && r.type != 0x000A) {
        switch (r.type) {
        case 0x002F: // FILEPASS: FreeXL tells of the password
            return scan;
        case 0x0022:
            date1904 = r.size >= 2 && U16(r.data) == 1;
            break;
        case 0x041E:
            if (r.size >= 2) formats.insert(U16(r.data), FormatCodeKind(OneRecordText(r, 2)));
            break;
        case 0x00E0:
            if (r.size >= 4) xfFormats.push_back(U16(r.data + 2));
            break;
        case 0x0085:
            if (r.size >= 4) sheetOffsets.push_back(r.data - stream.constData());
            break;
        case 0x00FC: {
            if (sstAt >= 0 || r.size < 8) return scan;
            sstAt = r.at;
            sst.push_back(QByteArray(r.data, r.size));
            qsizetype next = pos;
            Record c;
            bool more = NextRecord(stream, &next, &c);
            for (; more && c.type == 0x003C; more = NextRecord(stream, &next, &c)) {
                sst.push_back(QByteArray(c.data, c.size));
                pos = next;
            }
            // The table's index goes with it.
            if (more && c.type == 0x00FF) pos = next;
            sstEnd = pos;
            break;
        }
        default:
            break;
        }
    }
    if (sheetOffsets.empty()) return scan;

    QList<QString> strings;
    std::vector<bool> tooLong;
    const bool sstRead =
        sst.empty() || SstReader(sst).read(U32(sst.front().constData() + 4), &strings, &tooLong);
    const bool rewrite = std::find(tooLong.begin(), tooLong.end(), true) != tooLong.end();
    if (!sstRead) {
        // FreeXL would misread what follows a long text; without one it reads as before.
        if (rewrite) scan.result = BiffScan::Damaged;
        return scan;
    }

    const auto kindOf = [&](quint16 xf) {
        if (xf >= xfFormats.size()) return DateKind::None;
        const int id = xfFormats[xf];
        return formats.contains(id) ? formats.value(id) : BuiltInFormatKind(id);
    };
    const auto text = [&](quint16 row, quint16 col, std::string t) {
        scan.cells.push_back({row, col, false, 0, std::move(t)});
    };

    // The first sheet's records: formula results, booleans, errors, long texts.
    pos = U32(stream.constData() + sheetOffsets.front());
    if (!NextRecord(stream, &pos, &r) || r.type != 0x0809) return scan;
    int stringRow = -1, stringColumn = -1; // a formula whose text follows in STRING
    while (NextRecord(stream, &pos, &r) && r.type != 0x000A) {
        if (r.type == 0x0006 && r.size >= 20) {
            const quint16 row = U16(r.data), col = U16(r.data + 2), xf = U16(r.data + 4);
            const char* result = r.data + 6;
            if (U16(result + 6) != 0xFFFF) {
                double v;
                static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the IEEE bits are copied as they are stored");
                std::memcpy(&v, result, sizeof v);
                const std::string date = SerialText(v, kindOf(xf), date1904);
                if (date.empty())
                    scan.cells.push_back({row, col, true, v, {}});
                else
                    text(row, col, date);
            } else if (result[0] == 0) {
                stringRow = row;
                stringColumn = col;
            } else if (result[0] == 1) {
                text(row, col, result[2] ? "TRUE" : "FALSE");
            } else if (result[0] == 2) {
                text(row, col, ErrorText(static_cast<quint8>(result[2])));
            }
        } else if (r.type == 0x0207 && stringRow >= 0) {
            text(stringRow, stringColumn, OneRecordText(r, 0).toStdString());
            stringRow = -1;
        } else if (r.type == 0x0205 && r.size >= 8) {
            const quint16 row = U16(r.data), col = U16(r.data + 2);
            const quint8 value = static_cast<quint8>(r.data[6]);
            text(row, col, r.data[7] ? ErrorText(value) : value ? "TRUE" : "FALSE");
        } else if (r.type == 0x00FD && r.size >= 10 && rewrite) {
            const quint32 index = U32(r.data + 6);
            if (index < quint32(strings.size()) && strings.at(index).size() > kShortened)
                text(U16(r.data), U16(r.data + 2), strings.at(index).toStdString());
        }
    }

    if (rewrite) {
        // The workbook stream again, with a table FreeXL reads: the long texts
        // shortened to a mark, the sheets' offsets moved by the change in length.
        QList<QString> shortened = strings;
        for (QString& s : shortened)
            if (s.size() > kShortened) s = QStringLiteral("?");
        BiffBuffer out;
        out.bytes(stream.constData(), sstAt);
        WriteSst(out, shortened, U32(sst.front().constData()));
        const qsizetype delta = out.size() - sstEnd; // the new table's length less the old one's
        out.bytes(stream.constData() + sstEnd, stream.size() - sstEnd);
        QByteArray rewritten = out.take();
        for (qsizetype at : sheetOffsets) {
            const qsizetype field = at < sstAt ? at : at + delta;
            const quint32 offset = U32(rewritten.constData() + field);
            if (offset >= quint32(sstEnd))
                qToLittleEndian<quint32>(offset + static_cast<quint32>(delta), rewritten.data() + field);
        }
        QBuffer file(&scan.rewritten);
        file.open(QIODevice::WriteOnly);
        if (!WriteCompoundFile(&file, {rewritten}, nullptr)) {
            scan.result = BiffScan::Damaged;
            return scan;
        }
    }
    scan.result = BiffScan::Read;
    return scan;
}

} // namespace xlsstream
