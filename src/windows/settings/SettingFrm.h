#pragma once
// The settings window: what a receipt prints besides its data (title, side
// label, bottom remark), the print offsets, the entry window's line rows,
// decimals and money symbol, and the name of the desktop shortcut.
//
// The entry window ("frmEdit"), once it exists, follows the line rows and the
// decimals at once. It may provide
//     Q_INVOKABLE void SetLineRows(int lineRows);   // line grid: lineRows + 1 rows
//     Q_INVOKABLE void SetDecimalDigits(int digits); // both grids show "%.<digits>f"
// Without SetLineRows its line grid "sgAdd" gets the rows directly. The calls
// go by name, not through TfrmEdit, so that any window offering them follows
// (the window tests stand one in).
//
// 打印校准页 prints the calibration sheet on the current template's paper
// with the stored offsets; 输入测量结果 (also opened after the sheet was
// printed) turns where its cross landed into new offsets, stored and shown here.
//
// 备份副本目录 (this computer's Config.ini, BackupCopyFolder) is the second
// place each automatic backup is copied to.

#include "core/settings/PrintCalibration.h"
#include "widgets/BaseFrm.h"

#include <memory>
#include <optional>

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
    void btnPrintCalibrationClick();
    void btnCalibrateClick();
    // 更换数据库密钥: the file re-encrypted under a new random key.
    void btnChangeDBKeyClick();
    // 备份副本目录: chosen in a folder dialog; stored with 保存.
    void btnBackupCopyFolderClick();

protected:
    void FormShow() override;

private:
    void showSetting();
    // The current template's file for the calibration sheet; empty after saying
    // why there is none (offsets edited but not saved, no template to print with).
    QString calibrationTemplate();
    // Offsets stored by the calibration go into the boxes.
    void showSavedOffsets(const std::optional<PrintOffsets>& saved);

    std::unique_ptr<Ui::frmSetting> ui;
};
