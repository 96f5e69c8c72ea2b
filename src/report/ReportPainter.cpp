#include "report/ReportPainter.h"
#include "report/PdfText.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kFrameInsetMm = 0.6;

QFont fontFor(const ReportObject& o, double pxPerMm, const QPaintDevice* device)
{
    QFont f(o.fontFamily.isEmpty() ? DefaultFontFamily() : o.fontFamily);
    // Sizes are in points on paper: scale them to the device's own point size.
    const double dpi = device ? device->logicalDpiY() : 96.0;
    f.setPointSizeF(o.fontSize * kMmPerInch * pxPerMm / dpi);
    f.setBold(o.bold);
    f.setItalic(o.italic);
    // Each character is drawn with the glyph the font maps it to (a receipt's
    // texts need no shaping): shaped Latin runs may take alternate digits that a
    // PDF's text layer cannot name, so a receipt number would be missing from a
    // search. Screen, paper and PDF alike, so the preview is what prints.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

int alignment(const ReportObject& o)
{
    int flags = 0;
    switch (o.hAlign) {
    case HAlign::Left: flags |= Qt::AlignLeft; break;
    case HAlign::Center: flags |= Qt::AlignHCenter; break;
    case HAlign::Right: flags |= Qt::AlignRight; break;
    }
    switch (o.vAlign) {
    case VAlign::Top: flags |= Qt::AlignTop; break;
    case VAlign::Center: flags |= Qt::AlignVCenter; break;
    case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    if (o.wordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

QRectF scaled(const QRectF& r, double k) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); }

void paintFrame(QPainter& p, const QRectF& r, int frame, double width)
{
    if (frame == FrameNone) return;
    // The square cap runs half a line width past each end, so two edges that meet fill their
    // corner.
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    if (frame == FrameAll) {
        p.drawRect(r);
        return;
    }
    if (frame & FrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (frame & FrameTop) p.drawLine(r.topLeft(), r.topRight());
    if (frame & FrameRight) p.drawLine(r.topRight(), r.bottomRight());
    if (frame & FrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void paintBarcode(QPainter& p, const PreparedItem& item, const QRectF& box, double pxPerMm)
{
    const BarcodeShape& b = *item.barcode;
    // An empty shape would make the scale factors below divide by zero.
    if (b.width <= 0 || b.height <= 0) return;
    double sx = box.width() / b.width;
    double sy = box.height() / b.height;
    double ox = box.x(), oy = box.y();
    // A square symbol takes the smaller scale both ways and is centred. A 20 x 20 shape in a box
    // 40 wide and 20 high has scales 2 and 1, so it is drawn at 1 and moved right by (40 - 20) / 2
    // = 10.
    if (b.isSquare) {
        const double s = std::min(sx, sy);
        ox += (box.width() - b.width * s) / 2;
        oy += (box.height() - b.height * s) / 2;
        sx = sy = s;
    }
    // Bars are filled without an outline, which would widen them into the gaps.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF& r : b.bars) p.drawRect(QRectF(ox + r.x() * sx, oy + r.y() * sy, r.width() * sx, r.height() * sy));
    if (b.texts.empty()) return;
    QFont f = fontFor(*item.style, pxPerMm, p.device());
    p.setPen(Qt::black);
    for (const BarcodeText& t : b.texts) {
        // The pixel size replaces the point size set by fontFor, which matters here for family and
        // style. Qt refuses a pixel size of zero or less, hence the floor of 1.
        f.setPixelSize(std::max(1, int(t.size * sy)));
        p.setFont(f);
        const double cx = ox + t.x * sx;
        const double base = oy + t.y * sy;
        // As wide as the box but centred on the text's own x, so AlignHCenter puts the text there.
        const QRectF r(cx - box.width() / 2, base - t.size * sy, box.width(), t.size * sy * 1.2);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, t.text);
    }
}

} // namespace

// item.style must point to a live object: it is read for every kind, so the template behind it has
// to outlive the painting.
void PaintItem(QPainter& p, const PreparedItem& item, double pxPerMm)
{
    const ReportObject& o = *item.style;
    const QRectF r = scaled(item.rect, pxPerMm);
    // At least one dot wide: 0.2 mm at 96 dpi would come to 0.76.
    const double lineWidth = std::max(o.lineWidth * pxPerMm, 1.0);
    switch (item.kind) {
    case ObjectKind::Text:
        if (!item.text.isEmpty()) {
            p.setFont(fontFor(o, pxPerMm, p.device()));
            p.setPen(Qt::black);
            // Text inside a frame keeps off its lines.
            const double inset = o.frame != FrameNone ? kFrameInsetMm * pxPerMm : 0;
            p.drawText(r.adjusted(inset, 0, -inset, 0), alignment(o), item.text);
        }
        paintFrame(p, r, o.frame, lineWidth);
        break;
    case ObjectKind::Line:
        p.setPen(QPen(Qt::black, lineWidth, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ObjectKind::Rect: paintFrame(p, r, FrameAll, lineWidth); break;
    case ObjectKind::Picture: {
        if (!item.image) break;
        const QImage& img = *item.image;
        QRectF target = r;
        // Fits the picture inside the box and centres it: 200 x 100 pixels in a box of 40 x 40
        // become 40 x 20, moved down by 10.
        if (o.keepAspect && img.width() > 0 && img.height() > 0) {
            QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
            target = QRectF(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(),
                            s.height());
        }
        p.drawImage(target, img);
        break;
    }
    case ObjectKind::Barcode:
        if (item.barcode) paintBarcode(p, item, r, pxPerMm);
        break;
    }
}

void PaintPage(QPainter& p, const PreparedPage& page, double pxPerMm)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem& item : page.items) PaintItem(p, item, pxPerMm);
    p.restore();
}

bool WritePdf(const PreparedReport& report, const QString& path, QString* error)
{
    if (report.pages.empty()) {
        if (error) *error = QStringLiteral("报表没有页面");
        return false;
    }
    QPdfWriter writer(path);
    constexpr int kDpi = 600;
    writer.setResolution(kDpi);
    writer.setCreator(QStringLiteral("Tallyfern"));
    const auto layoutOf = [](const PreparedPage& pg) {
        return QPageLayout(QPageSize(QSizeF(pg.width, pg.height), QPageSize::Millimeter, QString(),
                                     QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    writer.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutOf(report.pages[i]));
            writer.newPage();
        }
        PaintPage(painter, report.pages[i], kDpi / kMmPerInch);
    }
    if (!painter.end()) {
        if (error) *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    // The text layer names the characters printed (学生, not 学⽣).
    QStringList families{DefaultFontFamily()};
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& item : page.items)
            if (item.style && !item.style->fontFamily.isEmpty() && !families.contains(item.style->fontFamily))
                families << item.style->fontFamily;
    return MendPdfTextLayer(path, SharedGlyphNames(families), error);
}

QImage RenderPageImage(const PreparedPage& page, int dpi)
{
    const double pxPerMm = dpi / kMmPerInch;
    // A4 at 96 dpi: 210 * 3.7795 = 793.7 and 297 * 3.7795 = 1122.5 round to 794 x 1123 pixels.
    QImage img(qRound(page.width * pxPerMm), qRound(page.height * pxPerMm), QImage::Format_RGB32);
    // fontFor divides by the image's logical dpi, which comes from these values; without them text
    // would be scaled for another resolution.
    img.setDotsPerMeterX(qRound(pxPerMm * 1000));
    img.setDotsPerMeterY(qRound(pxPerMm * 1000));
    img.fill(Qt::white);
    QPainter painter(&img);
    PaintPage(painter, page, pxPerMm);
    painter.end();
    return img;
}

} // namespace report
