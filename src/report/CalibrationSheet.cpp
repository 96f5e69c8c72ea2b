#include "report/CalibrationSheet.h"

#include "report/TemplateXml.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// The styles the sheet's items point to, in the order of styleObjects().
enum Style
{
    Tick,
    Cross,
    TopNumber,
    SideNumber,
    Note,
    SmallNote,
    Label,
    StyleCount
};

std::vector<ReportObject> styleObjects()
{
    std::vector<ReportObject> o(StyleCount);
    // Named, so that a look at the prepared page tells the crosses from the ticks.
    const char* const names[StyleCount] = {"tick", "cross",     "topNumber", "sideNumber",
                                           "note", "smallNote", "label"};
    for (int i = 0; i < StyleCount; ++i)
        o[i].name = QString::fromLatin1(names[i]);
    o[Tick].kind = ObjectKind::Line;
    o[Tick].lineWidth = 0.15;
    o[Cross].kind = ObjectKind::Line;
    o[Cross].lineWidth = 0.2;
    o[TopNumber].fontSize = 6;
    o[TopNumber].hAlign = HAlign::Center;
    o[SideNumber].fontSize = 6;
    o[SideNumber].vAlign = VAlign::Center;
    o[Note].fontSize = 8;
    o[Note].wordWrap = true;
    o[SmallNote].fontSize = 6;
    o[SmallNote].wordWrap = true;
    o[Label].fontSize = 9;
    o[Label].bold = true;
    return o;
}

// Ruler numbers sit below the top ruler's long ticks; the left ruler starts
// below them, so the two never cross in the corner.
constexpr double kNumberTopMm = kRulerTick10Mm + 0.2, kNumberHeightMm = 2.8;
constexpr int kLeftRulerStartMm = 10;

// Cross A 30 mm in from both edges; nearer the middle on a very small paper.
int crossAAt(double extent)
{
    return extent >= 60 ? 30 : int(extent / 2);
}

// Cross B on the last round 10 mm at least 20 mm inside the far edges.
int crossBAt(double extent)
{
    return int(std::floor((extent - 20) / 10)) * 10;
}

QString mm(double v)
{
    return QString::number(v, 'g', 6);
}

QString noteText(const CalibrationSheet& s)
{
    QString t =
        QStringLiteral("校准页 · 模板“%1” · 纸张 %2 × %3 mm\n"
                       "本页按当前打印偏移量打印：上边距 %4 mm，左边距 %5 mm。\n"
                       "1. 用直尺量出十字 A 的中心到纸张左边缘、上边缘的距离（毫米，可带小数，如 31.5）。\n"
                       "2. 在【系统设置】→【打印偏移量】中点【输入测量结果】，填入这两个距离，"
                       "程序算出新的偏移量并保存。\n")
            .arg(s.templateName, mm(s.width), mm(s.height))
            .arg(s.topOffset)
            .arg(s.leftOffset);
    t += QStringLiteral("校准后十字 A 应落在距左边 %1 mm、距上边 %2 mm 处")
             .arg(s.crossA.x())
             .arg(s.crossA.y());
    if (s.crossB) {
        t += QStringLiteral(
                 "，十字 B 应落在距左边 %1 mm、距上边 %2 mm 处。"
                 "两个十字偏得不一样时，打印机在缩放页面：请在打印对话框中选择“实际大小”后重新打印。")
                 .arg(s.crossB->x())
                 .arg(s.crossB->y());
    } else {
        t += QStringLiteral("。");
    }
    return t;
}

// The same in a few words, for a paper too small for the whole instruction.
QString shortNoteText(const CalibrationSheet& s)
{
    return QStringLiteral("本页偏移量：上 %1 mm，左 %2 mm。量出十字 A 中心到纸张左边、上边的距离，"
                          "填入【系统设置】→【打印偏移量】→【输入测量结果】。校准后应为 %3 mm、%4 mm。")
        .arg(s.topOffset)
        .arg(s.leftOffset)
        .arg(s.crossA.x())
        .arg(s.crossA.y());
}

// Whether the text fits the box (mm) at the given size, roughly: an ideograph
// is as wide as the font is high, and every character is counted as one.
bool fits(const QString& text, const QRectF& box, double points)
{
    const double em = points * 25.4 / 72;
    const qsizetype perLine = std::max<qsizetype>(1, qsizetype(box.width() / em));
    qsizetype lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        lines += std::max<qsizetype>(1, (paragraph.size() + perLine - 1) / perLine);
    return double(lines) * em * 1.4 <= box.height();
}

} // namespace

CalibrationSheet MakeCalibrationSheet(double width, double height, int topOffset, int leftOffset)
{
    CalibrationSheet s;
    s.width = width;
    s.height = height;
    s.topOffset = topOffset;
    s.leftOffset = leftOffset;
    s.crossA = QPoint(crossAAt(width), crossAAt(height));
    const QPoint b(crossBAt(width), crossBAt(height));
    // Too close to A, B would tell nothing A does not.
    if (b.x() - s.crossA.x() >= 20 && b.y() - s.crossA.y() >= 20) s.crossB = b;
    return s;
}

