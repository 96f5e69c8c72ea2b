#include "report/TemplateXml.h"

#include "report/BoundedFile.h"

#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace report {

namespace {

// Bounds of a sane template, checked on load so that layout and painting never
// meet absurd numbers: nothing on a sheet of at most 2 m lies further away or is
// larger than the sheet.
constexpr double kMaxPaperMm = 2000;
constexpr double kMaxFontPt = 1000;
constexpr double kMaxLineWidthMm = 50;
constexpr std::size_t kMaxPages = 100;
constexpr std::size_t kMaxBandsPerPage = 1000;
constexpr std::size_t kMaxObjectsPerBand = 10000;
constexpr qint64 kMaxTemplateBytes = 16 * 1024 * 1024;

bool within(double v, double low, double high) { return v >= low && v <= high; }

// Attribute access with the checks every element shares: each attribute must be
// one the element knows, numbers must be numbers.
class Attrs
{
public:
    Attrs(const QXmlStreamReader& r, QString* error) : m_attrs(r.attributes()), m_line(r.lineNumber()), m_error(error)
    {
        m_element = r.name().toString();
    }

    // Call after reading every known attribute.
    bool checkUnknown(const QSet<QString>& known)
    {
        for (const QXmlStreamAttribute& a : m_attrs) {
            const QString n = a.name().toString();
            if (!known.contains(n)) return fail(QStringLiteral("未知属性“%1”（元素 %2）").arg(n, m_element));
        }
        return m_ok;
    }

    QString str(const QString& n, const QString& def = {}) const
    {
        return m_attrs.hasAttribute(n) ? m_attrs.value(n).toString() : def;
    }
    bool has(const QString& n) const { return m_attrs.hasAttribute(n); }

    // Only finite numbers: NaN and infinity would slip past every range check.
    double num(const QString& n, double def)
    {
        if (!m_attrs.hasAttribute(n)) return def;
        bool ok = false;
        const double v = m_attrs.value(n).toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            fail(QStringLiteral("%1的属性“%2”不是数字：%3").arg(subject(), n, m_attrs.value(n).toString()));
            return def;
        }
        return v;
    }

    // What the messages name: the template, or the page, band or object with its name.
    QString subject() const
    {
        const QString name = str(QStringLiteral("name"));
        if (m_element == QLatin1String("Report")) return QStringLiteral("模板");
        if (m_element == QLatin1String("Page")) return QStringLiteral("页面“%1”").arg(name);
        if (m_element == QLatin1String("Band")) return QStringLiteral("区域“%1”").arg(name);
        return QStringLiteral("对象“%1”").arg(name);
    }

    bool flag(const QString& n, bool def)
    {
        if (!m_attrs.hasAttribute(n)) return def;
        const auto v = m_attrs.value(n);
        if (v == QLatin1String("true")) return true;
        if (v == QLatin1String("false")) return false;
        fail(QStringLiteral("属性“%1”应为 true 或 false：%2").arg(n, v.toString()));
        return def;
    }

    bool fail(const QString& what)
    {
        if (m_ok) *m_error = QStringLiteral("第 %1 行：%2").arg(m_line).arg(what);
        m_ok = false;
        return false;
    }
    bool ok() const { return m_ok; }

private:
    QXmlStreamAttributes m_attrs;
    qint64 m_line;
    QString m_element;
    QString* m_error;
    bool m_ok = true;
};

int frameFromText(const QString& text, bool* ok)
{
    *ok = true;
    int frame = FrameNone;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p == QLatin1String("all")) frame |= FrameAll;
        else if (p == QLatin1String("left")) frame |= FrameLeft;
        else if (p == QLatin1String("top")) frame |= FrameTop;
        else if (p == QLatin1String("right")) frame |= FrameRight;
        else if (p == QLatin1String("bottom")) frame |= FrameBottom;
        else *ok = false;
    }
    return frame;
}

QString frameText(int frame)
{
    if (frame == FrameAll) return QStringLiteral("all");
    QStringList parts;
    if (frame & FrameLeft) parts << QStringLiteral("left");
    if (frame & FrameTop) parts << QStringLiteral("top");
    if (frame & FrameRight) parts << QStringLiteral("right");
    if (frame & FrameBottom) parts << QStringLiteral("bottom");
    return parts.join(QLatin1Char(','));
}

const char* const kHAlign[] = {"left", "center", "right"};
const char* const kVAlign[] = {"top", "center", "bottom"};

template <typename E>
bool enumFromText(const QString& text, const char* const (&names)[3], E* out)
{
    for (int i = 0; i < 3; ++i)
        if (text == QLatin1String(names[i])) {
            *out = static_cast<E>(i);
            return true;
        }
    return false;
}

