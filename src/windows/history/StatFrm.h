#pragma once
// The statistics window: receipts with their lines, sales per fee item and a
// timetable over the live receipts that match the ticked filters.

#include "widgets/BaseFrm.h"
#include "core/history/StatQuery.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TCheckComboBox;
class TDataGrid;

class TfrmStat : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmStat(QWidget* parent = nullptr);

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

    struct FilterBox
    {
        QCheckBox* chk;
        QWidget* input;
        const char* setting;
        bool byDefault;
    };
    QList<FilterBox> m_filters;

    QCheckBox* chkBeginDate;
    QCheckBox* chkEndDate;
    QCheckBox* chkPaytype;
    QCheckBox* chkAccountant;
    QCheckBox* chkCashier;
    QCheckBox* chkStatus;
    QDateEdit* dtpBeginDate;
    QDateEdit* dtpEndDate;
    TCheckComboBox* cbbPaytype;
    QComboBox* cbbAccountant;
    QComboBox* cbbCashier;
    QComboBox* cbbStatus;
    QPushButton* btnStat;
    QPushButton* btnExportReceipt;
    QPushButton* btnExportSale;
    QPushButton* btnExportTimetable;
    QTabWidget* tabs;
    TDataGrid* tvStat_ReceiptMain;
    TDataGrid* tvStat_ReceiptDetail; // carries the detail level's columns and layout
    TDataGrid* tvStat_Sale;
    TDataGrid* tvStat_Timetable;
    QMenu* pmStat;
};
