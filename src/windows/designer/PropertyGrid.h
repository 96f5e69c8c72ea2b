#pragma once
// The designer's property grid: every property of the selected objects, the
// band or the page, from the one property table, each with an editor of its
// type (millimetres, points, a font, an alignment, frame edges, a display
// format …). A value set here is one undo step; a value of the wrong form is
// refused with a message and changes nothing.

#include "windows/designer/DesignDocument.h"

#include <QPointer>
#include <QTreeWidget>

class TPropertyGrid : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TPropertyGrid(QWidget* parent = nullptr);
    void setDocument(TDesignDocument* doc);

    // The editor of a property ("prop_<key>", "prop_text" for the content,
    // "prop_paper" for the paper size), for tests.
    QWidget* editorFor(const QString& key) const;

Q_SIGNALS:
    void status(const QString& text);

private:
    void rebuild();
    void refreshValues();
    QString signature() const;
    QWidget* makeEditor(const report::PropertyDef& def, const QString& value);
    QWidget* makePaperEditor();
    void commit(const report::PropertyDef* def, const QString& text);
    static void showValue(QWidget* editor, const report::PropertyDef& def, const QString& value);

    QPointer<TDesignDocument> m_doc;
    QString m_signature;
    QList<std::pair<const report::PropertyDef*, QWidget*>> m_editors;
    QWidget* m_paper = nullptr;
    bool m_updating = false;
};