bool readObject(QXmlStreamReader& r, ObjectKind kind, ReportObject* o, QString* error)
{
    Attrs a(r, error);
    o->kind = kind;
    o->name = a.str(QStringLiteral("name"));
    o->x = a.num(QStringLiteral("x"), 0);
    o->y = a.num(QStringLiteral("y"), 0);
    o->width = a.num(QStringLiteral("width"), 0);
    o->height = a.num(QStringLiteral("height"), 0);
    o->lineWidth = a.num(QStringLiteral("lineWidth"), o->lineWidth);
    QSet<QString> known{QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                        QStringLiteral("height"), QStringLiteral("lineWidth")};
    const auto textProps = [&] {
        o->format = a.str(QStringLiteral("format"));
        o->fontFamily = a.str(QStringLiteral("font"));
        o->fontSize = a.num(QStringLiteral("size"), o->fontSize);
        o->bold = a.flag(QStringLiteral("bold"), false);
        o->italic = a.flag(QStringLiteral("italic"), false);
        o->wordWrap = a.flag(QStringLiteral("wrap"), false);
        if (a.has(QStringLiteral("align")) && !enumFromText(a.str(QStringLiteral("align")), kHAlign, &o->hAlign))
            a.fail(QStringLiteral("对齐方式无效：%1").arg(a.str(QStringLiteral("align"))));
        if (a.has(QStringLiteral("valign")) && !enumFromText(a.str(QStringLiteral("valign")), kVAlign, &o->vAlign))
            a.fail(QStringLiteral("对齐方式无效：%1").arg(a.str(QStringLiteral("valign"))));
        if (!o->format.isEmpty() && !o->format.startsWith(QLatin1String("fixed:")) &&
            !o->format.startsWith(QLatin1String("date:")))
            a.fail(QStringLiteral("显示格式无效：%1").arg(o->format));
        known += {QStringLiteral("format"), QStringLiteral("font"), QStringLiteral("size"), QStringLiteral("bold"),
                  QStringLiteral("italic"), QStringLiteral("wrap"), QStringLiteral("align"), QStringLiteral("valign")};
    };
    const auto frameProp = [&] {
        bool ok = true;
        o->frame = frameFromText(a.str(QStringLiteral("frame")), &ok);
        if (!ok) a.fail(QStringLiteral("边框无效：%1").arg(a.str(QStringLiteral("frame"))));
        known += QStringLiteral("frame");
    };
    switch (kind) {
    case ObjectKind::Text: textProps(); frameProp(); break;
    case ObjectKind::Rect: o->frame = FrameAll; break;
    case ObjectKind::Line: break;
    case ObjectKind::Picture:
        o->field = a.str(QStringLiteral("field"));
        o->file = a.str(QStringLiteral("file"));
        o->keepAspect = a.flag(QStringLiteral("keepAspect"), true);
        known += {QStringLiteral("field"), QStringLiteral("file"), QStringLiteral("keepAspect")};
        break;
    case ObjectKind::Barcode:
        textProps();
        o->symbology = a.str(QStringLiteral("symbology"), o->symbology);
        o->showText = a.flag(QStringLiteral("showText"), false);
        known += {QStringLiteral("symbology"), QStringLiteral("showText")};
        break;
    }
    if (!a.checkUnknown(known)) return false;
    if (kind != ObjectKind::Line && (o->width < 0 || o->height < 0))
        return a.fail(QStringLiteral("对象“%1”的宽度或高度不能为负数").arg(o->name));
    if (!within(o->x, -kMaxPaperMm, kMaxPaperMm) || !within(o->y, -kMaxPaperMm, kMaxPaperMm))
        return a.fail(QStringLiteral("对象“%1”的位置超出范围（-%2 至 %2 毫米）").arg(o->name).arg(kMaxPaperMm));
    if (!within(o->width, -kMaxPaperMm, kMaxPaperMm) || !within(o->height, -kMaxPaperMm, kMaxPaperMm))
        return a.fail(QStringLiteral("对象“%1”的宽度或高度超出范围（最大 %2 毫米）").arg(o->name).arg(kMaxPaperMm));
    if (o->fontSize <= 0 || o->fontSize > kMaxFontPt)
        return a.fail(QStringLiteral("对象“%1”的字号无效").arg(o->name));
    if (!within(o->lineWidth, 0, kMaxLineWidthMm))
        return a.fail(QStringLiteral("对象“%1”的线宽无效（0 至 %2 毫米）").arg(o->name).arg(kMaxLineWidthMm));
    // The content: text for text and barcode objects, nothing for the others.
    QString content;
    while (r.readNext() != QXmlStreamReader::EndElement) {
        if (r.hasError()) return false;
        if (r.isCharacters()) content += r.text();
        else if (r.isStartElement()) {
            *error = QStringLiteral("第 %1 行：未知元素“%2”").arg(r.lineNumber()).arg(r.name().toString());
            return false;
        }
    }
    if (kind == ObjectKind::Text || kind == ObjectKind::Barcode) o->text = content;
    return true;
}

