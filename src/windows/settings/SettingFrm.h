#pragma once
// The settings window: what a receipt prints besides its data (title, side
// label, bottom remark), the print offsets, the entry window's line rows,
// decimals and money symbol, and the name of the desktop shortcut.
//
// The entry window ("frmEdit"), once it exists, follows the line rows and the
// decimals at once. It may provide
//     Q_INVOKABLE void SetLineRows(int lineRows);   // line grid: lineRows + 1 rows
//     Q_INVOKABLE void SetDecimalDigits(int digits); // both grids show "%.<digits>f"
// Without SetLineRows its line grid "sgAdd" gets the rows directly.

#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmSetting;
}

class TfrmSetting : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSetting(QWidget* parent = nullptr);
    ~TfrmSetting() override;

    // Loads the settings, shows them and applies them to the entry window.
    void InitSetting();
    void btnSaveClick();
    void edtSgAddRowsChange();
    void edtShortcutNameChange();
    void btnResetShortcutNameClick();
    void btnCreateShortcutClick();

protected:
    void FormShow() override;

private:
    void showSetting();

    std::unique_ptr<Ui::frmSetting> ui;
};
