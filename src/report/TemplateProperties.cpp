#include "report/TemplateProperties.h"

#include "report/ReportData.h"

#include <cmath>

namespace report {

namespace {

// Picks the pointer of an ElementRef that matches the struct a field belongs to. Only the four
// specialisations have a body, so a row for any other struct does not build. The getters and
// setters dereference the result without a test, so the matching pointer must be set.
template <class T>
T* owner(const ElementRef& e);
template <>
ReportTemplate* owner<ReportTemplate>(const ElementRef& e) { return e.report; }
template <>
Page* owner<Page>(const ElementRef& e) { return e.page; }
template <>
Band* owner<Band>(const ElementRef& e) { return e.band; }
template <>
ReportObject* owner<ReportObject>(const ElementRef& e) { return e.object; }

// Only finite numbers: NaN and infinity would slip past every range check.
bool parseNumber(const QString& text, double* out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Returning before the write matters: out is the template's own field, which must keep its old
    // value when the text is refused.
    if (!ok || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The member pointer is a template argument, so each field gets a plain function of its own that a
// table row can hold without a capture.
template <class T, double T::*M>
QString numGet(const ElementRef& e) { return NumberText(owner<T>(e)->*M); }
template <class T, double T::*M>
bool numSet(const ElementRef& e, const QString& t) { return parseNumber(t, &(owner<T>(e)->*M)); }

template <class T, QString T::*M>
QString strGet(const ElementRef& e) { return owner<T>(e)->*M; }
// Takes any text, the empty one included, so a row with this setter never leads to an error
// message.
template <class T, QString T::*M>
bool strSet(const ElementRef& e, const QString& t)
{
    owner<T>(e)->*M = t;
    return true;
}

template <class T, bool T::*M>
QString flagGet(const ElementRef& e) { return owner<T>(e)->*M ? QStringLiteral("true") : QStringLiteral("false"); }
template <class T, bool T::*M>
bool flagSet(const ElementRef& e, const QString& t)
{
    // Only the two exact lower-case words count; "True" or "1" is refused and the flag stays as it
    // was.
    if (t != QLatin1String("true") && t != QLatin1String("false")) return false;
    owner<T>(e)->*M = t == QLatin1String("true");
    return true;
}

// The position is the enumerator's value: the getters index these arrays with the enum and
// enumFromText casts the index back. Their order must follow HAlign and VAlign.
const char* const kHAlign[] = {"left", "center", "right"};
const char* const kVAlign[] = {"top", "center", "bottom"};

// E must number its enumerators 0 to 2 in the order of names: "center" is found at index 1 and
// becomes HAlign::Center. An unknown word leaves *out alone.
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

// Joins comma-separated edges into bits: "left, top" gives 1 | 2 = 3. Text without any part gives
// FrameNone and counts as valid. After an unknown word the loop goes on and the result holds just
// the known edges, so a caller must look at ok before using it.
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

// The reverse of frameFromText: 3 gives "left,top" and reads back as 3. All four edges named one
// by one add up to 15 and are written back as "all"; no edge gives an empty text.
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

// Looks at the prefix only; the decimals or the pattern after the colon are not examined here.
bool validFormat(const QString& f)
{
    return f.isEmpty() || f.startsWith(QLatin1String("fixed:")) || f.startsWith(QLatin1String("date:"));
}

constexpr unsigned kTextLike = ElemText | ElemBarcode;

std::vector<PropertyDef> buildTable()
{
    using P = PropertyType;
    std::vector<PropertyDef> t;
    // The report.
    t.push_back({"name", "名称", "报表", P::Text, ElemReport, false, false, {}, false, nullptr,
                 strGet<ReportTemplate, &ReportTemplate::name>, strSet<ReportTemplate, &ReportTemplate::name>});
    t.push_back({"printDialog", "打印前选择打印机", "报表", P::Flag, ElemReport, true, false, {}, false, nullptr,
                 flagGet<ReportTemplate, &ReportTemplate::showPrintDialog>,
                 flagSet<ReportTemplate, &ReportTemplate::showPrintDialog>});
    // The page.
    t.push_back({"name", "名称", "页面", P::Text, ElemPage, true, false, {}, false, nullptr, strGet<Page, &Page::name>,
                 strSet<Page, &Page::name>});
    t.push_back({"width", "纸张宽度", "纸张", P::Mm, ElemPage, true, false, {}, false, nullptr,
                 numGet<Page, &Page::paperWidth>, numSet<Page, &Page::paperWidth>});
    t.push_back({"height", "纸张高度", "纸张", P::Mm, ElemPage, true, false, {}, false, nullptr,
                 numGet<Page, &Page::paperHeight>, numSet<Page, &Page::paperHeight>});
    t.push_back({"orientation", "方向", "纸张", P::Choice, ElemPage, true, false,
                 {{"portrait", "纵向"}, {"landscape", "横向"}}, false, "纸张方向无效：%1",
                 [](const ElementRef& e) { return e.page->landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"); },
                 [](const ElementRef& e, const QString& v) {
                     if (v != QLatin1String("portrait") && v != QLatin1String("landscape")) return false;
                     e.page->landscape = v == QLatin1String("landscape");
                     return true;
                 }});
    t.push_back({"left", "左边距", "页边距", P::Mm, ElemPage, true, false, {}, false, nullptr,
                 numGet<Page, &Page::leftMargin>, numSet<Page, &Page::leftMargin>});
    t.push_back({"top", "上边距", "页边距", P::Mm, ElemPage, true, false, {}, false, nullptr,
                 numGet<Page, &Page::topMargin>, numSet<Page, &Page::topMargin>});
    t.push_back({"right", "右边距", "页边距", P::Mm, ElemPage, true, false, {}, false, nullptr,
                 numGet<Page, &Page::rightMargin>, numSet<Page, &Page::rightMargin>});
    t.push_back({"bottom", "下边距", "页边距", P::Mm, ElemPage, true, false, {}, false, nullptr,
                 numGet<Page, &Page::bottomMargin>, numSet<Page, &Page::bottomMargin>});
    // Bands.
    t.push_back({"type", "类型", "区域", P::Choice, ElemBand, true, true,
                 {{"ReportTitle", "报表标题"},
                  {"PageHeader", "页眉"},
                  {"MasterData", "数据"},
                  {"Footer", "数据结尾"},
                  {"PageFooter", "页脚"}},
                 false, "区域类型无效：%1", [](const ElementRef& e) { return bandTypeName(e.band->type); },
                 [](const ElementRef& e, const QString& v) { return bandTypeFromName(v, &e.band->type); }});
    t.push_back({"name", "名称", "区域", P::Text, ElemBand, false, false, {}, false, nullptr, strGet<Band, &Band::name>,
                 strSet<Band, &Band::name>});
    t.push_back({"height", "高度", "区域", P::Mm, ElemBand, true, false, {}, false, nullptr,
                 numGet<Band, &Band::height>, numSet<Band, &Band::height>});
    t.push_back({"dataset", "数据集", "区域", P::Choice, ElemBand, false, false, {{"", "（无）"}, {"d", "d"}, {"s", "s"}, {"t", "t"}},
                 true, nullptr, strGet<Band, &Band::dataSet>, strSet<Band, &Band::dataSet>});
    // Objects.
    t.push_back({"name", "名称", "对象", P::Text, ElemAnyObject, false, false, {}, false, nullptr,
                 strGet<ReportObject, &ReportObject::name>, strSet<ReportObject, &ReportObject::name>});
    t.push_back({"x", "左", "位置", P::Mm, ElemAnyObject, true, false, {}, false, nullptr,
                 numGet<ReportObject, &ReportObject::x>, numSet<ReportObject, &ReportObject::x>});
    t.push_back({"y", "上", "位置", P::Mm, ElemAnyObject, true, false, {}, false, nullptr,
                 numGet<ReportObject, &ReportObject::y>, numSet<ReportObject, &ReportObject::y>});
    t.push_back({"width", "宽度", "位置", P::Mm, ElemAnyObject, true, false, {}, false, nullptr,
                 numGet<ReportObject, &ReportObject::width>, numSet<ReportObject, &ReportObject::width>});
    t.push_back({"height", "高度", "位置", P::Mm, ElemAnyObject, true, false, {}, false, nullptr,
                 numGet<ReportObject, &ReportObject::height>, numSet<ReportObject, &ReportObject::height>});
    t.push_back({"lineWidth", "线宽", "边框", P::Mm, ElemText | ElemLine | ElemRect | ElemBarcode, false, false, {}, false,
                 nullptr, numGet<ReportObject, &ReportObject::lineWidth>, numSet<ReportObject, &ReportObject::lineWidth>});
    t.push_back({"format", "显示格式", "文本", P::Format, kTextLike, false, false, {}, false, "显示格式无效：%1",
                 strGet<ReportObject, &ReportObject::format>, [](const ElementRef& e, const QString& v) {
                     if (!validFormat(v)) return false;
                     e.object->format = v;
                     return true;
                 }});
    t.push_back({"font", "字体", "字体", P::Font, kTextLike, false, false, {}, false, nullptr,
                 strGet<ReportObject, &ReportObject::fontFamily>, strSet<ReportObject, &ReportObject::fontFamily>});
    t.push_back({"size", "字号", "字体", P::Points, kTextLike, false, false, {}, false, nullptr,
                 numGet<ReportObject, &ReportObject::fontSize>, numSet<ReportObject, &ReportObject::fontSize>});
    t.push_back({"bold", "粗体", "字体", P::Flag, kTextLike, false, false, {}, false, nullptr,
                 flagGet<ReportObject, &ReportObject::bold>, flagSet<ReportObject, &ReportObject::bold>});
    t.push_back({"italic", "斜体", "字体", P::Flag, kTextLike, false, false, {}, false, nullptr,
                 flagGet<ReportObject, &ReportObject::italic>, flagSet<ReportObject, &ReportObject::italic>});
    t.push_back({"wrap", "自动换行", "文本", P::Flag, kTextLike, false, false, {}, false, nullptr,
                 flagGet<ReportObject, &ReportObject::wordWrap>, flagSet<ReportObject, &ReportObject::wordWrap>});
    t.push_back({"align", "水平对齐", "文本", P::Choice, kTextLike, false, false,
                 {{"left", "左对齐"}, {"center", "居中"}, {"right", "右对齐"}}, false, "对齐方式无效：%1",
                 [](const ElementRef& e) { return QString::fromLatin1(kHAlign[int(e.object->hAlign)]); },
                 [](const ElementRef& e, const QString& v) { return enumFromText(v, kHAlign, &e.object->hAlign); }});
    t.push_back({"valign", "垂直对齐", "文本", P::Choice, kTextLike, false, false,
                 {{"top", "顶端"}, {"center", "居中"}, {"bottom", "底端"}}, false, "对齐方式无效：%1",
                 [](const ElementRef& e) { return QString::fromLatin1(kVAlign[int(e.object->vAlign)]); },
                 [](const ElementRef& e, const QString& v) { return enumFromText(v, kVAlign, &e.object->vAlign); }});
    t.push_back({"frame", "边框", "边框", P::Frame, ElemText, false, false, {}, false, "边框无效：%1",
                 [](const ElementRef& e) { return frameText(e.object->frame); },
                 [](const ElementRef& e, const QString& v) {
                     bool ok = true;
                     const int f = frameFromText(v, &ok);
                     if (ok) e.object->frame = f;
                     return ok;
                 }});
    t.push_back({"field", "数据字段", "图片", P::Expression, ElemPicture, false, false, {}, false, nullptr,
                 strGet<ReportObject, &ReportObject::field>, strSet<ReportObject, &ReportObject::field>});
    t.push_back({"file", "图片文件", "图片", P::Text, ElemPicture, false, false, {}, false, nullptr,
                 strGet<ReportObject, &ReportObject::file>, strSet<ReportObject, &ReportObject::file>});
    t.push_back({"keepAspect", "保持比例", "图片", P::Flag, ElemPicture, false, false, {}, false, nullptr,
                 flagGet<ReportObject, &ReportObject::keepAspect>, flagSet<ReportObject, &ReportObject::keepAspect>});
    t.push_back({"symbology", "条码类型", "条码", P::Choice, ElemBarcode, true, false,
                 {{"qr", "二维码"}, {"code128", "Code 128"}, {"ean13", "EAN-13"}, {"pdf417", "PDF417"},
                  {"datamatrix", "Data Matrix"}},
                 true, nullptr, strGet<ReportObject, &ReportObject::symbology>,
                 strSet<ReportObject, &ReportObject::symbology>});
    t.push_back({"showText", "显示文字", "条码", P::Flag, ElemBarcode, false, false, {}, false, nullptr,
                 flagGet<ReportObject, &ReportObject::showText>, flagSet<ReportObject, &ReportObject::showText>});
    // The page conditions offered, as a multi-page receipt needs them; any other
    // condition such as [d."PrintCount"] > 0 is typed in.
    t.push_back({"visibleIf", "显示条件", "显示", P::Choice, ElemAnyObject, false, false,
                 {{"", "（总是显示）"}, {"[Page] = [Pages]", "仅最后一页"}, {"[Page] < [Pages]", "最后一页以外的各页"}},
                 true, "显示条件无效：%1",
                 strGet<ReportObject, &ReportObject::visibleIf>, [](const ElementRef& e, const QString& v) {
                     Condition c;
                     if (!ParseCondition(v, &c, nullptr)) return false;
                     e.object->visibleIf = v.trimmed();
                     return true;
                 }});
    t.push_back({"", "内容", "文本", P::Expression, kTextLike, false, false, {}, false, nullptr,
                 strGet<ReportObject, &ReportObject::text>, strSet<ReportObject, &ReportObject::text>});
    return t;
}

} // namespace

ElementKind ElementKindOf(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return ElemText;
    case ObjectKind::Line: return ElemLine;
    case ObjectKind::Rect: return ElemRect;
    case ObjectKind::Picture: return ElemPicture;
    case ObjectKind::Barcode: return ElemBarcode;
    }
    // Every enumerator returns above; this serves only a value outside the enumeration.
    return ElemText;
}

// The innermost pointer decides, so a reference to an object may also carry its band and page. The
// order of the tests must stay as it is: with page first, such an object would count as a page.
// With none of the three set, the element is the report.
ElementKind ElementRef::kind() const
{
    if (object) return ElementKindOf(object->kind);
    if (band) return ElemBand;
    if (page) return ElemPage;
    return ElemReport;
}

// Built on the first call and constant from then on, so the row pointers that FindProperty and
// PropertiesOf hand out stay valid until the program ends.
const std::vector<PropertyDef>& Properties()
{
    static const std::vector<PropertyDef> table = buildTable();
    return table;
}

// The kind is needed as well as the key, since "name" alone fits several rows. Returns null when
// the kind has no such property, for instance "bold" on a line.
const PropertyDef* FindProperty(ElementKind kind, const QString& key)
{
    for (const PropertyDef& d : Properties())
        if ((d.elements & kind) && key == QLatin1String(d.key)) return &d;
    return nullptr;
}

std::vector<const PropertyDef*> PropertiesOf(ElementKind kind)
{
    std::vector<const PropertyDef*> out;
    for (const PropertyDef& d : Properties())
        if (d.elements & kind) out.push_back(&d);
    return out;
}

// A value without a caption is returned unchanged, so something is shown for it.
QString ChoiceCaption(const PropertyDef& def, const QString& value)
{
    for (const auto& [v, caption] : def.choices)
        if (value == QLatin1String(v)) return QString::fromUtf8(caption);
    return value;
}

// Ten significant digits hide binary rounding: 0.1 + 0.2 is written "0.3" and 210 as "210". Digits
// beyond the tenth are lost when the text is read back.
QString NumberText(double v) { return QString::number(v, 'g', 10); }

QString PropertyText(const PropertyDef& def, const ElementRef& e) { return def.get(e); }

// Tests the pointers in the same order as ElementRef::kind(), so a message names the element that
// the property belongs to.
QString ElementSubject(const ElementRef& e)
{
    if (e.object) return QStringLiteral("对象“%1”").arg(e.object->name);
    if (e.band) return QStringLiteral("区域“%1”").arg(e.band->name);
    if (e.page) return QStringLiteral("页面“%1”").arg(e.page->name);
    return QStringLiteral("模板");
}

// The setters in the table write nothing when they refuse, so after false the element is as it
// was. Ranges play no part: a paper width of -5 is a number and is stored, and CheckPage is what
// reports it.
bool SetPropertyText(const PropertyDef& def, const ElementRef& e, const QString& text, QString* error)
{
    if (def.set(e, text)) return true;
    if (error) {
        // The message follows the type first, then the row's own wording, then a general one.
        // Handing all strings to one arg call fills the places in a single pass, so a "%1" typed
        // by the user is not replaced in turn.
        if (def.type == PropertyType::Mm || def.type == PropertyType::Points)
            *error = QStringLiteral("%1的属性“%2”不是数字：%3").arg(ElementSubject(e), QString::fromLatin1(def.key), text);
        else if (def.type == PropertyType::Flag)
            *error = QStringLiteral("属性“%1”应为 true 或 false：%2").arg(QString::fromLatin1(def.key), text);
        else if (def.invalid)
            *error = QString::fromUtf8(def.invalid).arg(text);
        else
            *error = QStringLiteral("属性“%1”的值无效：%2").arg(QString::fromLatin1(def.key), text);
    }
    return false;
}

namespace {
// Both ends count as inside. A NaN fails both comparisons and so lies outside.
bool within(double v, double low, double high) { return v >= low && v <= high; }
} // namespace

// Returns an empty text when the page is in order, otherwise the first problem found. Paper sides
// must be above 0 while margins may be 0.
QString CheckPage(const Page& p)
{
    if (!(p.paperWidth > 0 && p.paperWidth <= kMaxPaperMm) || !(p.paperHeight > 0 && p.paperHeight <= kMaxPaperMm))
        return QStringLiteral("页面“%1”的纸张尺寸无效（应大于 0，最大 %2 毫米）").arg(p.name).arg(kMaxPaperMm);
    for (const double margin : {p.leftMargin, p.topMargin, p.rightMargin, p.bottomMargin})
        if (!within(margin, 0, kMaxPaperMm))
            return QStringLiteral("页面“%1”的页边距无效（0 至 %2 毫米）").arg(p.name).arg(kMaxPaperMm);
    return {};
}

// A height of 0 is allowed. Only a MasterData band needs a data set, as its rows repeat the band.
QString CheckBand(const Band& b)
{
    if (b.height < 0) return QStringLiteral("区域“%1”的高度不能为负数").arg(b.name);
    if (b.height > kMaxPaperMm) return QStringLiteral("区域“%1”的高度超出范围（最大 %2 毫米）").arg(b.name).arg(kMaxPaperMm);
    if (b.type == BandType::MasterData && b.dataSet.isEmpty())
        return QStringLiteral("数据区域“%1”没有指定数据集").arg(b.name);
    return {};
}

// A line may have a negative width or height because these lead to its second end: x = 50 with
// width = -20 runs left to 30. Other kinds use them as the size of a box. Font size and line width
// are checked for every kind, even one that draws neither text nor lines.
QString CheckObject(const ReportObject& o)
{
    if (o.kind != ObjectKind::Line && (o.width < 0 || o.height < 0))
        return QStringLiteral("对象“%1”的宽度或高度不能为负数").arg(o.name);
    // arg replaces every occurrence of a mark, so one call fills both limits in the message.
    if (!within(o.x, -kMaxPaperMm, kMaxPaperMm) || !within(o.y, -kMaxPaperMm, kMaxPaperMm))
        return QStringLiteral("对象“%1”的位置超出范围（-%2 至 %2 毫米）").arg(o.name).arg(kMaxPaperMm);
    // The lower limit matters for lines only; other kinds with a negative size were refused above.
    if (!within(o.width, -kMaxPaperMm, kMaxPaperMm) || !within(o.height, -kMaxPaperMm, kMaxPaperMm))
        return QStringLiteral("对象“%1”的宽度或高度超出范围（最大 %2 毫米）").arg(o.name).arg(kMaxPaperMm);
    if (o.fontSize <= 0 || o.fontSize > kMaxFontPt) return QStringLiteral("对象“%1”的字号无效").arg(o.name);
    if (!within(o.lineWidth, 0, kMaxLineWidthMm))
        return QStringLiteral("对象“%1”的线宽无效（0 至 %2 毫米）").arg(o.name).arg(kMaxLineWidthMm);
    return {};
}

} // namespace report
