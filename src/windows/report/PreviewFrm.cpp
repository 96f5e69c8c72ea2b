#include "windows/report/PreviewFrm.h"
#include "ui_PreviewFrm.h"

#include "widgets/GuideHelp.h"
#include "widgets/Messages.h"
#include "widgets/ProgressDialog.h"
#include "core/settings/ExportFolder.h"
#include "report/ReportPainter.h"

#include <QDir>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>

namespace report {

namespace {
// Shared by the whole process; while it is empty, PrintPrepared uses the real printer.
PrintFunction g_print;

// QPageLayout wants the paper size in its portrait sense and turns it itself. A landscape page 210
// wide and 140 high is passed as 140 × 210 plus Landscape, which gives back a sheet 210 × 140.
// ExactMatch keeps the size in millimetres from being swapped for a similar standard one.
QPageLayout layoutOf(const PreparedPage& page)
{
    // The sheet as laid out; orientation only tells the driver how it is fed.
    const QSizeF paper = page.landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool printOnRealPrinter(const PreparedReport& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    if (!report.pages.empty()) printer.setPageLayout(layoutOf(report.pages.front()));
    if (report.showPrintDialog) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    return PrintOnPrinter(report, &printer, parent);
}
} // namespace

bool PrintOnPrinter(const PreparedReport& report, QPrinter* printer, QWidget* parent)
{
    TProgressDialog progress(QStringLiteral("正在打印 %1 页…").arg(report.pages.size()), parent);
    if (PaintOnPrinter(report, printer, &progress)) return true;
    if (!progress.cancelled())
        ShowError(QStringLiteral("打印失败：无法使用打印机“%1”").arg(printer->printerName()));
    return false;
}

bool PaintOnPrinter(const PreparedReport& report, QPrinter* printer, Progress* progress)
{
    if (report.pages.empty()) return false;
    printer->setFullPage(true);
    printer->setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(printer)) return false;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // A printer takes a new sheet size only between pages; most reports keep one size.
            const QPageLayout next = layoutOf(report.pages[i]);
            if (!printer->pageLayout().isEquivalentTo(next)) printer->setPageSize(next.pageSize());
            printer->newPage();
        }
        if (!GoOn(progress, qint64(i), qint64(report.pages.size()))) {
            // Nothing of an aborted job reaches the printer.
            printer->abort();
            painter.end();
            return false;
        }
        PaintPage(painter, report.pages[i], printer->resolution() / 25.4);
    }
    if (!GoOn(progress, qint64(report.pages.size()), qint64(report.pages.size()))) {
        printer->abort();
        painter.end();
        return false;
    }
    return painter.end();
}

bool PrintPrepared(const PreparedReport& report, QWidget* parent)
{
    return g_print ? g_print(report, parent) : printOnRealPrinter(report, parent);
}

void SetPrintFunction(PrintFunction f) { g_print = std::move(f); }

} // namespace report

TfrmPreview::TfrmPreview(const report::PreparedReport& report, QWidget* parent)
    : QDialog(parent), m_report(report), ui(std::make_unique<Ui::frmPreview>())
{
    ui->setupUi(this);
    InstallGuideKey(this);

    auto* printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setFullPage(true);
    if (!report.pages.empty()) printer->setPageLayout(report::layoutOf(report.pages.front()));
    pvPages = new QPrintPreviewWidget(printer, this);
    pvPages->setObjectName(QStringLiteral("pvPages"));
    // The widget does not own the printer it was given.
    connect(pvPages, &QObject::destroyed, this, [printer] { delete printer; });
    connect(pvPages, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { report::PaintOnPrinter(m_report, p); });
    connect(pvPages, &QPrintPreviewWidget::previewChanged, this, &TfrmPreview::updatePageLabel);

    ui->layPages->addWidget(pvPages);

    connect(ui->btnPrint, &QPushButton::clicked, this, &TfrmPreview::btnPrintClick);
    connect(ui->btnExportPdf, &QPushButton::clicked, this, &TfrmPreview::btnExportPdfClick);
    connect(ui->btnZoomIn, &QPushButton::clicked, pvPages, [this] { pvPages->zoomIn(); });
    connect(ui->btnZoomOut, &QPushButton::clicked, pvPages, [this] { pvPages->zoomOut(); });
    connect(ui->btnFitWidth, &QPushButton::clicked, pvPages, &QPrintPreviewWidget::fitToWidth);
    connect(ui->btnPrevPage, &QPushButton::clicked, this,
            [this] { pvPages->setCurrentPage(pvPages->currentPage() - 1); });
    connect(ui->btnNextPage, &QPushButton::clicked, this,
            [this] { pvPages->setCurrentPage(pvPages->currentPage() + 1); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    pvPages->fitToWidth();
}

TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::updatePageLabel()
{
    ui->lblPage->setText(
        QStringLiteral("第 %1 页 / 共 %2 页").arg(pvPages->currentPage()).arg(pvPages->pageCount()));
}

void TfrmPreview::refresh()
{
    // Makes the widget request painting again, which reads m_report as it is now.
    pvPages->updatePreview();
    updatePageLabel();
}

void TfrmPreview::btnPrintClick()
{
    // Emitted only after a successful print; TfrmSetting relies on this to go on to the
    // measurements.
    if (report::PrintPrepared(m_report, this)) Q_EMIT printed();
}

void TfrmPreview::btnExportPdfClick()
{
    const QString path =
        GetSaveFileName(this, QStringLiteral("导出PDF"), proposedPdfPath(), QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty()) return;
    QString error;
    if (report::WritePdf(m_report, path, &error)) {
        // Remembered only once the file is written, so a cancelled or failed export leaves the
        // folder alone.
        RememberExportFolder(path);
        ShowDone(QStringLiteral("已导出到：") + QDir::toNativeSeparators(path));
    } else {
        ShowError(error);
    }
}

// Trims, replaces, then checks for an empty name: " A/12:3 " becomes "A_12_3.pdf", while blanks
// alone give the default name. A name made only of forbidden characters becomes underscores, not
// the default.
QString TfrmPreview::proposedPdfPath() const
{
    QString name = m_documentName.trimmed();
    // A receipt number may hold characters no file name can.
    static const QRegularExpression notInFileNames(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(notInFileNames, QStringLiteral("_"));
    if (name.isEmpty()) name = QStringLiteral("单据");
    return QDir(ExportFolder()).filePath(name + QStringLiteral(".pdf"));
}
