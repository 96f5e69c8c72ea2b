#include "report/TemplateXml.h"
#include "core/base/AppContext.h"

#include "report/BoundedFile.h"
#include "report/TemplateProperties.h"

#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace report {

namespace {

// Bounds of a sane template, checked on load so that layout and painting never
// meet absurd numbers (the bounds of the values themselves are in TemplateProperties).
constexpr std::size_t kMaxPages = 100;
constexpr std::size_t kMaxBandsPerPage = 1000;
constexpr std::size_t kMaxObjectsPerBand = 10000;
constexpr qint64 kMaxTemplateBytes = 16 * 1024 * 1024;

// Returns false in every case, so a caller can report and leave in one statement. error must not
// be null here; ReadTemplate passes its own string down for that reason.
bool failAt(const QXmlStreamReader& r, const QString& what, QString* error)
{
    *error = QStringLiteral("第 %1 行：%2").arg(r.lineNumber()).arg(what);
    return false;
}

// The element's attributes through the property table: each must be a property
// of this kind of element with a value of its form, and required ones present.
// The name goes first, so that a message about another attribute names the element.
bool readAttributes(const QXmlStreamReader& r, const ElementRef& e, QString* error, const QSet<QString>& skip = {})
{
    const ElementKind kind = e.kind();
    const QXmlStreamAttributes attrs = r.attributes();
    QList<QXmlStreamAttribute> ordered;
    for (const QXmlStreamAttribute& a : attrs) {
        // Attributes written as left, top, name are handled as name, left, top; the others keep
        // their order.
        if (a.name() == QLatin1String("name")) ordered.prepend(a);
        else ordered.append(a);
    }
    for (const QXmlStreamAttribute& a : ordered) {
        const QString n = a.name().toString();
        if (skip.contains(n)) continue;
        // The empty key belongs to the element's content, so an empty name must not reach the
        // lookup.
        const PropertyDef* def = n.isEmpty() ? nullptr : FindProperty(kind, n);
        if (!def) return failAt(r, QStringLiteral("未知属性“%1”（元素 %2）").arg(n, r.name().toString()), error);
        QString why;
        // Attributes set before a failing one stay set, which is harmless because the callers fill
        // a local element and drop it on failure.
        if (!SetPropertyText(*def, e, a.value().toString(), &why)) return failAt(r, why, error);
    }
    for (const PropertyDef* def : PropertiesOf(kind)) {
        if (!def->required || attrs.hasAttribute(QLatin1String(def->key))) continue;
        QString why;
        // A missing required property is tried with an empty text, so the message comes from the
        // property's own check. A property that accepts empty text passes.
        if (!SetPropertyText(*def, e, QString(), &why)) return failAt(r, why, error);
    }
    return true;
}

bool readObject(QXmlStreamReader& r, ObjectKind kind, ReportObject* o, QString* error)
{
    o->kind = kind;
    // Has to precede the attributes: a Rect whose file gives no frame keeps all four edges, and a
    // given one replaces them.
    if (kind == ObjectKind::Rect) o->frame = FrameAll;
    // Earlier files could give a picture a line width, which it never drew.
    const QSet<QString> skip = kind == ObjectKind::Picture ? QSet<QString>{QStringLiteral("lineWidth")} : QSet<QString>{};
    if (!readAttributes(r, ElementRef{nullptr, nullptr, nullptr, o}, error, skip)) return false;
    if (const QString bad = CheckObject(*o); !bad.isEmpty()) return failAt(r, bad, error);
    // The content: text for text and barcode objects, nothing for the others.
    QString content;
    // Child elements are refused below, so the first end element met is the object's own.
    while (r.readNext() != QXmlStreamReader::EndElement) {
        // After a syntax error no end element ever comes, so without this test the loop would not
        // finish. *error stays empty, and ReadTemplate takes the message from the reader.
        if (r.hasError()) return false;
        // The parser may deliver one text in several pieces, hence the appending.
        if (r.isCharacters()) content += r.text();
        else if (r.isStartElement()) return failAt(r, QStringLiteral("未知元素“%1”").arg(r.name().toString()), error);
    }
    // For the other kinds any text, such as the white space of an indented file, is dropped
    // without a message.
    if (kind == ObjectKind::Text || kind == ObjectKind::Barcode) o->text = content;
    return true;
}

bool readBand(QXmlStreamReader& r, Band* band, QString* error)
{
    if (!readAttributes(r, ElementRef{nullptr, nullptr, band, nullptr}, error)) return false;
    if (const QString bad = CheckBand(*band); !bad.isEmpty()) return failAt(r, bad, error);
    while (r.readNextStartElement()) {
        ObjectKind kind;
        if (!objectKindFromName(r.name().toString(), &kind))
            return failAt(r, QStringLiteral("未知元素“%1”").arg(r.name().toString()), error);
        // Tested before the object is parsed: the 10000th is still accepted, the 10001st fails.
        // The message can use the band's name because the attributes were read first.
        if (band->objects.size() >= kMaxObjectsPerBand)
            return failAt(r, QStringLiteral("区域“%1”的对象过多（最多 %2 个）").arg(band->name).arg(kMaxObjectsPerBand),
                          error);
        ReportObject o;
        if (!readObject(r, kind, &o, error)) return false;
        band->objects.push_back(std::move(o));
    }
    // The loop ends both at the band's end tag and on a syntax error; only the reader's error
    // state tells them apart.
    return !r.hasError();
}

bool readPage(QXmlStreamReader& r, Page* page, QString* error)
{
    if (!readAttributes(r, ElementRef{nullptr, page, nullptr, nullptr}, error)) return false;
    if (const QString bad = CheckPage(*page); !bad.isEmpty()) return failAt(r, bad, error);
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("Band"))
            return failAt(r, QStringLiteral("未知元素“%1”").arg(r.name().toString()), error);
        if (page->bands.size() >= kMaxBandsPerPage)
            return failAt(r, QStringLiteral("页面“%1”的区域过多（最多 %2 个）").arg(page->name).arg(kMaxBandsPerPage),
                          error);
        Band band;
        if (!readBand(r, &band, error)) return false;
        page->bands.push_back(std::move(band));
    }
    return !r.hasError();
}

} // namespace

