#include "widgets/ExportFile.h"

#include "core/base/AppContext.h"
#include "core/settings/ExportFolder.h"
#include "core/xls/XlsWriter.h"
#include "core/xls/XlsxWriter.h"
#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "widgets/ProgressDialog.h"
#include "widgets/Shell.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kXlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString kXlsFilter = QStringLiteral("Excel 97-2003 工作簿 (*.xls)");
} // namespace

QString ExportFileName(const QString& stem)
{
    return stem + QStringLiteral("（导出日期") + DateText(Now().date()) + QStringLiteral("）.xlsx");
}

QString ExportFilters()
{
    return kXlsxFilter + QStringLiteral(";;") + kXlsFilter;
}

WorkbookFormat ExportFormatOf(QString* path, const QString& chosenFilter)
{
    const QString suffix = QFileInfo(*path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return WorkbookFormat::Xlsx;
    if (suffix == QLatin1String("xls")) return WorkbookFormat::Xls;
    const bool xls = chosenFilter == kXlsFilter;
    *path += xls ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
    return xls ? WorkbookFormat::Xls : WorkbookFormat::Xlsx;
}

bool ExportWorkbook(QWidget* parent, const QString& stem, const std::function<XlsTable()>& makeTable,
                    bool openAfter)
{
    const QString proposed = QDir(ExportFolder()).filePath(ExportFileName(stem));
    QString filter;
    QString path = GetSaveFileName(parent, QStringLiteral("导出"), proposed, ExportFilters(), &filter);
    if (path.trimmed().isEmpty()) return false;
    const WorkbookFormat format = ExportFormatOf(&path, filter);
    XlsTable table;
    {
        BusyCursor busy;
        table = makeTable();
    }
    TProgressDialog progress(QStringLiteral("正在导出 %1 行…").arg(table.rows.size()), parent);
    QString error;
    const bool written = format == WorkbookFormat::Xlsx ? WriteXlsx(path, table, &error, &progress)
                                                        : WriteXls(path, table, &error, &progress);
    if (!written) {
        // Cancelled: nothing was written, nothing to say.
        if (!error.isEmpty()) ShowGeneralError(error);
        return false;
    }
    RememberExportFolder(path);
    ShowExported(path, openAfter);
    return true;
}
