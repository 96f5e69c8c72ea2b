#include "windows/designer/DesignerFrm.h"

#include "ui_DesignerFrm.h"

#include "core/base/AppContext.h"
#include "report/ReceiptReport.h"
#include "report/ReportEngine.h"
#include "widgets/GuideHelp.h"
#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "windows/designer/DesignCanvas.h"
#include "windows/designer/FieldTree.h"
#include "windows/designer/PropertyGrid.h"
#include "core/history/ReceiptActions.h"
#include "windows/report/PreviewFrm.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>

using namespace report;

namespace {
// A format of the designer's own, so that paste reacts to objects copied here and ignores plain
// text or images on the clipboard.
const char* const kClipMime = "application/x-tallyfern-objects";
// Zoom steps in percent, used both as caption and as item data. Zero must not appear here, since
// it marks the fit-to-width entry, and 100 must stay because the constructor selects it.
const int kZooms[] = {50, 75, 100, 150, 200, 300, 400};
} // namespace

TfrmDesigner::TfrmDesigner(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmDesigner>())
{
    ui->setupUi(this);
    InstallGuideKey(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    ui->splMain->setStretchFactor(0, 0);
    ui->splMain->setStretchFactor(1, 1);
    ui->splMain->setStretchFactor(2, 0);
    ui->splMain->setSizes({200, 700, 280});

    ui->pbCanvas->setDocument(&m_doc);
    ui->tvProperties->setDocument(&m_doc);

    ui->cbbZoom->addItem(QStringLiteral("适合宽度"), 0);
    for (const int z : kZooms) ui->cbbZoom->addItem(QStringLiteral("%1%").arg(z), z);
    ui->cbbZoom->setCurrentIndex(ui->cbbZoom->findData(100));
    connect(ui->cbbZoom, &QComboBox::activated, this, &TfrmDesigner::setZoomFromBox);
    connect(ui->pbCanvas, &TDesignCanvas::zoomChanged, this, [this](double z) {
        const int i = ui->cbbZoom->findData(qRound(z * 100));
        const QSignalBlocker block(ui->cbbZoom);
        if (i >= 0) ui->cbbZoom->setCurrentIndex(i);
    });
    connect(ui->chkGrid, &QCheckBox::toggled, ui->pbCanvas, &TDesignCanvas::setGridShown);
    connect(ui->chkSnap, &QCheckBox::toggled, ui->pbCanvas, &TDesignCanvas::setSnapping);
    connect(ui->pbCanvas, &TDesignCanvas::status, ui->lblMsg, &QLabel::setText);
    connect(ui->tvProperties, &TPropertyGrid::status, this, [this](const QString& text) {
        if (!text.isEmpty()) ui->lblMsg->setText(text);
    });

    QUndoStack* undo = m_doc.undoStack();
    connect(ui->actUndo, &QAction::triggered, undo, &QUndoStack::undo);
    connect(ui->actRedo, &QAction::triggered, undo, &QUndoStack::redo);
    connect(undo, &QUndoStack::indexChanged, this, &TfrmDesigner::updateActions);
    connect(undo, &QUndoStack::cleanChanged, this, &TfrmDesigner::updateTitle);
    connect(&m_doc, &TDesignDocument::selectionChanged, this, &TfrmDesigner::updateActions);
    connect(&m_doc, &TDesignDocument::changed, this, &TfrmDesigner::showProblems);

    connect(ui->actSave, &QAction::triggered, this, &TfrmDesigner::saveTemplate);
    connect(ui->actPreview, &QAction::triggered, this, &TfrmDesigner::previewTemplate);
    const auto adder = [this](ObjectKind kind) {
        return [this, kind] {
            const int band = std::max(0, m_doc.currentBand());
            m_doc.addObject(kind, band, ui->pbCanvas->snapped({2, 1}));
        };
    };
    connect(ui->actAddText, &QAction::triggered, this, adder(ObjectKind::Text));
    connect(ui->actAddLine, &QAction::triggered, this, adder(ObjectKind::Line));
    connect(ui->actAddRect, &QAction::triggered, this, adder(ObjectKind::Rect));
    connect(ui->actAddPicture, &QAction::triggered, this, adder(ObjectKind::Picture));
    connect(ui->actAddBarcode, &QAction::triggered, this, adder(ObjectKind::Barcode));
    const auto aligner = [this](AlignKind kind) { return [this, kind] { m_doc.alignSelection(kind); }; };
    connect(ui->actAlignLeft, &QAction::triggered, this, aligner(AlignKind::Left));
    connect(ui->actAlignRight, &QAction::triggered, this, aligner(AlignKind::Right));
    connect(ui->actAlignTop, &QAction::triggered, this, aligner(AlignKind::Top));
    connect(ui->actAlignBottom, &QAction::triggered, this, aligner(AlignKind::Bottom));
    connect(ui->actSameWidth, &QAction::triggered, this, aligner(AlignKind::SameWidth));
    connect(ui->actSameHeight, &QAction::triggered, this, aligner(AlignKind::SameHeight));
    connect(ui->actCopy, &QAction::triggered, this, [this] {
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kClipMime), m_doc.copySelection());
        QApplication::clipboard()->setMimeData(mime);
    });
    connect(ui->actPaste, &QAction::triggered, this, [this] {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        if (mime && mime->hasFormat(QString::fromLatin1(kClipMime))) m_doc.paste(mime->data(QString::fromLatin1(kClipMime)));
    });
    connect(ui->actDuplicate, &QAction::triggered, &m_doc, &TDesignDocument::duplicateSelection);
    connect(ui->actDelete, &QAction::triggered, &m_doc, &TDesignDocument::deleteSelection);
    connect(ui->actFront, &QAction::triggered, &m_doc, &TDesignDocument::bringToFront);
    connect(ui->actBack, &QAction::triggered, &m_doc, &TDesignDocument::sendToBack);
    connect(ui->actRemoveBand, &QAction::triggered, this, [this] {
        const int band = m_doc.currentBand();
        if (band < 0) return;
        const Band& b = m_doc.page().bands[band];
        if (!b.objects.empty() &&
            !ShowConfirm(QStringLiteral("区域“%1”中有 %2 个对象，确定要删除这个区域吗？").arg(b.name).arg(b.objects.size())))
            return;
        m_doc.removeBand(band);
    });
    // The band types offered for a new band.
    auto* bandMenu = new QMenu(this);
    bandMenu->setObjectName(QStringLiteral("mnuAddBand"));
    for (const auto& [value, caption] : FindProperty(ElemBand, QStringLiteral("type"))->choices) {
        BandType type;
        if (!bandTypeFromName(QString::fromLatin1(value), &type)) continue;
        QAction* a = bandMenu->addAction(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, [this, type] { m_doc.addBand(type); });
    }
    ui->actAddBand->setMenu(bandMenu);
    if (auto* button = qobject_cast<QToolButton*>(ui->tbDesigner->widgetForAction(ui->actAddBand)))
        button->setPopupMode(QToolButton::InstantPopup);

    m_fields = ReceiptDataFields();
    ui->tvFields->setFields(m_fields);
    updateActions();
}

