#pragma once
// The template designer: the current template's page with its bands and
// objects, the data tree, the property grid, undo and redo, preview with the
// chosen receipt (or a made-up one), and saving in place with the previous file
// kept as <name>.fr3.bak. Opened modally from the main window's template menu.

#include "windows/designer/DesignDocument.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace report {
class DataSources;
}

namespace Ui {
class frmDesigner;
}
class TDesignCanvas;
class TFieldTree;
class TPropertyGrid;

class TfrmDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDesigner(QWidget* parent = nullptr);
    ~TfrmDesigner() override;

    // Opens the template file; false (with a message for the operator) when it cannot be read.
    bool openTemplate(const QString& path, QString* error);
    // A template of another report than the receipt (the daily closing slip):
    // the fields its data sets offer, and the made-up data its preview shows.
    using PreviewData = std::function<void(report::DataSources*)>;
    void setReportData(const FieldLists& fields, PreviewData previewData, const QString& previewName);
    TDesignDocument* document() { return &m_doc; }
    TDesignCanvas* canvas() const;
    TPropertyGrid* propertyGrid() const;
    TFieldTree* fieldTree() const;

    // Saves after naming the template's problems; false when not saved.
    bool saveTemplate();
    void previewTemplate();

public Q_SLOTS:
    void reject() override; // asks to save changes first

private:
    void updateActions();
    void updateTitle();
    void setZoomFromBox(int index);
    void showProblems();

    std::unique_ptr<Ui::frmDesigner> ui;
    TDesignDocument m_doc;
    FieldLists m_fields;
    PreviewData m_previewData; // empty: the receipt's data sets
    QString m_previewName;
};

// Opens the designer on a template, modally; a template of another report
// than the receipt comes with its fields and preview data.
void DesignTemplate(const QString& path, QWidget* parent);
void DesignTemplate(const QString& path, QWidget* parent, const FieldLists& fields,
                    TfrmDesigner::PreviewData previewData, const QString& previewName);
