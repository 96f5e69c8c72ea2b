#include "report/PdfText.h"

#include <QFile>
#include <QFont>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>

namespace report {

namespace {

struct Range
{
    char16_t first, last;
};

// Where the characters a receipt holds live, in the order they are preferred.
constexpr Range kWanted[] = {{0x0020, 0x007E}, {0x00A0, 0x00FF}, {0x4E00, 0x9FFF}, {0x3400, 0x4DBF},
                             {0x3000, 0x303F}, {0xFF00, 0xFFEF}, {0xF900, 0xFAFF}};
// What the writer may pick instead: control characters, Kangxi radicals and the radicals supplement.
constexpr Range kStandIns[] = {{0x0001, 0x001F}, {0x2E80, 0x2FDF}};

QString charsOf(const Range& r)
{
    QString s;
    s.reserve(r.last - r.first + 1);
    for (char32_t c = r.first; c <= r.last; ++c) s.append(QChar(char16_t(c)));
    return s;
}

bool isHex4(const QByteArray& token)
{
    if (token.size() != 4) return false;
    for (char c : token)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Replaces the <XXXX> names from position `from` of a line, in place.
bool mendNames(QByteArray& text, qsizetype from, qsizetype to, const QHash<char16_t, char16_t>& names)
{
    bool changed = false;
    for (qsizetype i = text.indexOf('<', from); i >= 0 && i < to; i = text.indexOf('<', i + 1)) {
        if (i + 5 >= text.size() || text.at(i + 5) != '>') continue;
        const QByteArray token = text.mid(i + 1, 4);
        if (!isHex4(token)) continue;
        const auto found = names.constFind(char16_t(token.toUShort(nullptr, 16)));
        if (found == names.constEnd()) continue;
        const QByteArray name = QByteArray::number(*found, 16).toUpper().rightJustified(4, '0');
        text.replace(i + 1, 4, name);
        changed = true;
    }
    return changed;
}

} // namespace

QHash<char16_t, char16_t> SharedGlyphNames(const QStringList& families)
{
    QHash<char16_t, char16_t> names;
    for (const QString& family : families) {
        const QRawFont font = QRawFont::fromFont(QFont(family));
        if (!font.isValid()) continue;
        QHash<quint32, char16_t> owner; // glyph -> the character it is for
        for (const Range& r : kWanted) {
            const QString chars = charsOf(r);
            const QList<quint32> glyphs = font.glyphIndexesForString(chars);
            for (qsizetype i = 0; i < glyphs.size() && i < chars.size(); ++i)
                if (glyphs.at(i) != 0 && !owner.contains(glyphs.at(i))) owner.insert(glyphs.at(i), chars.at(i).unicode());
        }
        for (const Range& r : kStandIns) {
            const QString chars = charsOf(r);
            const QList<quint32> glyphs = font.glyphIndexesForString(chars);
            for (qsizetype i = 0; i < glyphs.size() && i < chars.size(); ++i) {
                const auto found = owner.constFind(glyphs.at(i));
                if (glyphs.at(i) != 0 && found != owner.constEnd() && !names.contains(chars.at(i).unicode()))
                    names.insert(chars.at(i).unicode(), *found);
            }
        }
    }
    return names;
}

bool MendPdfTextLayer(const QString& path, const QHash<char16_t, char16_t>& names, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取文件 %1").arg(path);
        return false;
    }
    QByteArray pdf = in.readAll();
    in.close();
    if (names.isEmpty()) return true;
    bool changed = false;
    // The maps are written as plain text: "n beginbfrange" lines <from> <to> [<name> …]
    // or <from> <to> <name>, and "n beginbfchar" lines <code> <name>.
    for (qsizetype at = pdf.indexOf("begincmap"); at >= 0; at = pdf.indexOf("begincmap", at + 1)) {
        const qsizetype end = pdf.indexOf("endcmap", at);
        if (end < 0) break;
        bool ranges = false, chars = false;
        for (qsizetype line = at; line < end;) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end) next = end;
            const QByteArray text = pdf.mid(line, next - line).trimmed();
            if (text.endsWith("beginbfrange")) ranges = true;
            else if (text.endsWith("beginbfchar")) chars = true;
            else if (text == "endbfrange") ranges = false;
            else if (text == "endbfchar") chars = false;
            else if (ranges || chars) {
                // Skip the code (and the range's end): only the names are mended.
                qsizetype from = line;
                for (int skip = ranges ? 2 : 1; skip > 0 && from >= 0 && from < next; --skip)
                    from = pdf.indexOf('>', from) + 1;
                if (from > 0 && from < next) changed = mendNames(pdf, from, next, names) || changed;
            }
            line = next + 1;
        }
        at = end;
    }
    if (!changed) return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
        if (error) *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

} // namespace report
