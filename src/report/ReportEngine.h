#pragma once
// The renderer: a template filled with data sources becomes prepared pages,
// every item at its final place on the sheet in millimetres. Painting them (on
// screen, to PDF, to an image, to a printer) needs no further layout.

#include "report/Barcode.h"
#include "report/ReportData.h"
#include "report/ReportTemplate.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace report {

struct PreparedItem
{
    ObjectKind kind = ObjectKind::Text;
    QRectF rect; // mm on the sheet; a line runs from topLeft to bottomRight
    QString text;
    const ReportObject* style = nullptr; // font, alignment, frame of the template object
    std::shared_ptr<const QImage> image;
    std::shared_ptr<const BarcodeShape> barcode;
};

struct PreparedPage
{
    double width = 0, height = 0; // mm
    bool landscape = false;
    std::vector<PreparedItem> items;
};

struct PreparedReport
{
    // The template the items point into; kept alive with the pages.
    std::shared_ptr<const ReportTemplate> source;
    // The templates of reports whose pages were appended (AppendPages).
    std::vector<std::shared_ptr<const ReportTemplate>> appendedSources;
    bool showPrintDialog = true;
    std::vector<PreparedPage> pages;
};

// Moves the pages of part behind those of into, keeping what they point to alive.
void AppendPages(PreparedReport* into, PreparedReport&& part);

// The default font family of text objects that name none.
QString DefaultFontFamily();

// Preparing stops with a message past this many pages: a template or data set
// that would need more is a mistake, and the pages would fill the memory.
constexpr int kMaxPreparedPages = 10000;
// Pictures larger than this (a file or a blob field) are refused with a message.
constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

// Lays out every page of the template. A field of a data set that is registered
// and open but has no such column, a data set that is not registered, or an
// expression that cannot be read fails with a message; a data set that is
// registered but closed (its query failed) reads as empty. Pictures that are
// missing or unreadable are left out; a picture file that is not a regular file
// or a picture over kMaxPictureBytes fails with a message naming its object, as
// does a report of more than kMaxPreparedPages pages. templateDir resolves
// picture files.
bool Prepare(const ReportTemplate& t, const DataSources& data, PreparedReport* out, QString* error,
             const QString& templateDir = {});

} // namespace report
