// The first sheet of an Excel 2007+ workbook (.xlsx): a ZIP package of XML parts.
// The package's relationships lead to the workbook part, the workbook names its
// sheets in their order, and its own relationships lead to the first sheet, the
// shared strings and the styles (which say which numbers are dates). Part names
// never count: writers name them as they like.

#include "core/xls/reader/NumberFormats.h"
#include "core/xls/reader/ReadFirstSheet.h"
#include "core/xls/reader/SheetAnswer.h"
#include "core/xls/reader/ZipPackage.h"

#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <functional>
#include <optional>
#include <vector>

namespace xlsstream {

namespace {

// Every part is read through this: a document type declaration (and with it any
// entity declaration) ends the reading at once, before anything it declares is used.
class XmlPart
{
public:
    explicit XmlPart(QIODevice* device) : m_xml(device) {}

    // The next token; false at the end of the document, on an error, at a DTD.
    bool next()
    {
        if (m_dtd || m_xml.atEnd()) return false;
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::DTD) {
            m_dtd = true;
            return false;
        }
        return t != QXmlStreamReader::Invalid && t != QXmlStreamReader::EndDocument;
    }
    bool isStart(QLatin1StringView name) const { return m_xml.isStartElement() && m_xml.name() == name; }
    bool isEnd(QLatin1StringView name) const { return m_xml.isEndElement() && m_xml.name() == name; }
    QStringView attribute(QLatin1StringView name) const { return m_xml.attributes().value(name); }
    QXmlStreamReader& xml() { return m_xml; }
    bool sawDtd() const { return m_dtd; }

    // The text of a string item (<si>, <is>): its <t> elements and those of its runs
    // joined, without the phonetic guides (<rPh>). Reads to the item's end.
    QString itemText()
    {
        QString text;
        int depth = 0;
        while (next()) {
            if (m_xml.isEndElement() && depth-- == 0) break;
            if (isStart(QLatin1StringView("rPh"))) {
                m_xml.skipCurrentElement();
            } else if (isStart(QLatin1StringView("t"))) {
                text += m_xml.readElementText();
            } else if (m_xml.isStartElement()) {
                ++depth;
            }
        }
        return text;
    }

private:
    QXmlStreamReader m_xml;
    bool m_dtd = false;
};

// "C12" to 0-based row 11, column 2; false for anything else or past the sheet.
bool ParseRef(QStringView ref, std::uint32_t* row, std::uint32_t* column)
{
    qsizetype i = 0;
    std::uint32_t c = 0, r = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        const char16_t u = ref.at(i).toUpper().unicode();
        if (u < u'A' || u > u'Z') return false;
        c = c * 26 + (u - u'A' + 1);
        if (c > kMaxColumns) return false;
    }
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref.at(i).unicode();
        if (u < u'0' || u > u'9') return false;
        r = r * 10 + (u - u'0');
        if (r > kMaxRows) return false;
    }
    if (r == 0) return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

// A relationship's target as a part name: relative to the folder of the part
// whose relationships these are, or from the package's root when it starts with "/".
QString Resolve(const QString& folder, QStringView target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const QString path = decoded.startsWith(u'/') ? decoded.mid(1) : folder + decoded;
    QStringList parts;
    for (const QString& p : path.split(u'/')) {
        if (p == QLatin1String("..")) {
            if (parts.isEmpty()) return {};
            parts.removeLast();
        } else if (!p.isEmpty() && p != QLatin1String(".")) {
            parts.append(p);
        }
    }
    return parts.join(u'/');
}

QString FolderOf(const QString& part)
{
    return part.left(part.lastIndexOf(u'/') + 1);
}

// The relationships file of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString RelsOf(const QString& part)
{
    return FolderOf(part) + QStringLiteral("_rels/") + part.mid(part.lastIndexOf(u'/') + 1) +
           QStringLiteral(".rels");
}

struct Relationship
{
    QString type; // the last segment of its type URI: "officeDocument", "worksheet" ...
    QString target;
};

class XlsxReader
{
public:
    explicit XlsxReader(const char* path) : m_zip(path) {}

