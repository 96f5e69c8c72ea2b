#pragma once
// The modal preview of a prepared report: the pages as they will print, zoom,
// a print button and an export to PDF. Printing (from here or directly) goes
// through one function that tests replace, so that no real printer is needed.

#include "report/ReportEngine.h"

#include <QDialog>
#include <functional>
#include <memory>

class Progress;
class QPrinter;
class QPrintPreviewWidget;

namespace Ui {
class frmPreview;
}

namespace report {

// Sends the prepared report to a printer, asking for the printer first when the
// template says so. True when it was sent; false when the dialog was cancelled.
using PrintFunction = std::function<bool(const PreparedReport& report, QWidget* parent)>;
bool PrintPrepared(const PreparedReport& report, QWidget* parent);
// Replaces the printer (tests print to files); an empty function restores it.
void SetPrintFunction(PrintFunction f);
// Paints every page on a printer, each page in its own size. Stopped through
// its progress (pages), the job is aborted: the printer gets nothing.
bool PaintOnPrinter(const PreparedReport& report, QPrinter* printer, Progress* progress = nullptr);
// Paints the report on the printer with its progress shown (cancellable); a
// printer that fails is said. True only when the whole job was sent.
bool PrintOnPrinter(const PreparedReport& report, QPrinter* printer, QWidget* parent);

} // namespace report

class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreview(const report::PreparedReport& report, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // What the PDF export proposes as the file's name (the receipt number);
    // "单据" when none is given.
    void setDocumentName(const QString& name) { m_documentName = name; }
    // The file the PDF export proposes: the name in the export folder.
    QString proposedPdfPath() const;

    // Shows the report again after its pages were prepared anew.
    void refresh();

    void btnPrintClick();
    void btnExportPdfClick();

Q_SIGNALS:
    // Raised each time the report was sent to a printer from this window.
    void printed();

private:
    void updatePageLabel();

    const report::PreparedReport& m_report;
    QString m_documentName;
    // The fixed layout (PreviewFrm.ui); the page view, which needs its printer, is made here.
    std::unique_ptr<Ui::frmPreview> ui;
    QPrintPreviewWidget* pvPages;
};
