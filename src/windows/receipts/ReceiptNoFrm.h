#pragma once
// The numbering window: edits the one numbering rule (tb_ReceiptNO), shows a
// preview of the number it gives and, after a save, draws the next number into
// the entry window.

#include "widgets/BaseFrm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmReceiptNo : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmReceiptNo(QWidget* parent = nullptr);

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

    QLabel* Label1;
    QLabel* ItemCustomText;
    QLineEdit* edtCustomText;
    QLabel* ItemFormatDate;
    QComboBox* cbbFormatDate;
    QLabel* ItemCurrNum;
    QLineEdit* edtCurrNum;
    QLabel* ItemIncNumLong;
    QLineEdit* edtNumLong;
    QCheckBox* chkOverAgain;
    QLabel* ItemPreview;
    QLabel* lblPreview;
    QLabel* ItemMsg;
    QLabel* lblMsg;
    QPushButton* btnSave;
};
