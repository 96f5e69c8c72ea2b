#pragma once
// The trail window (操作记录): every change to a receipt over a period, narrowed
// by user, action and receipt number, exported like any grid. Administrators only.

#include "widgets/BaseFrm.h"

#include <memory>

class TDataGrid;

namespace Ui {
class frmReceiptLog;
}

class TfrmReceiptLog : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmReceiptLog(QWidget* parent = nullptr);
    ~TfrmReceiptLog() override;

    TDataGrid* grid() const { return tvLog; }
    void btnQueryClick();
    void btnExportClick();
    // The whole trail of one receipt, whenever its changes were made.
    void ShowReceipt(const QString& receiptNo);

protected:
    void FormShow() override;

private:
    void fillFilters();

    std::unique_ptr<Ui::frmReceiptLog> ui;
    TDataGrid* tvLog;
};
