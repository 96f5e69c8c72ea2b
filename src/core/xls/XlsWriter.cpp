#include "core/xls/XlsWriter.h"

#include "core/base/NumberText.h"
#include "core/xls/BiffBuffer.h"
#include "core/xls/CompoundFile.h"
#include "core/xls/SharedStrings.h"
#include "core/xls/WorkbookParts.h"
#include "core/base/Progress.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxColumns = 256;
constexpr qsizetype kDataRowsPerSheet = 65535; // 65,536 rows with the header row
constexpr int kMaxCellText = 32767; // what an Excel cell holds
constexpr quint16 kCellXf = 15;     // the default cell format: General

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;

void ShortUnicodeString(BiffBuffer& out, const QString& s)
{
    const bool wide = std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 0x100; });
    out.u8(static_cast<quint8>(s.size()));
    out.u8(wide ? 1 : 0);
    if (wide)
        out.bytes(s.utf16(), s.size() * 2);
    else
        out.latin1(s.constData(), s.size());
}

void Bof(BiffBuffer& out, quint16 kind)
{
    out.beginRecord(kBof);
    out.u16(0x0600); // BIFF8
    out.u16(kind);
    out.u16(0x0DBB); // build
    out.u16(0x07CC); // year
    out.u32(0);      // file history
    out.u32(0x0006); // lowest version that can read the file
    out.endRecord();
}

void Eof(BiffBuffer& out)
{
    out.beginRecord(kEof);
    out.endRecord();
}

// The formats every reader expects to find before the sheets' records: 4 fonts
// (index 4 is never used), 15 style XFs and the default cell XF, the Normal style.
void Formats(BiffBuffer& out)
{
    for (int i = 0; i < 4; ++i) {
        out.beginRecord(0x0031); // FONT
        out.u16(220);            // 11 pt
        out.u16(0);
        out.u16(0x7FFF); // automatic colour
        out.u16(400);    // normal weight
        out.u16(0);
        out.u8(0);
        out.u8(0);
        out.u8(134); // GB2312 character set
        out.u8(0);
        ShortUnicodeString(out, QStringLiteral("宋体"));
        out.endRecord();
    }
    for (int i = 0; i <= kCellXf; ++i) {
        const bool style = i < kCellXf;
        out.beginRecord(0x00E0); // XF
        out.u16(0);              // font
        out.u16(0);              // number format General: integers show no decimals
        out.u16(style ? 0xFFF5 : 0x0001);
        out.u8(0x20); // bottom aligned
        out.u8(0);
        out.u8(0);
        out.u8(style && i > 0 ? 0xF4 : 0x00);
        out.u32(0);
        out.u32(0);
        out.u16(0x20C0); // default pattern colours
        out.endRecord();
    }
    out.beginRecord(0x0293); // STYLE: built-in Normal on XF 0
    out.u16(0x8000);
    out.u8(0);
    out.u8(0xFF);
    out.endRecord();
}

QByteArray Globals(const QStringList& names, const QList<QByteArray>& sheets, const SharedStrings& sst)
{
    BiffBuffer out;
    Bof(out, 0x0005);
    out.beginRecord(0x0042); // CODEPAGE: UTF-16
    out.u16(1200);
    out.endRecord();
    out.beginRecord(0x003D); // WINDOW1
    for (quint16 v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600})
        out.u16(v);
    out.endRecord();
    Formats(out);

    QList<qsizetype> offsetAt;
    for (const QString& name : names) {
        out.beginRecord(0x0085); // BOUNDSHEET
        offsetAt.append(out.size());
        out.u32(0); // the sheet's BOF position, filled in below
        out.u8(0);  // visible
        out.u8(0);  // worksheet
        ShortUnicodeString(out, name);
        out.endRecord();
    }
    sst.write(out);
    Eof(out);

    // The sheets follow the globals in the stream, in order.
    qsizetype position = out.size();
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        out.patchU32(offsetAt.at(i), static_cast<quint32>(position));
        position += sheets.at(i).size();
    }
    return out.take();
}

class SheetWriter
{
public:
    SheetWriter(int columns, SharedStrings& sst, Progress* progress)
        : m_columns(columns), m_sst(sst), m_widths(columns, 8), m_progress(progress)
    {
    }

    bool stopped() const { return m_stopped; }

