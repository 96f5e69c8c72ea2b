#pragma once
// 日结单: the cashier's daily closing. For a day (today unless chosen) and an
// operator (the signed-in user; administrators may choose anyone, or 全部操作员)
// the window shows the takings per payment method with the counts, the
// numbers and their gaps, and what changed since the day's last closing; the
// cashier types what was counted; 确认日结 records it (DailyClosing). The slip
// prints through its own template (日结/日结单.fr3) and exports to a workbook.

#include "core/history/DailyClosing.h"
#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmClosing;
}

class TfrmClosing : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmClosing(QWidget* parent = nullptr);
    ~TfrmClosing() override;

    // Columns of tblSlip: those of ClosingHeader().
    enum Column
    {
        ColPaytype,
        ColReceipts,
        ColReceived,
        ColRefunds,
        ColRefunded,
        ColExpected,
        ColCounted,
        ColDifference
    };

    // The slip of the chosen day and operator, counted amounts cleared.
    void btnStatClick();
    void btnConfirmClick();
    // Preview or print the slip through its template; false when it was not shown or sent.
    bool printSlip(bool preview);
    void btnExportClick();
    void btnDesignClick();
    const ClosingSlip& slip() const { return m_slip; }
    // The closing's number once this slip was confirmed, else empty.
    QString closingNo() const { return m_closingNo; }

protected:
    void FormShow() override;

private:
    void fillOperators();
    void fillSlip();
    void countedChanged(int row, int column);
    void showTotals();

    std::unique_ptr<Ui::frmClosing> ui;
    ClosingSlip m_slip;
    QString m_closingNo;
    bool m_filling = false;
};
