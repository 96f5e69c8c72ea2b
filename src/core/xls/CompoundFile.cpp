/*
 * Wraps the workbook bytes in a compound file, written front to back without seeking.
 * WriteCompoundFile pads the stream length, PlanLayout derives from it how many sectors each area
 * takes, and Header, Directory, Fat and Difat then build their bytes from those counts. The writes
 * must follow the order that Layout assumes, because the header and the tables refer to sectors by
 * number.
 */
#include "core/xls/CompoundFile.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>

// Layout: header, then the Workbook stream from sector 0 on, one directory
// sector, the FAT sectors, and DIFAT sectors when the header's 109 FAT slots
// are not enough. Every sector is reached exactly once.

namespace {

constexpr quint32 kSector = 512;
constexpr quint32 kEntriesPerSector = kSector / 4;
constexpr quint32 kHeaderFatSlots = 109;
constexpr quint32 kMiniStreamCutoff = 4096;

// These values stand in table entries where a sector number would otherwise be. kNoStream equals
// kFreeSect but belongs to directory entries, where it means no sibling or child.
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;

void Put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Division rounded up, in 64 bits so that the sum does not wrap for file sizes: 4097 bytes in
// 512-byte sectors give 4608 / 512 = 9.
quint32 Ceil(quint64 a, quint64 b)
{
    return static_cast<quint32>((a + b - 1) / b);
}

// Sector counts of the areas, with each area's first sector derived from the ones before it.
// Sector 0 is the one after the header, so sector n starts at byte (n + 1) * 512.
struct Layout
{
    quint32 streamSectors = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;