// Defined here, where Ui::frmDesigner is a complete type, as deleting the owned ui object
// requires.
TfrmDesigner::~TfrmDesigner() = default;

TDesignCanvas* TfrmDesigner::canvas() const { return ui->pbCanvas; }
TPropertyGrid* TfrmDesigner::propertyGrid() const { return ui->tvProperties; }
TFieldTree* TfrmDesigner::fieldTree() const { return ui->tvFields; }

void TfrmDesigner::setReportData(const FieldLists& fields, PreviewData previewData, const QString& previewName)
{
    m_fields = fields;
    ui->tvFields->setFields(m_fields);
    m_previewData = std::move(previewData);
    m_previewName = previewName;
    showProblems();
}

// On failure it returns before title, actions and problems are renewed, and the caller shows the
// error text.
bool TfrmDesigner::openTemplate(const QString& path, QString* error)
{
    if (!m_doc.load(path, error)) return false;
    updateTitle();
    updateActions();
    showProblems();
    return true;
}

void TfrmDesigner::updateTitle()
{
    setWindowTitle(QStringLiteral("模板设计 - %1%2")
                       .arg(QFileInfo(m_doc.path()).completeBaseName(), m_doc.isModified() ? QStringLiteral(" *") : QString()));
}

void TfrmDesigner::updateActions()
{
    const bool any = !m_doc.selection().isEmpty();
    const bool several = m_doc.selection().size() > 1;
    ui->actUndo->setEnabled(m_doc.undoStack()->canUndo());
    ui->actRedo->setEnabled(m_doc.undoStack()->canRedo());
    for (QAction* a : {ui->actAlignLeft, ui->actAlignRight, ui->actAlignTop, ui->actAlignBottom, ui->actSameWidth,
                       ui->actSameHeight})
        a->setEnabled(several);
    for (QAction* a : {ui->actCopy, ui->actDuplicate, ui->actDelete, ui->actFront, ui->actBack}) a->setEnabled(any);
    // The test for pages comes first because page() indexes into them, and the constructor calls
    // this before a template is loaded.
    const bool hasBands = !m_doc.report().pages.empty() && !m_doc.page().bands.empty();
    for (QAction* a : {ui->actAddText, ui->actAddLine, ui->actAddRect, ui->actAddPicture, ui->actAddBarcode, ui->actPaste})
        a->setEnabled(hasBands);
    ui->actRemoveBand->setEnabled(m_doc.currentBand() >= 0);
    updateTitle();
}

void TfrmDesigner::setZoomFromBox(int index)
{
    const int percent = ui->cbbZoom->itemData(index).toInt();
    // Item data 0 asks the canvas for its fitting zoom; any other value is a percentage, so 150
    // gives 1.5.
    ui->pbCanvas->setZoom(percent == 0 ? ui->pbCanvas->fitZoom() : percent / 100.0);
}

