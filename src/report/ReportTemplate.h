#pragma once
// The template model of the report engine: pages made of bands, bands holding
// objects placed in millimetres. A template is read from and written to XML by
// TemplateXml; the renderer turns it with data into prepared pages.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace report {

constexpr int kTemplateVersion = 1; // the newest file format this build reads and writes

enum class ObjectKind { Text, Line, Rect, Picture, Barcode };

// Edges of a frame, combinable.
enum FrameEdge { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, width = 0, height = 0; // mm, relative to the band; a line runs from (x,y) to (x+width,y+height)

    // Text (also the data of a barcode): literal text mixed with [ds."Field"], [Page], [Pages].
    QString text;
    QString format;      // "" | "fixed:N" (numbers with N decimals) | "date:pattern"
    QString fontFamily;  // empty: the engine's default CJK family
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = false;
    int frame = FrameNone;  // Text and Rect draw these edges
    double lineWidth = 0.2; // mm, frames and lines

    // Picture: a blob field ("s.Logo" form, written [s."Logo"]) or a file beside the template.
    QString field;
    QString file;
    bool keepAspect = true;

    // Barcode: the symbology by name ("qr", "code128", "ean13", "pdf417", "datamatrix").
    QString symbology = QStringLiteral("qr");
    bool showText = false;

    // Printed only when this holds, e.g. [d."PrintCount"] > 0, or [Page] < [Pages]
    // on every page but the last; empty: always.
    QString visibleIf;
};

enum class BandType { ReportTitle, PageHeader, MasterData, Footer, PageFooter };

struct Band
{
    BandType type = BandType::MasterData;
    QString name;
    double height = 0;  // mm
    QString dataSet;     // MasterData: the data set whose rows repeat the band
    std::vector<ReportObject> objects;
};

struct Page
{
    QString name;
    double paperWidth = 210, paperHeight = 297; // mm, as the sheet lies in portrait
    bool landscape = false;
    double leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0; // mm
    std::vector<Band> bands;

    // The page as laid out (landscape swaps the sides).
    double width() const { return landscape ? paperHeight : paperWidth; }
    double height() const { return landscape ? paperWidth : paperHeight; }
};

struct ReportTemplate
{
    int version = kTemplateVersion;
    QString name;
    bool showPrintDialog = true; // printing asks for the printer first
    std::vector<Page> pages;

    Page* findPage(const QString& pageName);
    const Page* findPage(const QString& pageName) const;
};

// Names used in the file for the enumerations (also what a designer offers).
QString bandTypeName(BandType t);
bool bandTypeFromName(const QString& name, BandType* t);
QString objectKindName(ObjectKind k);
bool objectKindFromName(const QString& name, ObjectKind* k);

} // namespace report
