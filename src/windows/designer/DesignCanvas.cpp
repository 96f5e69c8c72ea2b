/*
 * Draws the designer page and turns mouse, keyboard, wheel and drop input into calls on the
 * document. Three coordinate systems meet here: viewport pixels, millimetres of the surface with
 * its (0,0) at the sheet's corner, and millimetres inside a band. relayout() places the bands on
 * the surface whenever the document reports a change, and painting and hit tests read that layout.
 * A mouse drag lives in the m_drag fields between press and release; painting shows it as a
 * preview, and the document is changed once, on release. The document then signals back, which
 * rebuilds the layout and repaints.
 */
#include "windows/designer/DesignCanvas.h"

#include "report/Barcode.h"
#include "report/ReportPainter.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

using namespace report;

// The header's extern declaration has to come first: a const at namespace scope would otherwise be
// local to this file and the widget that starts the drag could not link to it.
const char* const kFieldMimeType = "application/x-tallyfern-field";

namespace {

constexpr int kRulerPx = 22;       // the rulers along the top and left
constexpr int kPadPx = 16;         // space around the sheet
// The strips take room on the surface but not in the report, so a band's place on screen differs
// from its place on paper.
constexpr double kHeaderMm = 5;    // a band's label strip
constexpr double kBandGapMm = 1;   // between a band and the next label
constexpr int kHandlePx = 7;       // the squares that resize an object
constexpr int kEdgeGrabPx = 4;     // how near a band's lower edge counts as on it
constexpr double kMinZoom = 0.5, kMaxZoom = 4.0;

QString bandLabel(const Band& b)
{
    // The result of FindProperty is dereferenced at once, so the property table must keep a "type"
    // entry for bands.
    const QString type = ChoiceCaption(*FindProperty(ElemBand, QStringLiteral("type")), bandTypeName(b.type));
    QString label = QStringLiteral("%1：%2").arg(type, b.name);
    if (!b.dataSet.isEmpty()) label += QStringLiteral("（数据集 %1）").arg(b.dataSet);
    return label;
}

double snapTo(double v, double step) { return std::round(v / step) * step; }

} // namespace

