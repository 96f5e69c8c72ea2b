#include "windows/settings/CalibrationPrint.h"

#include "core/base/AppContext.h"
#include "report/CalibrationSheet.h"
#include "widgets/Messages.h"
#include "windows/report/PreviewFrm.h"
#include "windows/settings/CalibrateFrm.h"

namespace {
bool sheetFor(const QString& templatePath, report::CalibrationSheet* sheet)
{
    const TSetting& s = AppState::Setting;
    QString message;
    if (report::CalibrationSheetForTemplate(templatePath, s.TopMargin, s.LeftMargin, sheet, &message)) return true;
    ShowError(message);
    return false;
}

std::optional<PrintOffsets> measure(const report::CalibrationSheet& sheet, QWidget* parent)
{
    TfrmCalibrate dialog(sheet, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.savedOffsets();
}
} // namespace

std::optional<PrintOffsets> PrintCalibrationSheet(const QString& templatePath, QWidget* parent)
{
    report::CalibrationSheet sheet;
    if (!sheetFor(templatePath, &sheet)) return std::nullopt;
    bool printed = false;
    // The preview shows the pages without copying them: they must outlive it.
    const report::PreparedReport prepared = report::PrepareCalibrationSheet(sheet);
    TfrmPreview preview(prepared, parent);
    preview.setDocumentName(QStringLiteral("校准页"));
    QObject::connect(&preview, &TfrmPreview::printed, &preview, [&] {
        printed = true;
        preview.accept();
    });
    preview.exec();
    // The sheet is on paper: next come the distances measured on it.
    if (!printed) return std::nullopt;
    return measure(sheet, parent);
}

std::optional<PrintOffsets> EnterCalibrationMeasurements(const QString& templatePath, QWidget* parent)
{
    report::CalibrationSheet sheet;
    if (!sheetFor(templatePath, &sheet)) return std::nullopt;
    return measure(sheet, parent);
}