bool CalibrationSheetForTemplate(const QString& templatePath, int topOffset, int leftOffset,
                                 CalibrationSheet* out, QString* message)
{
    const QString name = QFileInfo(templatePath).completeBaseName();
    ReportTemplate t;
    QString detail;
    if (!LoadTemplate(templatePath, &t, &detail)) {
        *message = QStringLiteral("模板“%1”无法读取：\r\r%2").arg(name, detail);
        return false;
    }
    const Page* page = t.findPage(QStringLiteral("Page1"));
    if (!page) {
        *message = QStringLiteral("模板“%1”中没有名为“Page1”的页面，无法打印").arg(name);
        return false;
    }
    *out = MakeCalibrationSheet(page->width(), page->height(), topOffset, leftOffset);
    out->templateName = name;
    out->landscape = page->landscape;
    out->showPrintDialog = t.showPrintDialog;
    return true;
}

PreparedReport PrepareCalibrationSheet(const CalibrationSheet& s)
{
    // The items point to their styles; the template holding them lives with the pages.
    auto holder = std::make_shared<ReportTemplate>();
    holder->name = QStringLiteral("校准页");
    holder->showPrintDialog = s.showPrintDialog;
    Band band;
    band.objects = styleObjects();
    Page page;
    page.name = QStringLiteral("Page1");
    page.landscape = s.landscape;
    page.paperWidth = s.landscape ? s.height : s.width;
    page.paperHeight = s.landscape ? s.width : s.height;
    page.bands.push_back(std::move(band));
    holder->pages.push_back(std::move(page));

    PreparedReport r;
    r.source = holder;
    r.showPrintDialog = s.showPrintDialog;
    const std::vector<ReportObject>& style = holder->pages.front().bands.front().objects;

    PreparedPage out;
    out.width = s.width;
    out.height = s.height;
    out.landscape = s.landscape;
    const auto line = [&](Style st, double x1, double y1, double x2, double y2) {
        PreparedItem i;
        i.kind = ObjectKind::Line;
        i.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        i.style = &style[st];
        out.items.push_back(std::move(i));
    };
    const auto text = [&](Style st, const QRectF& rect, const QString& t) {
        PreparedItem i;
        i.kind = ObjectKind::Text;
        i.rect = rect;
        i.text = t;
        i.style = &style[st];
        out.items.push_back(std::move(i));
    };
    const auto tickLength = [](int at) {
        return at % 10 == 0 ? kRulerTick10Mm : at % 5 == 0 ? kRulerTick5Mm : kRulerTickMm;
    };

    // The rulers measure from the paper's edges, as the operator's ruler does: no offsets.
    // A tick on the far edge would print half: the rulers stop inside it.
    for (int x = 1; x < s.width; ++x) {
        line(Tick, x, 0, x, tickLength(x));
        if (x % 10 == 0 && x + 2 <= s.width)
            text(TopNumber, QRectF(x - 5, kNumberTopMm, 10, kNumberHeightMm), QString::number(x));
    }
    for (int y = kLeftRulerStartMm; y < s.height; ++y) {
        line(Tick, 0, y, tickLength(y), y);
        if (y % 10 == 0 && y + 1 <= s.height)
            text(SideNumber, QRectF(kRulerTick10Mm + 0.5, y - kNumberHeightMm / 2, 10, kNumberHeightMm),
                 QString::number(y));
    }

    // The crosses land where a receipt's content would: shifted by the offsets.
    const auto cross = [&](QPoint at, const QString& name) {
        const double x = at.x() + s.leftOffset, y = at.y() + s.topOffset;
        line(Cross, x - kCrossArmMm, y, x + kCrossArmMm, y);
        line(Cross, x, y - kCrossArmMm, x, y + kCrossArmMm);
        text(Label, QRectF(x + 1, y - 5, 5, 4), name);
    };
    cross(s.crossA, QStringLiteral("A"));
    if (s.crossB) cross(*s.crossB, QStringLiteral("B"));

    // The instruction right of A, above B, clear of both crosses.
    const double noteLeft = s.crossA.x() + kCrossArmMm + 10;
    const double noteTop = std::max(s.crossA.y() - 10.0, double(kLeftRulerStartMm));
    const double noteBottom = s.crossB ? s.crossB->y() - kCrossArmMm - 4 : s.height - 5;
    const QRectF noteBox(noteLeft, noteTop, std::max(s.width - 5 - noteLeft, 10.0),
                         std::max(noteBottom - noteTop, 5.0));
    const QString note = noteText(s);
    if (fits(note, noteBox, style[Note].fontSize))
        text(Note, noteBox, note);
    else
        text(SmallNote, noteBox, shortNoteText(s));

    r.pages.push_back(std::move(out));
    return r;
}

} // namespace report