TDesignCanvas::TDesignCanvas(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("pbCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, move events arrive only while a button is down, and mouseMoveEvent could
    // not show the resize cursors on hover.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself, so a background fill by Qt would be wasted work.
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void TDesignCanvas::setDocument(TDesignDocument* doc)
{
    m_doc = doc;
    // A change can add, remove or resize bands, so the layout is rebuilt before the repaint. A new
    // selection moves nothing, and a plain repaint is enough for it below.
    connect(doc, &TDesignDocument::changed, this, [this] {
        relayout();
        viewport()->update();
    });
    connect(doc, &TDesignDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    relayout();
}

double TDesignCanvas::pxPerMm() const { return m_zoom * logicalDpiX() / 25.4; }

void TDesignCanvas::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Compared after clamping, so a further step at either limit ends here without a repaint or a
    // signal. It also stops a loop when a listener of zoomChanged sets the same zoom again.
    if (std::abs(zoom - m_zoom) < 1e-9) return;
    m_zoom = zoom;
    updateScrollBars();
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
}

double TDesignCanvas::fitZoom() const
{
    // The pixels left for the sheet beside the ruler and the padding. For a viewport of 900 px
    // that is 900 - 22 - 32 = 846; a page 210 mm wide takes about 794 px at 96 dpi, so the zoom
    // comes out near 1.07.
    const double available = viewport()->width() - kRulerPx - 2 * kPadPx;
    // Before the first layout, or in a very narrow view, there is nothing to divide by or fit
    // into, so 100 % is returned.
    if (m_surfaceWidth <= 0 || available <= 0) return 1.0;
    return std::clamp(available / (m_surfaceWidth * logicalDpiX() / 25.4), kMinZoom, kMaxZoom);
}

void TDesignCanvas::setGridShown(bool on)
{
    m_grid = on;
    viewport()->update();
}

void TDesignCanvas::setProblems(const QList<DesignProblem>& problems)
{
    // The list replaces the earlier marks. Problems of the page or of a band carry a negative
    // index and have no object to outline, so they are left out.
    m_problemObjects.clear();
    for (const DesignProblem& p : problems)
        if (p.where.index >= 0) m_problemObjects.append(p.where);
    viewport()->update();
}

// Rounds to whole millimetres, counted from the origin of the point passed in. The callers here
// pass band coordinates, so the grid starts at the band's corner, where paintBand puts its dots.
QPointF TDesignCanvas::snapped(QPointF mm) const
{
    if (!m_snap) return mm;
    return {snapTo(mm.x(), 1.0), snapTo(mm.y(), 1.0)};
}

// Stacks the bands from the top margin downwards, each with its label strip above its area. With a
// top margin of 10 and bands 20 and 30 high, the areas start at 15 and 41: 10 + 5, then 15 + 20 +
// 1 for the next strip and 5 more. m_places[i] belongs to bands[i], and the code that indexes both
// relies on it.
void TDesignCanvas::relayout()
{
    m_places.clear();
    if (!m_doc || m_doc->report().pages.empty()) return;
    const Page& page = m_doc->page();
    double y = page.topMargin;
    for (const Band& b : page.bands) {
        BandPlace place{y, y + kHeaderMm, b.height};
        m_places.push_back(place);
        y = place.top + b.height + kBandGapMm;
    }
    m_surfaceWidth = page.width();
    // The strips and gaps can push the bands past the paper's end, so the surface grows to hold
    // them. paintEvent then marks where the paper stops.
    m_surfaceHeight = std::max(page.height(), y + page.bottomMargin);
    updateScrollBars();
}

void TDesignCanvas::updateScrollBars()
{
    const double k = pxPerMm();
    // The ruler and padding counted here must agree with surfaceOrigin(), or the end of the sheet
    // could not be scrolled into view.
    const int totalW = int(std::ceil(m_surfaceWidth * k)) + kRulerPx + 2 * kPadPx;
    const int totalH = int(std::ceil(m_surfaceHeight * k)) + kRulerPx + 2 * kPadPx;
    horizontalScrollBar()->setRange(0, std::max(0, totalW - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, totalH - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void TDesignCanvas::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

// The rulers stay in place while the sheet moves under them, so the view is painted anew instead
// of having its pixels shifted.
void TDesignCanvas::scrollContentsBy(int, int) { viewport()->update(); }

// Unscrolled, the sheet's corner sits at 22 + 16 = 38 px in both directions; scrolling by n moves
// it n px up or left.
QPointF TDesignCanvas::surfaceOrigin() const
{
    return {double(kRulerPx + kPadPx - horizontalScrollBar()->value()),
            double(kRulerPx + kPadPx - verticalScrollBar()->value())};
}

QPointF TDesignCanvas::toViewport(QPointF mm) const { return surfaceOrigin() + mm * pxPerMm(); }
QPointF TDesignCanvas::toSurface(QPointF px) const { return (px - surfaceOrigin()) / pxPerMm(); }

// Gives a point in band coordinates: x from the left margin, y from the top of the band's area. A
// point on a label strip or in a gap belongs to no band. Only y decides, so a point in the left
// margin still hits the band and gets a negative x. band must not be null.
QPointF TDesignCanvas::bandPointAt(QPoint viewportPos, int* band) const
{
    *band = -1;
    if (!m_doc) return {};
    const QPointF s = toSurface(QPointF(viewportPos));
    const double left = m_doc->page().leftMargin;
    for (int b = 0; b < int(m_places.size()); ++b) {
        const BandPlace& pl = m_places[b];
        // The lower edge is left out, so a point at top + height is no longer in the band.
        if (s.y() >= pl.top && s.y() < pl.top + pl.height) {
            *band = b;
            return {s.x() - left, s.y() - pl.top};
        }
    }
    return {};
}

// The way back from bandPointAt, rounded to whole pixels. A band without a place in the layout
// gives the point (0,0).
QPoint TDesignCanvas::viewportPoint(int band, QPointF mm) const
{
    if (!m_doc || band < 0 || band >= int(m_places.size())) return {};
    const QPointF s(mm.x() + m_doc->page().leftMargin, mm.y() + m_places[band].top);
    return toViewport(s).toPoint();
}

// Turns an object's band coordinates into surface millimetres. offset shifts the result and
// override stands in for the stored rectangle; the drag previews use them, so the document is left
// alone. The result keeps a negative width or height, which callers normalise where they need to.
QRectF TDesignCanvas::objectRectOnSurface(ObjectRef r, const QPointF& offset, const QRectF* override) const
{
    const ReportObject* o = m_doc->object(r);
    // The layout is checked as well as the document because m_places is rebuilt only when the
    // changed signal arrives.
    if (!o || r.band >= int(m_places.size())) return {};
    const QRectF own = override ? *override : QRectF(o->x, o->y, o->width, o->height);
    return own.translated(m_doc->page().leftMargin + offset.x(), m_places[r.band].top + offset.y());
}

// Painting asks here and hit tests use objectRectOnSurface, so a drag under way shows its preview
// while tests still see the stored place. During a band height drag the objects stay put.
QRectF TDesignCanvas::shownRect(ObjectRef r) const
{
    if (!m_doc->selection().contains(r)) return objectRectOnSurface(r);
    if (m_drag == Drag::Move) return objectRectOnSurface(r, m_dragDelta);
    if (m_drag == Drag::Resize) {
        const QRectF resized = resizedRect(m_startRect, m_handle, m_dragDelta);
        return objectRectOnSurface(r, {}, &resized);
    }
    return objectRectOnSurface(r);
}

ObjectRef TDesignCanvas::objectAt(QPointF s) const
{
    constexpr double kSlackMm = 0.8; // lines and thin objects are hard to hit exactly
    const auto& bands = m_doc->page().bands;
    // Searched backwards because later objects are painted over earlier ones: the click goes to
    // the one seen on top.
    for (int b = int(bands.size()) - 1; b >= 0; --b)
        for (int i = int(bands[b].objects.size()) - 1; i >= 0; --i) {
            // A horizontal line has height 0; the slack turns it into a target 1.6 mm high.
            // Normalising comes first, since growing a rectangle with a negative size would shrink
            // it.
            const QRectF r = objectRectOnSurface({b, i}).normalized().adjusted(-kSlackMm, -kSlackMm, kSlackMm, kSlackMm);
            if (r.contains(s)) return {b, i};
        }
    return {};
}

// Finds the handle under the pointer, and only when exactly one object is selected, the case in
// which paintEvent draws them.
int TDesignCanvas::handleAt(QPointF px) const
{
    if (!m_doc || m_doc->selection().size() != 1) return -1;
    const QRectF r = objectRectOnSurface(m_doc->selection().first());
    const QPointF tl = toViewport(r.topLeft()), br = toViewport(r.bottomRight());
    const double mx = (tl.x() + br.x()) / 2, my = (tl.y() + br.y()) / 2;
    // The order fixes the handle numbers that resizedRect and the cursor choice in mouseMoveEvent
    // depend on: 0 top left, 2 top right, 4 bottom right, 6 bottom left, with the side centres
    // between them.
    const QPointF points[8] = {tl, {mx, tl.y()}, {br.x(), tl.y()}, {br.x(), my}, br, {mx, br.y()}, {tl.x(), br.y()}, {tl.x(), my}};
    // A handle reaches 7 / 2 + 1 = 4.5 px from its centre. Where handles fall together the lowest
    // number wins: on a line of height 0, handle 0 answers for 6 and 7 at the left end.
    for (int i = 0; i < 8; ++i)
        if (std::abs(px.x() - points[i].x()) <= kHandlePx / 2.0 + 1 && std::abs(px.y() - points[i].y()) <= kHandlePx / 2.0 + 1)
            return i;
    return -1;
}

// Looks at y alone, so the edge can be taken hold of across the full width. The 4 px reach can
// pass the 1 mm gap and touch the next label strip at small zooms, which is why a press tests
// edges before strips.
int TDesignCanvas::bandEdgeAt(QPointF px) const
{
    for (int b = 0; b < int(m_places.size()); ++b) {
        const double edge = toViewport({0, m_places[b].top + m_places[b].height}).y();
        if (std::abs(px.y() - edge) <= kEdgeGrabPx) return b;
    }
    return -1;
}

int TDesignCanvas::bandHeaderAt(QPointF s) const
{
    for (int b = 0; b < int(m_places.size()); ++b)
        if (s.y() >= m_places[b].headerTop && s.y() < m_places[b].top) return b;
    return -1;
}

// Moves just the sides that belong to the handle: handle 4 moves right and bottom, handle 1 the
// top. The moved side itself lands on the grid, not the distance: a left side at 10.3 dragged by
// 1.4 gives 11.7 and snaps to 12, while an untouched side keeps its value. Dragging past the
// opposite side yields a negative width or height.
QRectF TDesignCanvas::resizedRect(const QRectF& start, int handle, QPointF d) const
{
    double l = start.left(), t = start.top(), r = start.right(), b = start.bottom();
    // Handles run clockwise from the top-left corner.
    if (handle == 0 || handle == 6 || handle == 7) l = snapped({l + d.x(), 0}).x();
    if (handle == 2 || handle == 3 || handle == 4) r = snapped({r + d.x(), 0}).x();
    if (handle == 0 || handle == 1 || handle == 2) t = snapped({0, t + d.y()}).y();
    if (handle == 4 || handle == 5 || handle == 6) b = snapped({0, b + d.y()}).y();
    return {QPointF(l, t), QPointF(r, b)};
}

std::shared_ptr<const BarcodeShape> TDesignCanvas::sampleBarcode(const ReportObject& o)
{
    // The shape depends on the symbology and on whether text is shown, so the two make up the
    // cache key. The object's own text plays no part.
    const QString key = o.symbology + (o.showText ? QStringLiteral("+") : QStringLiteral("-"));
    if (auto it = m_barcodes.find(key); it != m_barcodes.end()) return *it;
    auto shape = std::make_shared<BarcodeShape>();
    // An EAN-13 number has twelve free digits and a check digit that follows from them, so this
    // sample has twelve.
    const QString sample = o.symbology == QLatin1String("ean13") ? QStringLiteral("690123456789")
                                                                 : QStringLiteral("TF202612140001");
    std::shared_ptr<const BarcodeShape> result;
    if (EncodeBarcode(o.symbology, sample, o.showText, shape.get(), nullptr)) result = shape;
    // A failed encoding is stored too, as a null pointer, so that it is not tried again at each
    // repaint. paintObject draws a placeholder for it.
    m_barcodes.insert(key, result);
    return result;
}

// rect is in surface millimetres and already includes any drag preview. The painter is shifted to
// the surface's origin but not scaled, so lengths are multiplied by k here.
void TDesignCanvas::paintObject(QPainter& p, ObjectRef r, const ReportObject& o, const QRectF& rect)
{
    const double k = pxPerMm();
    PreparedItem item;
    item.kind = o.kind;
    item.rect = rect;
    item.text = o.text;
    // The item points at the object rather than copying it, so it must not outlive this call.
    item.style = &o;
    if (o.kind == ObjectKind::Barcode) item.barcode = sampleBarcode(o);
    const QRectF px(rect.x() * k, rect.y() * k, rect.width() * k, rect.height() * k);
    if (o.kind == ObjectKind::Picture || (o.kind == ObjectKind::Barcode && !item.barcode)) {
        // No data while designing: the picture's place and source.
        p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
        p.setBrush(QColor(235, 238, 242));
        p.drawRect(px);
        p.setPen(QColor(90, 90, 90));
        QFont f = font();
        // The caption grows with the zoom, about 2.6 mm high, but never drops under 8 px.
        f.setPixelSize(std::max(8, int(2.6 * k)));
        p.setFont(f);
        const QString caption = o.kind == ObjectKind::Picture ? QStringLiteral("图片\n%1").arg(o.field.isEmpty() ? o.file : o.field)
                                                              : QStringLiteral("条码\n%1").arg(o.symbology);
        p.drawText(px, Qt::AlignCenter | Qt::TextWordWrap, caption);
    } else {
        PaintItem(p, item, k);
        if (o.kind == ObjectKind::Text && o.frame == FrameNone) {
            // The extent of a frameless text, which prints nothing of its own.
            p.setPen(QPen(QColor(190, 190, 190), 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(px);
        }
    }
    if (m_problemObjects.contains(r)) {
        p.setPen(QPen(QColor(220, 30, 30), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(px.normalized().adjusted(-1, -1, 1, 1));
    }
}

void TDesignCanvas::paintBand(QPainter& p, int b)
{
    const double k = pxPerMm();
    const Page& page = m_doc->page();
    const Band& band = page.bands[b];
    const BandPlace& pl = m_places[b];
    const double width = m_doc->contentWidth();
    // The strip is highlighted only while the band itself is being edited. Selecting an object
    // also makes its band current, but the target is then the object.
    const bool current = m_doc->currentBand() == b && m_doc->target() == DesignTarget::Band;
    const double left = page.leftMargin;
    // The label strip.
    const QRectF header(left * k, pl.headerTop * k, width * k, kHeaderMm * k);
    p.setPen(Qt::NoPen);
    p.setBrush(current ? QColor(190, 210, 240) : QColor(222, 228, 236));
    p.drawRect(header);
    p.setPen(QColor(60, 70, 90));
    QFont f = font();
    // A little over half the strip's height: at 3.78 px per mm, 5 * 3.78 * 0.55 gives 10 px. At
    // small zooms 9 px is the floor.
    f.setPixelSize(std::max(9, int(kHeaderMm * k * 0.55)));
    p.setFont(f);
    p.drawText(header.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, bandLabel(band));
    // The area and its grid.
    const QRectF area(left * k, pl.top * k, width * k, band.height * k);
    if (m_grid && band.height > 0) {
        // Dots at each millimetre would run together when zoomed out, so below 5 px per mm they
        // stand 5 mm apart. Snapping stays at 1 mm either way.
        const double step = k >= 5 ? 1.0 : 5.0;
        QPolygonF dots;
        // The small allowance keeps the last row when rounding puts y a hair above the band's
        // height.
        for (double y = 0; y <= band.height + 1e-9; y += step)
            for (double x = 0; x <= width + 1e-9; x += step) dots << QPointF((left + x) * k, (pl.top + y) * k);
        p.setPen(QPen(QColor(170, 180, 195), 1));
        p.drawPoints(dots);
    }
    p.setPen(QPen(QColor(150, 160, 175), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
    // Painted in list order, so later objects cover earlier ones; objectAt searches the other way
    // round to match.
    for (int i = 0; i < int(band.objects.size()); ++i) paintObject(p, {b, i}, band.objects[i], shownRect({b, i}));
}

// Works in viewport pixels and is painted last, so the rulers cover whatever part of the sheet has
// scrolled beneath them. Zero lies at the sheet's corner, not at the margin.
void TDesignCanvas::paintRulers(QPainter& p)
{
    const double k = pxPerMm();
    const QPointF origin = surfaceOrigin();
    const QRect vp = viewport()->rect();
    p.fillRect(QRect(0, 0, vp.width(), kRulerPx), QColor(245, 245, 245));
    p.fillRect(QRect(0, 0, kRulerPx, vp.height()), QColor(245, 245, 245));
    p.setPen(QColor(110, 110, 110));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const int labelEvery = k >= 2.5 ? 10 : 20;
    // Tick lengths in pixels: 10 at full centimetres, 6 at the half, 3 at the other millimetres.
    const auto tick = [&](int mm) { return mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3; };
    for (int mm = 0; mm <= int(m_surfaceWidth); ++mm) {
        const double x = origin.x() + mm * k;
        if (x < kRulerPx || x > vp.width()) continue;
        // Under 2 px per mm single millimetres could not be told apart, so only multiples of 5 are
        // drawn.
        if (k < 2 && mm % 5 != 0) continue;
        p.drawLine(QPointF(x, kRulerPx), QPointF(x, kRulerPx - tick(mm)));
        if (mm % labelEvery == 0) p.drawText(QPointF(x + 2, 10), QString::number(mm));
    }
    for (int mm = 0; mm <= int(m_surfaceHeight); ++mm) {
        const double y = origin.y() + mm * k;
        if (y < kRulerPx || y > vp.height()) continue;
        if (k < 2 && mm % 5 != 0) continue;
        p.drawLine(QPointF(kRulerPx, y), QPointF(kRulerPx - tick(mm), y));
        if (mm % labelEvery == 0) p.drawText(QPointF(2, y + 10), QString::number(mm));
    }
    // Covers the corner where the two rulers meet and labels from either could run in.
    p.fillRect(QRect(0, 0, kRulerPx, kRulerPx), QColor(230, 230, 230));
    p.drawLine(kRulerPx, 0, kRulerPx, vp.height());
    p.drawLine(0, kRulerPx, vp.width(), kRulerPx);
}

void TDesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(160, 166, 175));
    if (!m_doc || m_doc->report().pages.empty()) return;
    const double k = pxPerMm();
    const Page& page = m_doc->page();
    // From here to restore() the painter's zero is the sheet's corner. The rubber band and rulers
    // are kept in viewport pixels and so come after it.
    p.save();
    p.translate(surfaceOrigin());
    // The sheet with its margins; bands may run past the paper's end.
    p.fillRect(QRectF(3, 3, m_surfaceWidth * k, m_surfaceHeight * k), QColor(110, 115, 125));
    p.fillRect(QRectF(0, 0, m_surfaceWidth * k, m_surfaceHeight * k), Qt::white);
    // Drawn only when the bands made the surface longer than the paper; the line marks the paper's
    // real end.
    if (m_surfaceHeight > page.height() + 1e-9) {
        p.setPen(QPen(QColor(200, 60, 60), 1, Qt::DashDotLine));
        p.drawLine(QPointF(0, page.height() * k), QPointF(m_surfaceWidth * k, page.height() * k));
    }
    p.setPen(QPen(QColor(120, 160, 210), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(page.leftMargin * k, page.topMargin * k, m_doc->contentWidth() * k,
                      (page.height() - page.topMargin - page.bottomMargin) * k));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (int b = 0; b < int(m_places.size()); ++b) paintBand(p, b);
    // The selection.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (ObjectRef r : m_doc->selection()) {
        const QRectF rect = shownRect(r);
        // Normalised so that the frame is right for objects with a negative size. The handles
        // still fall on the eight points handleAt tests, because swapping sides only changes which
        // corner is which.
        const QRectF px = QRectF(rect.topLeft() * k, rect.bottomRight() * k).normalized();
        p.setPen(QPen(QColor(20, 110, 220), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(px);
        if (m_doc->selection().size() == 1) {
            p.setPen(QColor(20, 110, 220));
            p.setBrush(Qt::white);
            const double mx = px.center().x(), my = px.center().y();
            for (const QPointF c : {px.topLeft(), QPointF(mx, px.top()), px.topRight(), QPointF(px.right(), my),
                                    px.bottomRight(), QPointF(mx, px.bottom()), px.bottomLeft(), QPointF(px.left(), my)})
                p.drawRect(QRectF(c.x() - kHandlePx / 2.0, c.y() - kHandlePx / 2.0, kHandlePx, kHandlePx));
        }
    }
    if (m_drag == Drag::BandHeight && m_dragBand >= 0) {
        // Must use the same formula as mouseReleaseEvent, or the band would end at another height
        // than the line showed.
        const double y = (m_places[m_dragBand].top + std::max(0.0, snapped({0, m_startRect.height() + m_dragDelta.y()}).y())) * k;
        p.setPen(QPen(QColor(20, 110, 220), 2));
        p.drawLine(QPointF(page.leftMargin * k, y), QPointF((page.leftMargin + m_doc->contentWidth()) * k, y));
    }
    p.restore();
    if (m_drag == Drag::Rubber) {
        p.setPen(QPen(QColor(20, 110, 220), 1, Qt::DashLine));
        p.setBrush(QColor(20, 110, 220, 30));
        p.drawRect(m_rubber.normalized());
    }
    paintRulers(p);
}

// Decides what a press begins, the nearest target first: a handle, an object, a band edge, a label
// strip, then empty space. Handles come before objects because they lie on top of them. A press on
// a strip, or a Shift press on an object, acts at once and starts no drag.
void TDesignCanvas::mousePressEvent(QMouseEvent* e)
{
    if (!m_doc || e->button() != Qt::LeftButton) return;
    setFocus();
    const QPointF px = e->position();
    const QPointF s = toSurface(px);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    m_pressSurface = s;
    m_dragDelta = {};
    if (const int h = handleAt(px); h >= 0) {
        const ReportObject* o = m_doc->object(m_doc->selection().first());
        m_drag = Drag::Resize;
        m_handle = h;
        m_startRect = QRectF(o->x, o->y, o->width, o->height);
        return;
    }
    const ObjectRef hit = objectAt(s);
    if (hit.band >= 0) {
        if (shift) {
            m_doc->select(hit, true);
            return;
        }
        // An object that is already selected keeps the whole selection, so that pressing on one of
        // several moves them together.
        if (!m_doc->selection().contains(hit)) m_doc->select(hit, false);
        m_drag = Drag::Move;
        // The first selected object is the reference for snapping, even when the press was on
        // another one.
        const ReportObject* o = m_doc->object(m_doc->selection().first());
        m_startRect = QRectF(o->x, o->y, o->width, o->height);
        return;
    }
    if (const int b = bandEdgeAt(px); b >= 0) {
        m_drag = Drag::BandHeight;
        m_dragBand = b;
        // Only the height matters for this drag; the other values of the rectangle are unused.
        m_startRect = QRectF(0, 0, 0, m_doc->page().bands[b].height);
        return;
    }
    if (const int b = bandHeaderAt(s); b >= 0) {
        m_doc->setCurrentBand(b);
        return;
    }
    int band = -1;
    bandPointAt(px.toPoint(), &band);
    // Shift leaves the selection for the rubber band to add to. Otherwise both calls clear it, so
    // a plain click on empty space deselects.
    if (!shift) {
        if (band >= 0) m_doc->setCurrentBand(band);
        else m_doc->setTarget(DesignTarget::Page);
    }
    m_drag = Drag::Rubber;
    m_rubber = QRectF(px, px);
}

void TDesignCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_doc) return;
    const QPointF px = e->position();
    if (m_drag == Drag::None) {
        const int h = handleAt(px);
        if (h == 0 || h == 4) viewport()->setCursor(Qt::SizeFDiagCursor);
        else if (h == 2 || h == 6) viewport()->setCursor(Qt::SizeBDiagCursor);
        else if (h == 1 || h == 5 || bandEdgeAt(px) >= 0) viewport()->setCursor(Qt::SizeVerCursor);
        else if (h == 3 || h == 7) viewport()->setCursor(Qt::SizeHorCursor);
        else viewport()->unsetCursor();
        return;
    }
    // Measured on the surface and not in pixels, so scrolling during the drag counts as movement
    // too.
    const QPointF d = toSurface(px) - m_pressSurface;
    switch (m_drag) {
    case Drag::Move: {
        // The first selected object lands on the grid; the others keep their distance to it.
        const QPointF to = snapped(m_startRect.topLeft() + d);
        m_dragDelta = to - m_startRect.topLeft();
        Q_EMIT status(QStringLiteral("左 %1 毫米，上 %2 毫米").arg(NumberText(to.x()), NumberText(to.y())));
        break;
    }
    case Drag::Resize:
    // The raw distance is kept; resizedRect and the band height formula snap the resulting edge.
    case Drag::BandHeight: m_dragDelta = d; break;
    case Drag::Rubber: m_rubber.setBottomRight(px); break;
    case Drag::None: break;
    }
    viewport()->update();
}

void TDesignCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_doc || e->button() != Qt::LeftButton) return;
    const Drag drag = m_drag;
    // Ended before the document is changed, because its signals run inside the calls below and
    // their listeners would otherwise still find a drag under way.
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
        // A press and release without movement makes no call and so no undo step.
        if (!m_dragDelta.isNull()) m_doc->moveSelection(m_dragDelta.x(), m_dragDelta.y());
        break;
    case Drag::Resize:
        if (!m_dragDelta.isNull())
            m_doc->setObjectRect(m_doc->selection().first(), resizedRect(m_startRect, m_handle, m_dragDelta));
        break;
    case Drag::BandHeight:
        if (!m_dragDelta.isNull())
            m_doc->setBandHeight(m_dragBand, std::max(0.0, snapped({0, m_startRect.height() + m_dragDelta.y()}).y()));
        break;
    case Drag::Rubber: {
        const QRectF area(toSurface(m_rubber.normalized().topLeft()), toSurface(m_rubber.normalized().bottomRight()));
        QList<ObjectRef> chosen = (e->modifiers() & Qt::ShiftModifier) ? m_doc->selection() : QList<ObjectRef>{};
        // A band no larger than 0.5 mm both ways counts as a click and leaves the selection as the
        // press set it.
        if (area.width() > 0.5 || area.height() > 0.5) {
            const auto& bands = m_doc->page().bands;
            for (int b = 0; b < int(bands.size()); ++b)
                for (int i = 0; i < int(bands[b].objects.size()); ++i)
                    if (area.intersects(objectRectOnSurface({b, i}).normalized().adjusted(-0.1, -0.1, 0.1, 0.1)) &&
                        !chosen.contains(ObjectRef{b, i}))
                        chosen.append({b, i});
            if (!chosen.isEmpty()) m_doc->setSelection(chosen);
        }
        break;
    }
    case Drag::None: break;
    }
    m_dragDelta = {};
    viewport()->update();
}

// Arrow keys move the selection by 0.1 mm, or 1 mm with Shift; with Ctrl they change its size
// instead. These steps are not snapped, which allows places between grid points. Keys not used
// here go on to the base class.
void TDesignCanvas::keyPressEvent(QKeyEvent* e)
{
    if (!m_doc) return;
    const double step = (e->modifiers() & Qt::ShiftModifier) ? 1.0 : 0.1;
    double dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete: m_doc->deleteSelection(); return;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    if (m_doc->selection().isEmpty()) return;
    if (e->modifiers() & Qt::ControlModifier) m_doc->resizeSelection(dx, dy);
    else m_doc->moveSelection(dx, dy);
}

void TDesignCanvas::wheelEvent(QWheelEvent* e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // The factors cancel out, 1.25 * 0.8 = 1, so one notch in and one out return to the same
        // zoom unless a limit cut the step.
        setZoom(m_zoom * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

// Entering asks only for the right format; whether the pointer is over a band is decided again at
// each move.
void TDesignCanvas::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(kFieldMimeType))) e->acceptProposedAction();
}

void TDesignCanvas::dragMoveEvent(QDragMoveEvent* e)
{
    int band = -1;
    bandPointAt(e->position().toPoint(), &band);
    if (band >= 0 && e->mimeData()->hasFormat(QString::fromLatin1(kFieldMimeType))) e->acceptProposedAction();
    else e->ignore();
}

void TDesignCanvas::dropEvent(QDropEvent* e)
{
    const QStringList parts =
        QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(kFieldMimeType))).split(QLatin1Char('\n'));
    int band = -1;
    const QPointF mm = bandPointAt(e->position().toPoint(), &band);
    // Data of another format comes back empty and splits into a single part, so the count check
    // turns it away as well.
    if (!m_doc || band < 0 || parts.size() != 2) {
        e->ignore();
        return;
    }
    m_doc->addField(parts[0], parts[1], band, snapped(mm));
    e->acceptProposedAction();
    // The new object is selected by addField; with the focus here the arrow keys can move it
    // straight away.
    setFocus();
}
