#pragma once
// The receipt history: every live receipt, newest first, narrowed by a date range
// and a status; status changes, soft deletes, export, and the way into editing.

#include <QWidget>

#include <memory>

class QMenu;
class TDataGrid;

namespace Ui {
class frmList;
}

class TfrmList : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmList(QWidget* parent = nullptr);
    ~TfrmList() override;

    TDataGrid* grid() const { return tvList; }

    void BindReceiptMain();
    // Called by the status list window after every change (by name).
    Q_INVOKABLE void InitPopupStatus();
    Q_INVOKABLE void FillStatusBox();
    void SetStatus(const QString& status);
    // The current receipt to the recycle bin; a closed day's needs the reason.
    void DeleteReceiptBySelect(const QString& reason = QString());
    void DeleteAllReceipt();
    void PopupClick(int tag);
    void cbbQuickSelectChange(int index);
    void cbbStatusChange(int index);
    void tvListCellClick(const QModelIndex& index);
    void tvListCellDblClick(const QModelIndex& index);
    void btnExportClick();
    // Preview or print the current receipt through the current template. Refused:
    // a message said why. Cancelled: the printer dialog was cancelled, or the
    // preview was closed without printing.
    enum class PrintOutcome { Printed, Refused, Cancelled };
    PrintOutcome PrintReport(bool isPreview);
    // After every real print: the receipt's print counter and last printer, then the list.
    void AfterPrintReport(const QString& receiptNo);
    // The ticked receipts (or, with none ticked and the operator agreeing, every
    // receipt the list shows) in one preview; printing them is one job, after
    // which each receipt's counter goes up once, all in one transaction.
    PrintOutcome PrintSelected();
    void AfterPrintReports(const QStringList& receiptNos);
    // The receipts the list shows, in its order.
    QStringList ShownReceipts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // The receipt highlighted in the list (by either mouse button or the keys)
    // becomes the current one, the receipt every action of the list acts on;
    // empty when no row is highlighted.
    QString takeHighlighted();
    // Asks before a status change that makes a receipt void; true to go on.
    // "（<student>，<实收金额>）" of the highlighted receipt (empty without either), for the questions that name it.
    QString highlightedSummary() const;
    // Keys of the receipts selected in the view (Ctrl/Shift and a click), in list order.
    QStringList chosenRows() const;
    bool confirmVoid(const QString& receiptNo, const QString& status);

    // The fixed layout (ListFrm.ui); the grid and its menu are made here.
    std::unique_ptr<Ui::frmList> ui;
    TDataGrid* tvList;
    QMenu* pmList;
    QMenu* mniSetStatus;
    bool m_shown = false;
};
