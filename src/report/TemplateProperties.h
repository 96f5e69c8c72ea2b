#pragma once
// Every property of a template element, described once. The file reader and
// writer and the designer's property grid all go through this table, so a new
// property is added here and nowhere else. Values travel as the text the file
// holds ("12.5", "true", "center", "left,top"), so reading, writing, editing and
// undoing share one form.

#include "report/ReportTemplate.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace report {

enum class PropertyType {
    Text,       // free text
    Expression, // literal text mixed with [ds."Field"], the element's content
    Mm,         // millimetres
    Points,     // a font size
    Flag,       // true / false
    Choice,     // one of the choices
    Frame,      // "all" or edges joined by commas: left, top, right, bottom
    Font,       // a font family; empty is the engine's default
    Format,     // "" | "fixed:N" | "date:pattern"
};

// The kinds of element, as bits: a property names the kinds that carry it.
enum ElementKind : unsigned {
    ElemReport = 1u << 0,
    ElemPage = 1u << 1,
    ElemBand = 1u << 2,
    ElemText = 1u << 3,
    ElemLine = 1u << 4,
    ElemRect = 1u << 5,
    ElemPicture = 1u << 6,
    ElemBarcode = 1u << 7,
    ElemAnyObject = ElemText | ElemLine | ElemRect | ElemPicture | ElemBarcode,
};
ElementKind ElementKindOf(ObjectKind k);

// One element of a template: exactly one pointer is set.
struct ElementRef
{
    ReportTemplate* report = nullptr;
    Page* page = nullptr;
    Band* band = nullptr;
    ReportObject* object = nullptr;

    ElementKind kind() const;
    bool isValid() const { return report || page || band || object; }
};

struct PropertyDef
{
    const char* key;   // the attribute in the file; "" for the element's content
    const char* label; // the caption in the property grid
    const char* group; // the grid's section
    PropertyType type;
    unsigned elements;  // ElementKind bits
    bool alwaysWritten; // written even when it holds its default
    bool required;      // the file must give it
    // Choice: (value in the file, caption); an open choice also takes other values.
    std::vector<std::pair<const char*, const char*>> choices;
    bool openChoice;
    const char* invalid; // message for a value of the wrong form, %1 = the value; null: the number message
    QString (*get)(const ElementRef&);
    bool (*set)(const ElementRef&, const QString&); // false when the text is no value of this property
};

// In the order the file writes them.
const std::vector<PropertyDef>& Properties();
const PropertyDef* FindProperty(ElementKind kind, const QString& key);
std::vector<const PropertyDef*> PropertiesOf(ElementKind kind);

// The caption of one of a choice property's values (the value itself when unlisted).
QString ChoiceCaption(const PropertyDef& def, const QString& value);

// Numbers as the file writes them: shortest form, at most ten digits.
QString NumberText(double v);

// The element's value of the property, and a new value from text; on a value
// of the wrong form *error holds a message naming the element (nothing changes).
QString PropertyText(const PropertyDef& def, const ElementRef& e);
bool SetPropertyText(const PropertyDef& def, const ElementRef& e, const QString& text, QString* error);

// What the file and the messages call an element: 模板, 页面“Page1”, 区域“…”, 对象“…”.
QString ElementSubject(const ElementRef& e);

// The bounds of a sane template, checked when a template is read and shown by
// the designer before saving. Each returns a message, or an empty text.
QString CheckPage(const Page& p);
QString CheckBand(const Band& b);
QString CheckObject(const ReportObject& o);

// The largest paper side, font size and line width a template may hold.
constexpr double kMaxPaperMm = 2000;
constexpr double kMaxFontPt = 1000;
constexpr double kMaxLineWidthMm = 50;

} // namespace report