bool readBand(QXmlStreamReader& r, Band* band, QString* error)
{
    Attrs a(r, error);
    if (!bandTypeFromName(a.str(QStringLiteral("type")), &band->type))
        return a.fail(QStringLiteral("区域类型无效：%1").arg(a.str(QStringLiteral("type"))));
    band->name = a.str(QStringLiteral("name"));
    band->height = a.num(QStringLiteral("height"), 0);
    band->dataSet = a.str(QStringLiteral("dataset"));
    if (!a.checkUnknown({QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("height"),
                         QStringLiteral("dataset")}))
        return false;
    if (band->height < 0) return a.fail(QStringLiteral("区域“%1”的高度不能为负数").arg(band->name));
    if (band->height > kMaxPaperMm)
        return a.fail(QStringLiteral("区域“%1”的高度超出范围（最大 %2 毫米）").arg(band->name).arg(kMaxPaperMm));
    if (band->type == BandType::MasterData && band->dataSet.isEmpty())
        return a.fail(QStringLiteral("数据区域“%1”没有指定数据集").arg(band->name));
    while (r.readNextStartElement()) {
        ObjectKind kind;
        if (!objectKindFromName(r.name().toString(), &kind)) {
            *error = QStringLiteral("第 %1 行：未知元素“%2”").arg(r.lineNumber()).arg(r.name().toString());
            return false;
        }
        if (band->objects.size() >= kMaxObjectsPerBand) {
            *error = QStringLiteral("第 %1 行：区域“%2”的对象过多（最多 %3 个）")
                         .arg(r.lineNumber())
                         .arg(band->name)
                         .arg(kMaxObjectsPerBand);
            return false;
        }
        ReportObject o;
        if (!readObject(r, kind, &o, error)) return false;
        band->objects.push_back(std::move(o));
    }
    return !r.hasError();
}

bool readPage(QXmlStreamReader& r, Page* page, QString* error)
{
    Attrs a(r, error);
    page->name = a.str(QStringLiteral("name"));
    page->paperWidth = a.num(QStringLiteral("width"), page->paperWidth);
    page->paperHeight = a.num(QStringLiteral("height"), page->paperHeight);
    const QString orientation = a.str(QStringLiteral("orientation"), QStringLiteral("portrait"));
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        a.fail(QStringLiteral("纸张方向无效：%1").arg(orientation));
    page->landscape = orientation == QLatin1String("landscape");
    page->leftMargin = a.num(QStringLiteral("left"), 0);
    page->topMargin = a.num(QStringLiteral("top"), 0);
    page->rightMargin = a.num(QStringLiteral("right"), 0);
    page->bottomMargin = a.num(QStringLiteral("bottom"), 0);
    if (!a.checkUnknown({QStringLiteral("name"), QStringLiteral("width"), QStringLiteral("height"),
                         QStringLiteral("orientation"), QStringLiteral("left"), QStringLiteral("top"),
                         QStringLiteral("right"), QStringLiteral("bottom")}))
        return false;
    if (!(page->paperWidth > 0 && page->paperWidth <= kMaxPaperMm) ||
        !(page->paperHeight > 0 && page->paperHeight <= kMaxPaperMm))
        return a.fail(
            QStringLiteral("页面“%1”的纸张尺寸无效（应大于 0，最大 %2 毫米）").arg(page->name).arg(kMaxPaperMm));
    for (const double margin : {page->leftMargin, page->topMargin, page->rightMargin, page->bottomMargin})
        if (!within(margin, 0, kMaxPaperMm))
            return a.fail(QStringLiteral("页面“%1”的页边距无效（0 至 %2 毫米）").arg(page->name).arg(kMaxPaperMm));
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("Band")) {
            *error = QStringLiteral("第 %1 行：未知元素“%2”").arg(r.lineNumber()).arg(r.name().toString());
            return false;
        }
        if (page->bands.size() >= kMaxBandsPerPage) {
            *error = QStringLiteral("第 %1 行：页面“%2”的区域过多（最多 %3 个）")
                         .arg(r.lineNumber())
                         .arg(page->name)
                         .arg(kMaxBandsPerPage);
            return false;
        }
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
            Attrs a(r, &detail);
            // A whole number: a fraction or 1e308 is no version.
            const QString version = a.str(QStringLiteral("version"));
            bool wholeNumber = false;
            t.version = version.toInt(&wholeNumber);
            t.name = a.str(QStringLiteral("name"));
            t.showPrintDialog = a.flag(QStringLiteral("printDialog"), true);
            if (a.checkUnknown({QStringLiteral("version"), QStringLiteral("name"), QStringLiteral("printDialog")})) {
                if (version.isEmpty())
                    a.fail(QStringLiteral("缺少模板格式版本号"));
                else if (!wholeNumber || t.version < 1)
                    a.fail(QStringLiteral("模板格式版本号无效：%1").arg(version));
                else if (t.version > kTemplateVersion)
                    a.fail(QStringLiteral("模板格式版本 %1 高于本程序支持的版本 %2").arg(t.version).arg(kTemplateVersion));
            }
            ok = a.ok();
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
        detail = QStringLiteral("第 %1 行：XML 格式错误（%2）").arg(r.lineNumber()).arg(r.errorString());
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

