#pragma once
// 退费: a refund of the receipt highlighted in the history list. The window
// lists the receipt's lines with what earlier refunds gave back; the operator
// types a quantity (its share of what the line still holds is worked out) or
// an amount per line, the way the money goes back and a reason, and stores the
// refund (RefundStore), then previews or prints it through the current
// template like any receipt. Administrators only.

#include "core/receipts/Refunds.h"
#include "widgets/BaseFrm.h"

#include <memory>

class QMenu;
class TfrmList;

namespace Ui {
class frmRefund;
}

class TfrmRefund : public TfrmBase
{
    Q_OBJECT
public:
    // Columns of tblLines.
    enum Column
    {
        ColIndex,
        ColName,
        ColUnit,
        ColNum,
        ColActual,
        ColRefundedNum,
        ColRefundedAmount,
        ColLeftNum,
        ColLeftAmount,
        ColAskNum,
        ColAskAmount,
        ColumnCount
    };

    explicit TfrmRefund(TfrmList* list);
    ~TfrmRefund() override;

    // Loads the receipt; false, after saying why, when it cannot be refunded.
    bool openReceipt(const QString& receiptNo);
    // Every line's remaining quantity (its remaining amount where it holds none).
    void btnAllClick();
    // Stores the refund, then previews or prints it when asked; true when stored.
    enum class After
    {
        Nothing,
        Preview,
        Print
    };
    bool saveRefund(After after);
    // The refund stored last, empty before.
    QString storedRefundNo() const { return m_refundNo; }

private:
    void fillLines();
    void cellChanged(int row, int column);
    QList<RefundAsk> asks() const;
    void updateTotal();

    std::unique_ptr<Ui::frmRefund> ui;
    TfrmList* m_list;
    RefundableReceipt m_receipt;
    QString m_refundNo;
    bool m_filling = false;
};

// The history list's 退费 commands: an entry of its pop-up menu and a button
// beside 打印所选收据, both acting on the highlighted receipt.
void InstallRefundCommands(TfrmList* list, QMenu* menu);
// 退费 on the list's highlighted receipt: refused for users who are not
// administrators, else the refund window, modal.
void RefundHighlighted(TfrmList* list);