    QByteArray write(const XlsTable& t, qsizetype first, qsizetype end, bool selected)
    {
        const qsizetype rowCount = end - first + 1;
        qsizetype cells = t.header.size();
        for (qsizetype r = first; r < end; ++r)
            cells += t.rows.at(r).size();
        BiffBuffer out;
        out.reserve(cells * 18 + m_columns * 16 + 512);
        Bof(out, 0x0010);
        columnWidths(out, t, first, std::min(end, first + 200));
        out.beginRecord(0x0200); // DIMENSIONS: every cell lies inside; none when there are no columns
        out.u32(0);
        out.u32(m_columns == 0 ? 0 : static_cast<quint32>(rowCount));
        out.u16(0);
        out.u16(static_cast<quint16>(m_columns));
        out.u16(0);
        out.endRecord();

        for (qsizetype c = 0; c < t.header.size(); ++c)
            text(out, 0, c, t.header.at(c));
        for (qsizetype r = first; r < end; ++r) {
            if (r % 1024 == 0 && !GoOn(m_progress, r, t.rows.size())) {
                m_stopped = true;
                return {};
            }
            const QVariantList& row = t.rows.at(r);
            const auto sheetRow = static_cast<quint16>(r - first + 1);
            for (qsizetype c = 0; c < row.size(); ++c)
                cell(out, sheetRow, c, row.at(c));
        }

        out.beginRecord(0x023E); // WINDOW2: grid lines, headers, zeros; the first sheet is active
        out.u16(selected ? 0x06B6 : 0x00B6);
        out.u16(0);
        out.u16(0);
        out.u16(0x40);
        out.u16(0);
        out.u16(0);
        out.u16(0);
        out.u32(0);
        out.endRecord();
        Eof(out);
        return out.take();
    }

private:
    void text(BiffBuffer& out, quint16 row, qsizetype col, const QString& s)
    {
        if (s.isEmpty()) return;
        const quint32 index = m_sst.indexOf(s.size() > kMaxCellText ? TruncatedText(s, kMaxCellText) : s);
        out.labelSstCell(row, static_cast<quint16>(col), kCellXf, index);
    }

    void cell(BiffBuffer& out, quint16 row, qsizetype col, const QVariant& v)
    {
        if (v.isNull()) return;
        if (v.typeId() == QMetaType::QString) return text(out, row, col, *static_cast<const QString*>(v.constData()));
        if (!XlsNumberType(v.typeId())) return text(out, row, col, CellText(v));
        const double number = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toDouble();
        // A NUMBER cannot hold NaN or infinity: show what the grid shows.
        if (!std::isfinite(number)) return text(out, row, col, ShortestText(number));
        out.numberCell(row, static_cast<quint16>(col), kCellXf, number);
    }

    // Columns wide enough for the header and the first rows, so that Chinese
    // captions and long numbers are not cut off when the file is opened.
    void columnWidths(BiffBuffer& out, const XlsTable& t, qsizetype first, qsizetype sampleEnd)
    {
        for (qsizetype c = 0; c < t.header.size(); ++c)
            m_widths[c] = std::max(m_widths[c], DisplayWidth(t.header.at(c)));
        for (qsizetype r = first; r < sampleEnd; ++r) {
            const QVariantList& row = t.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QVariant& v = row.at(c);
                if (v.isNull()) continue;
                const QString s = v.typeId() == QMetaType::Double ? ShortestText(v.toDouble()) : v.toString();
                m_widths[c] = std::max(m_widths[c], DisplayWidth(s));
            }
        }
        for (int c = 0; c < m_columns; ++c) {
            out.beginRecord(0x007D); // COLINFO
            out.u16(static_cast<quint16>(c));
            out.u16(static_cast<quint16>(c));
            out.u16(static_cast<quint16>(std::min(m_widths[c] + 2, 60) * 256));
            out.u16(kCellXf);
            out.u16(0);
            out.u16(0);
            out.endRecord();
        }
    }

    int m_columns;
    SharedStrings& m_sst;
    QList<int> m_widths;
    Progress* m_progress;
    bool m_stopped = false;
};

} // namespace

bool WriteXls(const QString& path, const XlsTable& table, QString* error, Progress* progress)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("无法保存文件：%1（%2）").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };

    qsizetype columns = table.header.size();
    for (const QVariantList& row : table.rows)
        columns = std::max(columns, row.size());
    if (columns > kMaxColumns)
        return fail(
            QStringLiteral("表格有 %1 列，Excel 97-2003 工作簿最多 %2 列").arg(columns).arg(kMaxColumns));

    const QString base = SheetBaseName(table.sheetName);
    SharedStrings sst;
    SheetWriter writer(static_cast<int>(columns), sst, progress);
    QStringList names;
    QList<QByteArray> parts(1); // the globals come first, once the strings are known
    qsizetype first = 0;
    do {
        const qsizetype end = std::min(first + kDataRowsPerSheet, table.rows.size());
        names.append(NumberedSheetName(base, static_cast<int>(names.size() + 1)));
        parts.append(writer.write(table, first, end, names.size() == 1));
        if (writer.stopped()) {
            if (error) error->clear();
            return false;
        }
        first = end;
    } while (first < table.rows.size());
    parts[0] = Globals(names, parts.mid(1), sst);

    if (!QFileInfo(path).absoluteDir().exists()) return fail(QStringLiteral("文件夹不存在"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QString reason;
    if (!WriteCompoundFile(&file, parts, &reason)) {
        file.cancelWriting();
        return fail(reason);
    }
    // Stopped while the file was written: the folder keeps what it had.
    if (!GoOn(progress, table.rows.size(), table.rows.size())) {
        file.cancelWriting();
        if (error) error->clear();
        return false;
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}
