#pragma once
// Painting prepared pages: on any QPainter (screen, printer), to a PDF file and
// to an image. Sizes stay in millimetres until the device's resolution is known.

#include "report/ReportEngine.h"

#include <QImage>
#include <QString>

class QPainter;

namespace report {

// Paints one page with the sheet's top-left corner at the painter's origin;
// pxPerMm is the device's resolution (dots per millimetre).
void PaintPage(QPainter& painter, const PreparedPage& page, double pxPerMm);

// One item, in the page's coordinates; the designer paints its objects with it,
// so that what it shows is what prints.
void PaintItem(QPainter& painter, const PreparedItem& item, double pxPerMm);
// Every page into one PDF, each page in its own size.
bool WritePdf(const PreparedReport& report, const QString& path, QString* error = nullptr);

// One page as a white image at the given resolution (dots per inch).
QImage RenderPageImage(const PreparedPage& page, int dpi);

} // namespace report