bool ReadTemplate(const QByteArray& xml, ReportTemplate* out, QString* error)
{
    QXmlStreamReader r(xml);
    ReportTemplate t;
    QString detail;
    bool ok = false;
    if (r.readNextStartElement()) {
        if (r.name() != QLatin1String("Report")) {
            detail = QStringLiteral("第 %1 行：根元素应为 Report，而不是“%2”").arg(r.lineNumber()).arg(r.name().toString());
        } else {
            // A whole number: a fraction or 1e308 is no version.
            const QString version = r.attributes().value(QLatin1String("version")).toString();
            bool wholeNumber = false;
            t.version = version.toInt(&wholeNumber);
            ok = readAttributes(r, ElementRef{&t, nullptr, nullptr, nullptr}, &detail, {QStringLiteral("version")});
            if (ok) {
                if (version.isEmpty())
                    ok = failAt(r, QStringLiteral("缺少模板格式版本号"), &detail);
                else if (!wholeNumber || t.version < 1)
                    ok = failAt(r, QStringLiteral("模板格式版本号无效：%1").arg(version), &detail);
                else if (t.version > kTemplateVersion)
                    ok = failAt(r,
                                QStringLiteral("模板格式版本 %1 高于本程序支持的版本 %2").arg(t.version).arg(kTemplateVersion),
                                &detail);
            }
            while (ok && r.readNextStartElement()) {
                if (r.name() != QLatin1String("Page")) {
                    detail = QStringLiteral("第 %1 行：未知元素“%2”").arg(r.lineNumber()).arg(r.name().toString());
                    ok = false;
                    break;
                }
                if (t.pages.size() >= kMaxPages) {
                    detail =
                        QStringLiteral("第 %1 行：模板的页面过多（最多 %2 个）").arg(r.lineNumber()).arg(kMaxPages);
                    ok = false;
                    break;
                }
                Page page;
                ok = readPage(r, &page, &detail);
                if (ok) t.pages.push_back(std::move(page));
            }
        }
    }
    if (r.hasError()) {
        // What is wrong in the program's words; the parser's own under 详细信息.
        const QString what = r.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                 ? QStringLiteral("模板文件不完整（在这里提前结束），可能被截断了")
                             : r.error() == QXmlStreamReader::NotWellFormedError
                                 ? QStringLiteral("模板文件的 XML 格式有错（标记不完整、不匹配或有不允许的字符），"
                                                  "可能被别的程序改坏了")
                                 : QStringLiteral("模板文件的 XML 格式有错");
        detail = QStringLiteral("第 %1 行第 %2 列：%3。请在【模板管理】中换一个模板，或把程序自带的模板复制到模板目录后再试。")
                     .arg(r.lineNumber())
                     .arg(r.columnNumber())
                     .arg(what) +
                 DetailsMark() + r.errorString();
        ok = false;
    } else if (ok && t.pages.empty()) {
        detail = QStringLiteral("模板中没有页面");
        ok = false;
    } else if (!ok && detail.isEmpty()) {
        detail = QStringLiteral("模板内容为空");
    }
    if (!ok) {
        if (error) *error = detail;
        return false;
    }
    *out = std::move(t);
    return true;
}

