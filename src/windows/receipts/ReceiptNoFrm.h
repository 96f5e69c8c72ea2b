#pragma once
// The numbering window: edits the one numbering rule (tb_ReceiptNO), shows a
// preview of the number it gives and, after a save, draws the next number into
// the entry window.
//
// The entry window ("frmEdit") is reached by name, not by type: once it exists
// and its property "editing" is false, its box "edtReceiptNo" gets the number.
// Any window holding such a box serves (the window tests stand one in).

#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmReceiptNo;
}

class TfrmReceiptNo : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmReceiptNo(QWidget* parent = nullptr);
    ~TfrmReceiptNo() override;

    void LoadReceiptNoRule();
    void UpdateNumberPreview();
    void edtNumLongChange();
    void btnSaveClick();

protected:
    void FormShow() override;

private:
    // Copies the controls into the shared rule record; the counter and the width
    // only where their texts are whole numbers.
    void takeControls();

    std::unique_ptr<Ui::frmReceiptNo> ui;
};
