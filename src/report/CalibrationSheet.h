#pragma once
// The calibration sheet: a page of the current template's paper with
// millimetre rulers along the top and left edges and two crosses at known
// places, drawn where a receipt printed now would put them (shifted by the
// print offsets, as ApplyPrintOffsets shifts Page1). The operator measures
// where cross A landed; PrintCalibration turns that into new offsets.
//
// The sheet is a prepared report, so the preview, the printer dialog and the
// PDF export of receipts print it unchanged.

#include "report/ReportEngine.h"

#include <QPoint>
#include <QString>
#include <optional>

namespace report {

struct CalibrationSheet
{
    QString templateName;
    double width = 0, height = 0; // mm, the paper as laid out
    bool landscape = false;       // how the template feeds it
    bool showPrintDialog = true;
    int topOffset = 0, leftOffset = 0; // the offsets the crosses are drawn with

    // Where the crosses belong: whole mm from the paper's left and top edges,
    // before the offsets. B is left out on paper too small for two crosses.
    QPoint crossA;
    std::optional<QPoint> crossB;
};

// Ruler ticks (mm): every millimetre, longer at 5 and 10.
constexpr double kRulerTickMm = 2, kRulerTick5Mm = 3.5, kRulerTick10Mm = 5;
// Half the length of a cross's arms (mm).
constexpr double kCrossArmMm = 6;

// The sheet for a page of the given size (mm as laid out) and offsets.
CalibrationSheet MakeCalibrationSheet(double width, double height, int topOffset, int leftOffset);

// The sheet for page "Page1" of the template file. False with *message saying
// why (unreadable file, no Page1), in the words printing uses.
bool CalibrationSheetForTemplate(const QString& templatePath, int topOffset, int leftOffset,
                                 CalibrationSheet* out, QString* message);

// One page: the rulers at the paper's edges, the crosses at their places plus
// the offsets, and the instruction in Chinese.
PreparedReport PrepareCalibrationSheet(const CalibrationSheet& sheet);

} // namespace report
