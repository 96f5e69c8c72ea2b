// Exporting the history grid of 100,000 receipts to a workbook: the table the
// grid gives (kinds and widths), then the Excel 2007+ file through libxlsxwriter,
// then the same as Excel 97-2003; time, the peak resident memory (VmHWM) before
// and after each, and the file sizes. The .xlsx comes first, so that its peak is
// its own. Prints figures; never fails a build.

#include "core/db/Query.h"
#include "core/xls/XlsWriter.h"
#include "core/xls/XlsxWriter.h"
#include "widgets/grid/DataGrid.h"
#include "Summary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

void text(Query& q, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    q.appendText(utf8.constData(), int(utf8.size()));
}

// The columns of the history list that a school sees most.
Query receipts()
{
    Query q;
    q.open({QStringLiteral("Status"), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
            QStringLiteral("School"), QStringLiteral("Grade"), QStringLiteral("StudentName"),
            QStringLiteral("StudentPhone"), QStringLiteral("IDCard"), QStringLiteral("Total"), QStringLiteral("Actual"),
            QStringLiteral("Paytype"), QStringLiteral("Teacher"), QStringLiteral("Remark"), QStringLiteral("PrintCount")});
    q.reserve(kRows);
    const QDateTime start(QDate(2018, 1, 1), QTime(8, 0));
    for (int i = 0; i < kRows; ++i) {
        text(q, i % 50 == 0 ? QStringLiteral("作废") : QStringLiteral("正常"));
        text(q, QStringLiteral("SJ%1").arg(i, 10, 10, QLatin1Char('0')));
        text(q, start.addSecs(qint64(i) * 97).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        text(q, QStringLiteral("第%1中学").arg(i % 12));
        text(q, QStringLiteral("%1年级%2班").arg(i % 6 + 1).arg(i % 9 + 1));
        text(q, QStringLiteral("学生%1").arg(i));
        text(q, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')));
        text(q, QStringLiteral("1101051990%1").arg(i, 8, 10, QLatin1Char('0')));
        q.appendFloat(1200.5 + i % 300);
        q.appendFloat(1000 + (i % 300) * 0.01);
        text(q, QStringLiteral("现金"));
        text(q, QStringLiteral("张老师"));
        text(q, i % 3 == 0 ? QStringLiteral("含教材费") : QString());
        q.appendInteger(i % 4);
        q.endRow();
    }
    return q;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    TDataGrid grid(QStringLiteral("tvList"));
    QList<GridColumn> columns;
    const Query q = receipts();
    for (const QString& field : q.fieldNames())
        columns.push_back({field, field, field, 100});
    SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("Total"), QStringLiteral("Actual")});
    SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("ReceiptDate")});
    SetColumnDisplay(columns, GridDisplay::Phone, {QStringLiteral("StudentPhone")});
    SetColumnDisplay(columns, GridDisplay::IdCard, {QStringLiteral("IDCard")});
    grid.setColumns(columns);
    grid.setQuery(q);
    app.processEvents();
    const double peakBound = MemoryMb("VmHWM:");

    QElapsedTimer t;
    t.start();
    const XlsTable table = grid.exportTable(QStringLiteral("历史记录"));
    const double tableMs = ms(t);
    const double peakTable = MemoryMb("VmHWM:");

    const QString xlsx = QDir(dir.path()).filePath(QStringLiteral("历史记录.xlsx"));
    QString error;
    t.start();
    const bool xlsxWritten = WriteXlsx(xlsx, table, &error);
    const double xlsxMs = ms(t);
    const double peakXlsx = MemoryMb("VmHWM:");
    const QString xlsxError = error;

    const QString xls = QDir(dir.path()).filePath(QStringLiteral("历史记录.xls"));
    t.start();
    const bool xlsWritten = WriteXls(xls, table, &error);
    const double xlsMs = ms(t);
    const double peakXls = MemoryMb("VmHWM:");

    std::printf("export of the history grid: %d rows, %d columns (release build)\n", kRows, int(table.header.size()));
    std::printf("%-44s %10s %10s\n", "", "measured", "target");
    std::printf("%-44s %8.0f ms\n", "the grid's table (kinds, widths)", tableMs);
    std::printf("%-44s %8.0f ms %7s ms  (%s, %.1f MB)\n", "write the .xlsx", xlsxMs, "3000",
                xlsxWritten ? "written" : qPrintable(xlsxError), QFileInfo(xlsx).size() / 1048576.0);
    std::printf("%-44s %8.0f ms %7s ms\n", "  table and .xlsx together", tableMs + xlsxMs, "3000");
    std::printf("%-44s %8.0f ms          (%s, %.1f MB)\n", "write the .xls (for comparison)", xlsMs,
                xlsWritten ? "written" : qPrintable(error), QFileInfo(xls).size() / 1048576.0);
    std::printf("%-44s %8.0f MB\n", "peak resident memory with the grid bound", peakBound);
    std::printf("%-44s %8.0f MB\n", "  after the grid's table", peakTable);
    std::printf("%-44s %8.0f MB\n", "  after the .xlsx", peakXlsx);
    std::printf("%-44s %8.0f MB\n", "  after the .xls", peakXls);
    return xlsxWritten && xlsWritten ? 0 : 1;
}