void TfrmDesigner::showProblems()
{
    const QList<DesignProblem> problems = m_doc.problems(m_fields);
    // Passed on even when empty, so the canvas does not keep an outdated list.
    ui->pbCanvas->setProblems(problems);
    if (!problems.isEmpty()) ui->lblMsg->setText(QStringLiteral("有 %1 处问题（红框标出）：%2").arg(problems.size()).arg(problems.first().message));
}

// Returns false when the user declines to save with problems or when writing fails; reject relies
// on this to keep the window open.
bool TfrmDesigner::saveTemplate()
{
    const QList<DesignProblem> problems = m_doc.problems(m_fields);
    if (!problems.isEmpty()) {
        QStringList lines;
        // Keeps the question short: 12 problems give ten messages and a last line with the total
        // of 12.
        for (const DesignProblem& p : problems.mid(0, 10)) lines << p.message;
        if (problems.size() > 10) lines << QStringLiteral("……共 %1 处").arg(problems.size());
        if (!ShowConfirm(QStringLiteral("模板有以下问题：\n%1\n\n仍要保存吗？").arg(lines.join(QLatin1Char('\n')))))
            return false;
    }
    QString error;
    if (!m_doc.save(&error)) {
        ShowError(error);
        return false;
    }
    ui->lblMsg->setText(QStringLiteral("已保存：%1").arg(m_doc.path()));
    updateTitle();
    return true;
}

void TfrmDesigner::previewTemplate()
{
    ReportTemplate t = m_doc.report();
    if (m_previewData) {
        // Another report than the receipt: its own made-up data, no offsets, nothing counted.
        DataSources data;
        PreparedReport prepared;
        QString error;
        m_previewData(&data);
        if (!Prepare(t, data, &prepared, &error, QFileInfo(m_doc.path()).absolutePath())) {
            ShowError(QStringLiteral("模板无法生成%1：\r\r%2").arg(m_previewName, error));
            return;
        }
        TfrmPreview preview(prepared, this);
        preview.setDocumentName(m_previewName);
        preview.exec();
        return;
    }
    ApplyPrintOffsets(&t, AppState::Setting.TopMargin, AppState::Setting.LeftMargin);
    const QString receiptNo = AppState::ReceiptMain.ReceiptNo.trimmed();
    DataSources data;
    PreparedReport prepared;
    QString error;
    {
        BusyCursor busy;
        if (!receiptNo.isEmpty()) LoadReceiptData(receiptNo, &data);
        const Query* d = data.find(QStringLiteral("d"));
        if (receiptNo.isEmpty() || !d || d->recordCount() == 0) LoadSampleReceiptData(&data);
        if (!Prepare(t, data, &prepared, &error, QFileInfo(m_doc.path()).absolutePath())) {
            ShowError(QStringLiteral("模板无法生成单据：\r\r%1").arg(error));
            return;
        }
    }
    const Query* d = data.find(QStringLiteral("d"));
    const bool real = d && d->recordCount() > 0 && d->asString(0, QStringLiteral("mReceiptNo")) == receiptNo;
    TfrmPreview preview(prepared, this);
    preview.setDocumentName(real ? receiptNo : QStringLiteral("示例收据"));
    if (real)
        connect(&preview, &TfrmPreview::printed, this, [receiptNo] {
            // A receipt printed from here counts like any other print.
            CountReceiptPrints({receiptNo});
        });
    preview.exec();
}

// Escape and the window's close button both end up here, so this one check covers them. Choosing
// to save closes only if saving succeeds, 1 discards the changes, and any other answer keeps the
// window open.
void TfrmDesigner::reject()
{
    if (m_doc.isModified()) {
        switch (ShowChoice(QStringLiteral("模板设计"), QStringLiteral("模板“%1”已修改，是否保存？").arg(QFileInfo(m_doc.path()).completeBaseName()),
                           {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")})) {
        case 0:
            if (!saveTemplate()) return;
            break;
        case 1: break;
        default: return;
        }
    }
    QDialog::reject();
}

void DesignTemplate(const QString& path, QWidget* parent)
{
    DesignTemplate(path, parent, {}, {}, QString());
}

void DesignTemplate(const QString& path, QWidget* parent, const FieldLists& fields,
                    TfrmDesigner::PreviewData previewData, const QString& previewName)
{
    TfrmDesigner designer(parent);
    if (previewData) designer.setReportData(fields, std::move(previewData), previewName);
    QString error;
    if (!designer.openTemplate(path, &error)) {
        ShowError(QStringLiteral("模板“%1”无法打开：\r\r%2").arg(QFileInfo(path).completeBaseName(), error));
        return;
    }
    // Shown by exec itself: a window already shown would not become modal.
    designer.setWindowState(designer.windowState() | Qt::WindowMaximized);
    designer.exec();
}