QString num(double v) { return QString::number(v, 'g', 10); }

void writeObject(QXmlStreamWriter& w, const ReportObject& o)
{
    static const ReportObject defaults;
    w.writeStartElement(objectKindName(o.kind));
    if (!o.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("x"), num(o.x));
    w.writeAttribute(QStringLiteral("y"), num(o.y));
    w.writeAttribute(QStringLiteral("width"), num(o.width));
    w.writeAttribute(QStringLiteral("height"), num(o.height));
    if (o.kind != ObjectKind::Picture && o.lineWidth != defaults.lineWidth)
        w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) {
        if (!o.format.isEmpty()) w.writeAttribute(QStringLiteral("format"), o.format);
        if (!o.fontFamily.isEmpty()) w.writeAttribute(QStringLiteral("font"), o.fontFamily);
        if (o.fontSize != defaults.fontSize) w.writeAttribute(QStringLiteral("size"), num(o.fontSize));
        if (o.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        if (o.italic) w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
        if (o.wordWrap) w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
        if (o.hAlign != HAlign::Left)
            w.writeAttribute(QStringLiteral("align"), QString::fromLatin1(kHAlign[int(o.hAlign)]));
        if (o.vAlign != VAlign::Top)
            w.writeAttribute(QStringLiteral("valign"), QString::fromLatin1(kVAlign[int(o.vAlign)]));
    }
    if (o.kind == ObjectKind::Text && o.frame != FrameNone) w.writeAttribute(QStringLiteral("frame"), frameText(o.frame));
    if (o.kind == ObjectKind::Picture) {
        if (!o.field.isEmpty()) w.writeAttribute(QStringLiteral("field"), o.field);
        if (!o.file.isEmpty()) w.writeAttribute(QStringLiteral("file"), o.file);
        if (!o.keepAspect) w.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("false"));
    }
    if (o.kind == ObjectKind::Barcode) {
        w.writeAttribute(QStringLiteral("symbology"), o.symbology);
        if (o.showText) w.writeAttribute(QStringLiteral("showText"), QStringLiteral("true"));
    }
    if ((o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) && !o.text.isEmpty()) w.writeCharacters(o.text);
    w.writeEndElement();
}

} // namespace

QByteArray WriteTemplate(const ReportTemplate& t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Report"));
    w.writeAttribute(QStringLiteral("version"), QString::number(kTemplateVersion));
    if (!t.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), t.name);
    w.writeAttribute(QStringLiteral("printDialog"), t.showPrintDialog ? QStringLiteral("true") : QStringLiteral("false"));
    for (const Page& p : t.pages) {
        w.writeStartElement(QStringLiteral("Page"));
        w.writeAttribute(QStringLiteral("name"), p.name);
        w.writeAttribute(QStringLiteral("width"), num(p.paperWidth));
        w.writeAttribute(QStringLiteral("height"), num(p.paperHeight));
        w.writeAttribute(QStringLiteral("orientation"), p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        w.writeAttribute(QStringLiteral("left"), num(p.leftMargin));
        w.writeAttribute(QStringLiteral("top"), num(p.topMargin));
        w.writeAttribute(QStringLiteral("right"), num(p.rightMargin));
        w.writeAttribute(QStringLiteral("bottom"), num(p.bottomMargin));
        for (const Band& b : p.bands) {
            w.writeStartElement(QStringLiteral("Band"));
            w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
            if (!b.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), b.name);
            w.writeAttribute(QStringLiteral("height"), num(b.height));
            if (!b.dataSet.isEmpty()) w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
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
    if (!f.open(QIODevice::WriteOnly) || f.write(WriteTemplate(t)) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("无法保存模板文件 %1（%2）").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace report