    void run(Writer& w)
    {
        if (!m_zip.isOpen()) return refuse(w, kDamagedZip);
        // The package's relationships name the workbook; the usual name serves when
        // they are missing.
        QString workbook = QStringLiteral("xl/workbook.xml");
        QHash<QString, Relationship> rels;
        bool found = false;
        if (!readRels(QString(), &rels, &found)) return refuse(w, m_refusal);
        for (const Relationship& r : std::as_const(rels))
            if (r.type == QLatin1String("officeDocument")) workbook = r.target;

        QString sheetRel;
        bool date1904 = false;
        if (!read(workbook, &found, [&](XmlPart& x) {
                while (x.next() && sheetRel.isEmpty()) {
                    if (x.isStart(QLatin1StringView("workbookPr"))) {
                        const QStringView v = x.attribute(QLatin1StringView("date1904"));
                        date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                    } else if (x.isStart(QLatin1StringView("sheet"))) {
                        // The relationship id is the "id" attribute in the relationships namespace.
                        for (const QXmlStreamAttribute& a : x.xml().attributes())
                            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                                sheetRel = a.value().toString();
                        if (sheetRel.isEmpty()) sheetRel = QStringLiteral("?");
                    }
                }
            }))
            return refuse(w, m_refusal);
        if (!found) return refuse(w, kNotSpreadsheet);
        if (sheetRel.isEmpty()) {
            w.tag(kNoSheet);
            return;
        }

        if (!readRels(workbook, &rels, &found)) return refuse(w, m_refusal);
        const auto sheet = rels.constFind(sheetRel);
        if (sheet == rels.cend()) return refuse(w, kDamagedXml);
        for (const Relationship& r : std::as_const(rels)) {
            if (r.type == QLatin1String("sharedStrings") && !readSharedStrings(r.target))
                return refuse(w, m_refusal);
            if (r.type == QLatin1String("styles") && !readStyles(r.target)) return refuse(w, m_refusal);
        }

        SheetAnswer answer;
        if (!readSheet(sheet->target, date1904, answer, &found)) return refuse(w, m_refusal);
        if (!found) return refuse(w, kDamagedXml);
        answer.write(w);
    }

private:
    static void refuse(Writer& w, Refusal why)
    {
        w.tag(kReaderRefused);
        w.tag(why);
    }

    // Reads the part through `body`; false with m_refusal set when it is damaged,
    // too large or declares a DTD. A missing part is no failure: *found says.
    bool read(const QString& name, bool* found, const std::function<void(XmlPart&)>& body)
    {
        *found = false;
        switch (m_zip.open(name, &m_refusal)) {
        case ZipPackage::Found::No:
            return true;
        case ZipPackage::Found::Refused:
            return false;
        case ZipPackage::Found::Yes:
            break;
        }
        *found = true;
        ZipPart part(m_zip);
        XmlPart xml(&part);
        body(xml);
        if (m_refusal) return false;
        if (xml.sawDtd()) {
            m_refusal = kEntityDeclarations;
            return false;
        }
        if (xml.xml().hasError()) {
            m_refusal = part.failure() ? part.failure() : kDamagedXml;
            return false;
        }
        if (!part.finish()) {
            m_refusal = part.failure();
            return false;
        }
        return true;
    }

    bool readRels(const QString& part, QHash<QString, Relationship>* rels, bool* found)
    {
        rels->clear();
        const QString folder = FolderOf(part);
        return read(part.isEmpty() ? QStringLiteral("_rels/.rels") : RelsOf(part), found, [&](XmlPart& x) {
            while (x.next()) {
                if (!x.isStart(QLatin1StringView("Relationship")) ||
                    x.attribute(QLatin1StringView("TargetMode")) == QLatin1String("External"))
                    continue;
                const QStringView type = x.attribute(QLatin1StringView("Type"));
                rels->insert(x.attribute(QLatin1StringView("Id")).toString(),
                             {type.mid(type.lastIndexOf(u'/') + 1).toString(),
                              Resolve(folder, x.attribute(QLatin1StringView("Target")))});
            }
        });
    }

    bool readSharedStrings(const QString& part)
    {
        bool found = false;
        return read(part, &found, [&](XmlPart& x) {
            while (x.next())
                if (x.isStart(QLatin1StringView("si"))) m_strings.push_back(x.itemText().toStdString());
        });
    }

