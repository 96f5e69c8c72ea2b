#pragma once
// 验证收据: the text read from a receipt's verification code (scanned, typed or
// pasted, Enter to check) is judged genuine or not, and a genuine one is shown
// with the stored receipt: its status, whether it is in the recycle bin or
// removed for good, and whether the code's amount or date differ from it.

#include "widgets/BaseFrm.h"

#include <memory>

struct SealCheck;

namespace Ui {
class frmVerify;
}

class TfrmVerify : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmVerify(QWidget* parent = nullptr);
    ~TfrmVerify() override;

    void btnVerifyClick();

protected:
    void FormShow() override;

private:
    void showCheck(const SealCheck& check);
    void setVerdict(const QString& text, bool good);

    std::unique_ptr<Ui::frmVerify> ui;
};
