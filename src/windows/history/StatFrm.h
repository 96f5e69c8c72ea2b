#pragma once
// The statistics window: receipts with their lines, sales per fee item and a
// timetable over the live receipts that match the ticked filters.

#include "widgets/BaseFrm.h"
#include "core/history/StatQuery.h"

#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class TDataGrid;

namespace Ui {
class frmStat;
}

class TfrmStat : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmStat(QWidget* parent = nullptr);
    ~TfrmStat() override;

    TDataGrid* receiptGrid() const { return tvStat_ReceiptMain; }
    TDataGrid* detailView() const { return tvStat_ReceiptDetail; }
    TDataGrid* saleGrid() const { return tvStat_Sale; }
    TDataGrid* timetableGrid() const { return tvStat_Timetable; }
    QList<TDataGrid*> views() const;
    // The filter as the inputs stand.
    StatFilter currentFilter() const;

    void btnStatClick();
    void btnExportReceiptClick();
    void btnExportSaleClick();
    void btnExportTimetableClick();
    void PopupClick(int tag);

protected:
    void FormShow() override;

private:
    void showingSteps();
    void chkClick(int which);
    void bindReceipts(StatResult& result);
    void showResult(StatResult& result);
    // A long result: its first receipts at once, the rest from m_job.
    void showFirstRows(StatResult& first);
    void takeWholeResult();
    void finishStat(); // waits for m_job and shows what it found
    void bindTimetable();

    struct FilterBox
    {
        QCheckBox* chk;
        QWidget* input;
        const char* setting;
        bool byDefault;
    };
    QList<FilterBox> m_filters;

    // The fixed layout (StatFrm.ui); the grids and their menu are made here.
    std::unique_ptr<Ui::frmStat> ui;
    TDataGrid* tvStat_ReceiptMain;
    TDataGrid* tvStat_ReceiptDetail; // carries the detail level's columns and layout
    TDataGrid* tvStat_Sale;
    TDataGrid* tvStat_Timetable;
    QMenu* pmStat;
    QLabel* m_refundNote; // how refunds count, shown when the results hold any
    QLabel* m_pendingNote; // while the rest of a long result is read
    std::unique_ptr<StatJob> m_job;
    int m_jobs = 0;   // jobs started, so that a late one is told from the current
    Query m_timetable; // the whole timetable, bound when its tab is first shown
};
