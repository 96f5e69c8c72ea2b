#pragma once
// Printing the calibration sheet and entering what was measured on it, shared
// by the settings window (打印校准页, 输入测量结果) and the first start.
//
// The sheet has the paper of the template given and shows the stored offsets
// (AppState::Setting): where a receipt printed now would put its content. Once
// the sheet went to the printer, the distances measured on it are asked for
// (TfrmCalibrate), which stores the new offsets.

#include "core/settings/PrintCalibration.h"

#include <QString>
#include <optional>

class QWidget;

// Previews and prints the sheet, then asks for the distances. The offsets
// stored then; nothing when the sheet was not printed, the distances were not
// entered, or there is no sheet for the template (said why).
std::optional<PrintOffsets> PrintCalibrationSheet(const QString& templatePath, QWidget* parent);
// Only the distances, measured on a sheet printed before.
std::optional<PrintOffsets> EnterCalibrationMeasurements(const QString& templatePath, QWidget* parent);