bool LoadTemplate(const QString& path, ReportTemplate* out, QString* error)
{
    QByteArray xml;
    QString reason;
    switch (ReadBoundedFile(path, kMaxTemplateBytes, &xml, &reason)) {
    // Messages from here carry a line number but not the path, unlike the ones below.
    case FileRead::Ok: return ReadTemplate(xml, out, error);
    case FileRead::Missing:
    case FileRead::Failed:
        if (error) *error = QStringLiteral("无法打开模板文件 %1（%2）").arg(path, reason);
        return false;
    case FileRead::NotRegular:
        if (error) *error = QStringLiteral("模板文件 %1 不是普通文件").arg(path);
        return false;
    case FileRead::TooLarge:
        if (error)
            *error = QStringLiteral("模板文件 %1 过大（超过 %2 MB）").arg(path).arg(kMaxTemplateBytes / (1024 * 1024));
        return false;
    }
    return false;
}

namespace {

// Every property the element's kind carries, in the table's order: those written
// always, and the others when they differ from a fresh element's. Reading only.
void writeAttributes(QXmlStreamWriter& w, const ElementRef& e, const ElementRef& fresh)
{
    for (const PropertyDef* def : PropertiesOf(e.kind())) {
        if (!*def->key) continue; // the content is written as text
        const QString v = def->get(e);
        // Values are compared as file text. A default left out here is filled in by whatever a
        // fresh element holds at load time, so changing such a default also changes the meaning of
        // files already saved.
        if (def->alwaysWritten || v != def->get(fresh)) w.writeAttribute(QString::fromLatin1(def->key), v);
    }
}

void writeObject(QXmlStreamWriter& w, const ReportObject& o)
{
    ReportObject fresh;
    // The fresh object needs the same kind, so that the getters compare like with like.
    fresh.kind = o.kind;
    // readBand must recognise this name through objectKindFromName, or the saved file will not
    // load again.
    w.writeStartElement(objectKindName(o.kind));
    writeAttributes(w, ElementRef{nullptr, nullptr, nullptr, const_cast<ReportObject*>(&o)},
                    ElementRef{nullptr, nullptr, nullptr, &fresh});
    if ((o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) && !o.text.isEmpty()) w.writeCharacters(o.text);
    w.writeEndElement();
}

} // namespace

QByteArray WriteTemplate(const ReportTemplate& t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The added line breaks and indentation fall between elements, where the readers skip text.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Report"));
    // Writes the current version, not t.version, so a template read from an older format is saved
    // as the current one.
    w.writeAttribute(QStringLiteral("version"), QString::number(kTemplateVersion));
    ReportTemplate freshReport;
    writeAttributes(w, ElementRef{const_cast<ReportTemplate*>(&t), nullptr, nullptr, nullptr},
                    ElementRef{&freshReport, nullptr, nullptr, nullptr});
    for (const Page& p : t.pages) {
        Page freshPage;
        w.writeStartElement(QStringLiteral("Page"));
        writeAttributes(w, ElementRef{nullptr, const_cast<Page*>(&p), nullptr, nullptr},
                        ElementRef{nullptr, &freshPage, nullptr, nullptr});
        for (const Band& b : p.bands) {
            Band freshBand;
            w.writeStartElement(QStringLiteral("Band"));
            writeAttributes(w, ElementRef{nullptr, nullptr, const_cast<Band*>(&b), nullptr},
                            ElementRef{nullptr, nullptr, &freshBand, nullptr});
            for (const ReportObject& o : b.objects) writeObject(w, o);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool SaveTemplate(const QString& path, const ReportTemplate& t, QString* error)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
    // fails, the later ones are not run and the previous template file stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(WriteTemplate(t)) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("无法保存模板文件 %1（%2）").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace report
