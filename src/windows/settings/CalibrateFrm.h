#pragma once
// Entering where cross A of the calibration sheet landed on paper. The window
// shows the offsets the sheet was printed with (原值) and, as the distances are
// typed, the offsets that bring the cross back onto its place (新值); 保存
// stores them in tb_Setting and AppState::Setting, as the settings window does.

#include "core/settings/PrintCalibration.h"
#include "report/CalibrationSheet.h"
#include "widgets/BaseFrm.h"

#include <memory>
#include <optional>

class QLineEdit;

namespace Ui {
class frmCalibrate;
}

class TfrmCalibrate : public TfrmBase
{
    Q_OBJECT
public:
    // The sheet as it was printed: its crosses, paper and offsets.
    explicit TfrmCalibrate(const report::CalibrationSheet& sheet, QWidget* parent = nullptr);
    ~TfrmCalibrate() override;

    // The offsets stored by 保存 (the window then closes as accepted).
    PrintOffsets savedOffsets() const { return m_saved; }

    void btnSaveClick();

private:
    // The new offsets from the two boxes; otherwise *problem says what is
    // wrong and *box is the box to correct.
    std::optional<PrintOffsets> corrected(QString* problem, QLineEdit** box) const;
    void showNewValues();

    std::unique_ptr<Ui::frmCalibrate> ui;
    report::CalibrationSheet m_sheet;
    PrintOffsets m_saved;
};
