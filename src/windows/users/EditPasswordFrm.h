#pragma once
// Changing one's own password. The old password is checked against the stored
// hash of the signed-in account; the new one counts from the next sign-in.

#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmEditPassword;
}

// The three inputs of the window, trimmed.
struct TModify
{
    QString OldPassword;
    QString NewPassword;
    QString ConfPassword;
};

class TfrmEditPassword : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmEditPassword(QWidget* parent = nullptr);
    ~TfrmEditPassword() override;

    void btnEditClick();

private:
    std::unique_ptr<Ui::frmEditPassword> ui;
};
