#pragma once
// 首次使用: shown once on a new installation, before the sign-in. It asks for
// the school's name (printed in the receipt's title), the super administrator's
// password, the prefix of the receipt numbers and the receipt form, and offers
// the calibration sheet on that form's paper. 确定 stores them through
// core/settings/SchoolSetup; 跳过, Esc or closing keeps the defaults. Either way
// the first start is marked done and the window does not come again.

#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmFirstStart;
}

class TfrmFirstStart : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmFirstStart(QWidget* parent = nullptr);
    ~TfrmFirstStart() override;

    void btnOkClick();
    void btnCalibrationClick();
    // 跳过, Esc and the close button.
    void reject() override;

protected:
    void FormShow() override;

private:
    // The template of the form chosen; empty when neither delivered form is there.
    QString chosenTemplate() const;
    void showPreviews();

    std::unique_ptr<Ui::frmFirstStart> ui;
    QString m_storedTitle;
};

// Shows the window modally when the first start is due (FirstStartDue); false
// when it was not.
bool ShowFirstStartIfDue(QWidget* parent = nullptr);