    bool readStyles(const QString& part)
    {
        bool found = false;
        QHash<int, DateKind> formats;
        std::vector<int> xfFormats;
        const bool ok = read(part, &found, [&](XmlPart& x) {
            bool inCellXfs = false;
            while (x.next()) {
                if (x.isStart(QLatin1StringView("numFmt")))
                    formats.insert(x.attribute(QLatin1StringView("numFmtId")).toInt(),
                                   FormatCodeKind(x.attribute(QLatin1StringView("formatCode"))));
                else if (x.isStart(QLatin1StringView("cellXfs")))
                    inCellXfs = true;
                else if (x.isEnd(QLatin1StringView("cellXfs")))
                    inCellXfs = false;
                else if (inCellXfs && x.isStart(QLatin1StringView("xf")))
                    xfFormats.push_back(x.attribute(QLatin1StringView("numFmtId")).toInt());
            }
        });
        // A format the file writes out replaces the built-in one of its number.
        for (int id : xfFormats)
            m_xfKinds.push_back(formats.contains(id) ? formats.value(id) : BuiltInFormatKind(id));
        return ok;
    }

    bool readSheet(const QString& part, bool date1904, SheetAnswer& answer, bool* found)
    {
        return read(part, found, [&](XmlPart& x) {
            std::int64_t row = -1;
            std::int64_t column = -1;
            while (x.next()) {
                if (x.isStart(QLatin1StringView("row"))) {
                    // Rows and cells may leave out their references: they follow the previous.
                    const QStringView r = x.attribute(QLatin1StringView("r"));
                    bool ok = true;
                    row = r.isEmpty() ? row + 1 : r.toLongLong(&ok) - 1;
                    column = -1;
                    if (!ok || row < 0 || row >= kMaxRows) return damaged();
                } else if (x.isStart(QLatin1StringView("c"))) {
                    std::uint32_t r = 0, c = 0;
                    const QStringView ref = x.attribute(QLatin1StringView("r"));
                    if (ref.isEmpty()) {
                        r = static_cast<std::uint32_t>(std::max<std::int64_t>(row, 0));
                        c = static_cast<std::uint32_t>(column + 1);
                        if (c >= kMaxColumns) return damaged();
                    } else if (!ParseRef(ref, &r, &c)) {
                        return damaged();
                    }
                    row = r;
                    column = c;
                    if (!cell(x, r, c, date1904, answer)) return;
                }
            }
        });
    }

    void damaged() { m_refusal = kDamagedXml; }

    // One <c> element, read to its end. False when reading stops (a limit, damage).
    bool cell(XmlPart& x, std::uint32_t row, std::uint32_t column, bool date1904, SheetAnswer& answer)
    {
        const QString type = x.attribute(QLatin1StringView("t")).toString();
        const int style = x.attribute(QLatin1StringView("s")).toInt();
        QString value;
        std::optional<QString> inline_;
        while (x.next() && !x.isEnd(QLatin1StringView("c"))) {
            if (x.isStart(QLatin1StringView("v")))
                value = x.xml().readElementText();
            else if (x.isStart(QLatin1StringView("is")))
                inline_ = x.itemText();
            else if (x.xml().isStartElement())
                x.xml().skipCurrentElement(); // the formula itself (<f>), extensions
        }
        if (x.xml().hasError() || x.sawDtd()) return false;

        const auto text = [&](const std::string& utf8) {
            if (answer.addText(row, column, utf8)) return true;
            m_refusal = answer.refusal();
            return false;
        };
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qulonglong index = value.toULongLong(&ok);
            if (!ok || index >= m_strings.size()) {
                damaged();
                return false;
            }
            return text(m_strings[index]);
        }
        if (type == QLatin1String("inlineStr")) return text(inline_.value_or(QString()).toStdString());
        if (type == QLatin1String("b"))
            return value.isEmpty() || text(value == QLatin1String("0") ? "FALSE" : "TRUE");
        // Formula texts (str), errors as Excel shows them (e), ISO dates (d).
        if (type == QLatin1String("str") || type == QLatin1String("e")) return text(value.toStdString());
        if (type == QLatin1String("d")) return text(value.left(19).replace(u'T', u' ').toStdString());
        if (value.isEmpty()) return true;

        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) return text(value.toStdString()); // shown as written
        const DateKind kind =
            style >= 0 && std::size_t(style) < m_xfKinds.size() ? m_xfKinds[style] : DateKind::None;
        const std::string date = SerialText(number, kind, date1904);
        if (!date.empty()) return text(date);
        if (answer.addDouble(row, column, number)) return true;
        m_refusal = answer.refusal();
        return false;
    }

    ZipPackage m_zip;
    Refusal m_refusal{};
    std::vector<std::string> m_strings;
    std::vector<DateKind> m_xfKinds;
};

} // namespace

void WriteXlsxSheet(const char* path, Writer& w)
{
    XlsxReader(path).run(w);
}

} // namespace xlsstream