    quint32 directorySector() const { return streamSectors; }
    quint32 firstFatSector() const { return streamSectors + 1; }
    quint32 firstDifatSector() const { return firstFatSector() + fatSectors; }
    quint32 totalSectors() const { return firstDifatSector() + difatSectors; }
};

Layout PlanLayout(quint32 streamSectors)
{
    // The FAT also maps its own sectors and the DIFAT's: grow both until they cover everything.
    Layout l;
    l.streamSectors = streamSectors;
    // With 127 stream sectors, the directory makes 128, so the first round finds one FAT sector;
    // that sector is the 129th, so the second round finds two, and the third confirms two for 130.
    // The counts only grow from round to round, and the loop ends when a round changes neither.
    for (;;) {
        const quint32 fat = Ceil(l.totalSectors(), kEntriesPerSector);
        // A DIFAT sector lists 127 FAT sectors, not 128, because its last entry links to the next
        // DIFAT sector.
        const quint32 difat = fat > kHeaderFatSlots ? Ceil(fat - kHeaderFatSlots, kEntriesPerSector - 1) : 0;
        if (fat == l.fatSectors && difat == l.difatSectors) return l;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
}

QByteArray Header(const Layout& l)
{
    QByteArray h(kSector, '\0');
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h.data(), signature, sizeof signature);
    Put16(h, 0x18, 0x003E); // minor version
    Put16(h, 0x1A, 0x0003); // major version 3: 512-byte sectors
    Put16(h, 0x1C, 0xFFFE); // little-endian
    Put16(h, 0x1E, 9);      // sector size 2^9
    Put16(h, 0x20, 6);      // mini sector size 2^6
    Put32(h, 0x2C, l.fatSectors);
    Put32(h, 0x30, l.directorySector());
    Put32(h, 0x38, kMiniStreamCutoff);
    Put32(h, 0x3C, kEndOfChain); // no mini FAT
    Put32(h, 0x44, l.difatSectors ? l.firstDifatSector() : kEndOfChain);
    Put32(h, 0x48, l.difatSectors);
    for (quint32 i = 0; i < kHeaderFatSlots; ++i)
        Put32(h, 0x4C + 4 * i, i < l.fatSectors ? l.firstFatSector() + i : kFreeSect);
    return h;
}

// Fills one 128-byte entry; four of them make up the directory sector. The name field has 64
// bytes, so a name may have at most 31 characters plus its zero.
void DirectoryEntry(QByteArray& dir, int index, const QString& name, quint8 type, quint32 child,
                    quint32 start, quint32 size)
{
    const qsizetype at = index * 128;
    for (qsizetype i = 0; i < name.size(); ++i)
        Put16(dir, at + 2 * i, name.at(i).unicode());
    // The length counts bytes including the terminating zero: "Workbook" gives (8 + 1) * 2 = 18,
    // an unused entry 0.
    Put16(dir, at + 0x40, static_cast<quint16>(name.isEmpty() ? 0 : (name.size() + 1) * 2));
    dir[at + 0x42] = static_cast<char>(type);
    dir[at + 0x43] = 1; // black: a tree of one node
    Put32(dir, at + 0x44, kNoStream);
    Put32(dir, at + 0x48, kNoStream);
    Put32(dir, at + 0x4C, child);
    Put32(dir, at + 0x74, start);
    Put32(dir, at + 0x78, size);
}

QByteArray Directory(quint32 streamSize)
{
    QByteArray dir(kSector, '\0');
    // The root points to entry 1 as its child. Its start and size would describe the mini stream,
    // which this file does without.
    DirectoryEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    DirectoryEntry(dir, 1, QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    DirectoryEntry(dir, 2, QString(), 0, kNoStream, 0, 0);
    DirectoryEntry(dir, 3, QString(), 0, kNoStream, 0, 0);
    return dir;
}

// Entry n says what follows sector n, so the entries are set in layout order. For a stream of 8
// sectors, entries 0 to 6 hold 1 to 7, entry 7 ends the chain and entry 8 is the directory, a
// chain of one.
QByteArray Fat(const Layout& l)
{
    QByteArray fat(qsizetype(l.fatSectors) * kSector, '\xFF'); // all free
    quint32 n = 0;
    const auto set = [&](quint32 v) { Put32(fat, qsizetype(n++) * 4, v); };
    for (quint32 i = 0; i + 1 < l.streamSectors; ++i)
        set(i + 1);
    set(kEndOfChain);
    set(kEndOfChain); // the directory
    for (quint32 i = 0; i < l.fatSectors; ++i)
        set(kFatSect);
    for (quint32 i = 0; i < l.difatSectors; ++i)
        set(kDifSect);
    return fat;
}

QByteArray Difat(const Layout& l)
{
    QByteArray difat(qsizetype(l.difatSectors) * kSector, '\xFF');
    // The header already lists FAT sectors 0 to 108, so this list goes on at 109; slots left over
    // keep the free value of the fill.
    quint32 fat = kHeaderFatSlots;
    for (quint32 d = 0; d < l.difatSectors; ++d) {
        const qsizetype at = qsizetype(d) * kSector;
        for (quint32 k = 0; k + 1 < kEntriesPerSector && fat < l.fatSectors; ++k, ++fat)
            Put32(difat, at + 4 * k, l.firstFatSector() + fat);
        // The last slot chains to the next DIFAT sector.
        Put32(difat, at + kSector - 4, d + 1 < l.difatSectors ? l.firstDifatSector() + d + 1 : kEndOfChain);
    }
    return difat;
}

} // namespace

bool WriteCompoundFile(QIODevice* out, const QList<QByteArray>& parts, QString* error)
{
    quint64 length = 0;
    for (const QByteArray& p : parts)
        length += p.size();
    // 5000 bytes become 10 sectors or 5120 bytes, while an empty stream still gets 4096. So there
    // are at least 8 stream sectors, and the size check below runs before anything reaches the
    // device.
    const quint64 padded = std::max<quint64>(kMiniStreamCutoff, quint64(Ceil(length, kSector)) * kSector);
    // Version 3 records a 32-bit stream size; stay well inside what readers accept.
    if (padded > 0x7FFFFFFFu - 64 * 1024 * 1024) {
        if (error) *error = QStringLiteral("表格太大，无法保存为 Excel 97-2003 工作簿");
        return false;
    }
    const Layout layout = PlanLayout(static_cast<quint32>(padded / kSector));

    // After the first short write, ok skips the remaining writes; what was already written stays
    // on the device for the caller to deal with.
    bool ok = out->write(Header(layout)) == kSector;
    for (const QByteArray& p : parts)
        ok = ok && out->write(p) == p.size();
    const QByteArray padding(qsizetype(padded - length), '\0');
    ok = ok && out->write(padding) == padding.size();
    // The directory records the padded size, so that it matches the FAT chain and stays at or
    // above the mini stream cutoff.
    ok = ok && out->write(Directory(static_cast<quint32>(padded))) == kSector;
    const QByteArray fat = Fat(layout);
    ok = ok && out->write(fat) == fat.size();
    const QByteArray difat = Difat(layout);
    ok = ok && out->write(difat) == difat.size();
    if (!ok && error) *error = out->errorString();
    return ok;
}
