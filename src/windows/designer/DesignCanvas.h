#pragma once
// The designer's page: the sheet at its paper size with rulers in millimetres,
// the margins, a millimetre grid, the bands as labelled strips and the objects
// painted by the engine's own painter. Objects are chosen with the mouse (click,
// Shift-click, a rubber band), moved and resized with the mouse or the arrow
// keys; a band's height is dragged at its lower edge; a field dropped from the
// data tree becomes an object where it was dropped.

#include "windows/designer/DesignDocument.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <memory>

namespace report {
struct BarcodeShape;
}

// The mime type of a field dragged from the data tree: "<data set>\n<field>".
extern const char* const kFieldMimeType;

class TDesignCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TDesignCanvas(QWidget* parent = nullptr);

    void setDocument(TDesignDocument* doc);
    // 1.0 is 100 %: a millimetre on screen as long as on paper.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The zoom at which the page's width fills the view.
    double fitZoom() const;
    bool gridShown() const { return m_grid; }
    void setGridShown(bool on);
    bool snapping() const { return m_snap; }
    void setSnapping(bool on) { m_snap = on; }
    // Objects marked as having a problem (drawn with a red outline).
    void setProblems(const QList<DesignProblem>& problems);

    // Where things are, for the mouse and for tests: a point of the viewport in
    // millimetres of a band (band -1: on no band), and back.
    QPointF bandPointAt(QPoint viewportPos, int* band) const;
    QPoint viewportPoint(int band, QPointF mm) const;
    double pxPerMm() const;
    // The snapped form of a position when snapping is on.
    QPointF snapped(QPointF mm) const;

Q_SIGNALS:
    void zoomChanged(double zoom);
    void status(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber };

    // Layout in millimetres of the design surface: where each band's area starts.
    struct BandPlace
    {
        double headerTop; // the label strip
        double top;       // the band's area
        double height;
    };
    void relayout();
    void updateScrollBars();
    QPointF surfaceOrigin() const; // viewport px of the surface's (0,0)
    QPointF toViewport(QPointF surfaceMm) const;
    QPointF toSurface(QPointF viewportPx) const;
    QRectF objectRectOnSurface(ObjectRef r, const QPointF& offset = {}, const QRectF* override = nullptr) const;
    // Where an object shows now: a selected one moved or resized by a drag under way.
    QRectF shownRect(ObjectRef r) const;
    ObjectRef objectAt(QPointF surfaceMm) const;
    int handleAt(QPointF viewportPx) const; // 0..7 around the first selected object, -1 none
    int bandEdgeAt(QPointF viewportPx) const;
    int bandHeaderAt(QPointF surfaceMm) const;
    void paintRulers(QPainter& p);
    void paintBand(QPainter& p, int band);
    void paintObject(QPainter& p, ObjectRef r, const report::ReportObject& o, const QRectF& surfaceRect);
    std::shared_ptr<const report::BarcodeShape> sampleBarcode(const report::ReportObject& o);
    QRectF resizedRect(const QRectF& start, int handle, QPointF deltaMm) const;

    QPointer<TDesignDocument> m_doc;
    double m_zoom = 1.0;
    bool m_grid = true;
    bool m_snap = true;
    std::vector<BandPlace> m_places;
    double m_surfaceWidth = 0, m_surfaceHeight = 0; // mm
    QList<ObjectRef> m_problemObjects;
    QHash<QString, std::shared_ptr<const report::BarcodeShape>> m_barcodes;

    Drag m_drag = Drag::None;
    QPointF m_pressSurface; // mm
    QPointF m_dragDelta;    // mm
    int m_handle = -1;
    int m_dragBand = -1;
    QRectF m_startRect; // mm, band coordinates
    QRectF m_rubber;    // viewport px
};
