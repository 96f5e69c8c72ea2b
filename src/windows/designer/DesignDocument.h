#pragma once
// The template being designed: its page, the selection, and every change as one
// step of an undo stack. A step keeps the template before and after it, so undo
// gives back exactly what was there (templates are small).

#include "report/ReportTemplate.h"
#include "report/TemplateProperties.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QUndoStack>
#include <functional>

// An object of the designed page: its band and its place in the band.
struct ObjectRef
{
    int band = -1;
    int index = -1;
    bool operator==(const ObjectRef& o) const { return band == o.band && index == o.index; }
    bool operator<(const ObjectRef& o) const { return band != o.band ? band < o.band : index < o.index; }
};

// What the property grid edits: the report, the page, a band or the selection.
enum class DesignTarget { Report, Page, Band, Objects };

// A problem of the template: its message and the object it lies on (band -1: none).
struct DesignProblem
{
    ObjectRef where;
    QString message;
};

// The fields of each data set, by data set name.
using FieldLists = QMap<QString, QStringList>;

enum class AlignKind { Left, Right, Top, Bottom, SameWidth, SameHeight };

class TDesignDocument : public QObject
{
    Q_OBJECT
public:
    explicit TDesignDocument(QObject* parent = nullptr);

    bool load(const QString& path, QString* error);
    // Writes the file in place (a temporary file renamed over it) after keeping
    // the previous one as <name>.fr3.bak; refused when the text would not load again.
    bool save(QString* error);
    QString path() const { return m_path; }
    bool isModified() const { return !m_undo.isClean(); }
    QUndoStack* undoStack() { return &m_undo; }

    const report::ReportTemplate& report() const { return m_report; }
    // The designed page: "Page1", which printing uses, or else the first.
    int pageIndex() const;
    const report::Page& page() const { return m_report.pages[pageIndex()]; }
    double contentWidth() const; // mm between the side margins

    // Every change goes through here: fn edits a copy, which becomes one undo step.
    // Steps with the same mergeId that follow each other (keys held down) merge.
    void change(const QString& text, const std::function<void(report::ReportTemplate&)>& fn, int mergeId = -1);
    // Puts a template and selection in place (undo and redo use it).
    void restore(const report::ReportTemplate& t, const QList<ObjectRef>& selection);

    // The selection.
    const QList<ObjectRef>& selection() const { return m_selection; }
    void setSelection(QList<ObjectRef> selection);
    void select(ObjectRef o, bool add);
    int currentBand() const { return m_currentBand; }
    void setCurrentBand(int band);
    DesignTarget target() const { return m_target; }
    void setTarget(DesignTarget t);
    const report::ReportObject* object(ObjectRef o) const;
    bool isValid(ObjectRef o) const { return object(o) != nullptr; }

    // Editing.
    ObjectRef addObject(report::ObjectKind kind, int band, QPointF posMm);
    // A field dropped on a band: a text object with [ds."Field"], or a picture for a picture field.
    ObjectRef addField(const QString& dataSet, const QString& field, int band, QPointF posMm);
    void moveSelection(double dxMm, double dyMm, int mergeId = -1);
    void resizeSelection(double dwMm, double dhMm, int mergeId = -1);
    void setObjectRect(ObjectRef o, const QRectF& rectMm);
    void alignSelection(AlignKind kind);
    void deleteSelection();
    void duplicateSelection();
    QByteArray copySelection() const;
    bool paste(const QByteArray& data);
    void bringToFront();
    void sendToBack();
    int addBand(report::BandType type);
    void removeBand(int band);
    void setBandHeight(int band, double heightMm, int mergeId = -1);

    // The elements the grid edits now, and a property set on all of them.
    QList<report::ElementRef> targetElements();
    bool setProperty(const report::PropertyDef& def, const QString& text, QString* error);
    // Paper size: both sides in one step.
    void setPaperSize(double widthMm, double heightMm);

    // Values out of bounds, objects outside their band, expressions that name a
    // field the data sets do not have.
    QList<DesignProblem> problems(const FieldLists& fields) const;

    static bool isPictureField(const QString& field);

Q_SIGNALS:
    void changed();
    void selectionChanged();

private:
    report::Band* band(report::ReportTemplate& t, int index);
    void keepSelectionValid();
    void reorderSelection(bool toFront);
    ObjectRef appendCopy(report::ReportTemplate& t, int band, report::ReportObject o);

    QString m_path;
    report::ReportTemplate m_report;
    QUndoStack m_undo;
    QList<ObjectRef> m_selection;
    int m_currentBand = -1;
    DesignTarget m_target = DesignTarget::Page;
};

// The one-line caption of an object in messages: its name, or its kind and text.
QString ObjectCaption(const report::ReportObject& o);
