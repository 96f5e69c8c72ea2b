// The history grid over 100,000 receipts: binding (time and memory), one find
// keystroke, sorting by a column, exporting to .xls; and reading a 10,000-row
// workbook. Prints figures; never fails a build.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/xls/XlsReader.h"
#include "core/xls/XlsWriter.h"
#include "windows/history/ListFrm.h"
#include "BenchData.h"
#include "Summary.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

namespace {

// Below a million, so the six-digit padding in fill gives every receipt number the same length.
constexpr int kReceipts = 100000;

void fill()
{
    // A single transaction for all 100,000 inserts; a commit for each would make the fixture far
    // slower.
    Transaction t(QStringLiteral("bench"));
    const QString sql = QStringLiteral(
        "insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, Cashier, Creater, "
        "TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, School, Grade, StudentName, StudentPhone, "
        "IDCard, Address, Major, Teacher, Classtime, Classroom, PrintCount, StatusEditCount, DataEditCount) values "
        "(0, ?, ?, ?, '现金', '李会计', '王出纳', '超级管理员', 5, '伍', ?, '壹仟贰佰元整', ?, '壹仟元整', '', ?, ?, ?, "
        "?, ?, '幸福路 12 号', '数学', '张老师', '周六上午', '101 教室', 0, 0, 0)");
    for (int i = 0; i < kReceipts; ++i) {
        // For i = 7 this is 100 + 259 + 0.75 = 359.75. It is stored as text with nine decimals,
        // and the actual amount, nine tenths of it, as 323.775000000.
        const double total = 100 + (i * 37) % 5000 + (i % 4) * 0.25;
        InsertSQL(sql, {i % 50 == 0 ? QStringLiteral("作废") : QStringLiteral("正常"),
                        QStringLiteral("SJ2018%1").arg(i, 6, 10, QLatin1Char('0')),
                        QStringLiteral("2018-%1-%2 09:%3:00")
                            .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                            .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                            .arg(i % 60, 2, 10, QLatin1Char('0')),
                        QString::number(total, 'f', 9), QString::number(total * 0.9, 'f', 9),
                        QStringLiteral("第%1中学").arg(i % 20), QStringLiteral("%1年级").arg(i % 9 + 1),
                        QStringLiteral("学生%1").arg(i % 5000), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                        QStringLiteral("11010119900101%1").arg(i % 10000, 4, 10, QLatin1Char('0'))});
    }
    t.commit();
}

// Gives 25 columns: Selected and Id, then the 23 of the table. The field name serves as both the
// first and the third member of a column.
QList<GridColumn> historyColumns()
{
    const char* cols[][2] = {{"Status", "单据状态"},       {"ReceiptNo", "单据编号"},   {"ReceiptDate", "制单日期"},
                             {"Total", "应收金额"},        {"Actual", "实收金额"},      {"School", "学校信息"},
                             {"Grade", "班级信息"},        {"StudentName", "学生姓名"}, {"StudentPhone", "学生电话"},
                             {"IDCard", "身份证号"},       {"Address", "现在住址"},     {"Major", "上课内容"},
                             {"Teacher", "上课老师"},      {"Classtime", "上课时间"},   {"Classroom", "上课地点"},
                             {"Paytype", "收款方式"},      {"Accountant", "会计"},      {"Cashier", "出纳"},
                             {"Creater", "制单人"},        {"Remark", "收据备注"},      {"PrintCount", "打印次数"},
                             {"StatusEditCount", "状态修改次数"}, {"DataEditCount", "单据修改次数"}};
    QList<GridColumn> out{{QStringLiteral("Selected"), QStringLiteral("选择"), QStringLiteral("Selected"), 40, false, true},
                          {QStringLiteral("Id"), QString(), QStringLiteral("Id"), 40, false}};
    // The captions are Chinese and must be read as UTF-8; the field names are plain ASCII, so
    // Latin-1 is enough for them.
    for (const auto& c : cols)
        out.push_back({QString::fromLatin1(c[0]), QString::fromUtf8(c[1]), QString::fromLatin1(c[0]), 100});
    return out;
}

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = PrepareBenchData(dir);
    if (db.isEmpty()) return 1;
    fill();

    TDataGrid grid(QStringLiteral("tvList"));
    grid.setColumns(historyColumns());
    grid.setKeyField(QStringLiteral("ReceiptNO"));
    grid.setSummaryColumns({QStringLiteral("Total"), QStringLiteral("Actual")});
    grid.resize(1300, 700);
    grid.show();
    app.processEvents();

    double queryAlone;
    {
        QElapsedTimer q;
        q.start();
        Query only;
        GetQuery(only, QStringLiteral("select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id desc"));
        queryAlone = ms(q);
        std::printf("(the query alone: %.0f ms)\n", queryAlone);
    }
    const double rssBefore = MemoryMb("VmRSS:");
    const double peakBefore = MemoryMb("VmHWM:");
    QElapsedTimer t;
    t.start();
    BindcxGrid(&grid, QStringLiteral("select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id desc"));
    const double firstRows = ms(t);
    grid.finishLoading(); // every row in, as the figures below assume
    app.processEvents();
    const double bind = ms(t);
    const double rssAfter = MemoryMb("VmRSS:");
    const double peakAfter = MemoryMb("VmHWM:");

    t.start();
    grid.findEdit()->setText(QStringLiteral("学"));
    app.processEvents();
    const double immediateKey = ms(t);
    grid.findEdit()->clear();
    app.processEvents();
    // A second later, as a user who first looks at the list.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 1000) app.processEvents(QEventLoop::AllEvents, 50);
    t.start();
    grid.findEdit()->setText(QStringLiteral("学生12"));
    app.processEvents();
    const double firstKey = ms(t);
    t.start();
    grid.findEdit()->setText(QStringLiteral("学生123"));
    app.processEvents();
    const double nextKey = ms(t);
    const int found = grid.model()->shownRecordCount();
    grid.findEdit()->clear();
    app.processEvents();

    t.start();
    grid.view()->sortByColumn(grid.model()->columnIndex(QStringLiteral("Total")), Qt::DescendingOrder);
    app.processEvents();
    const double sortNumber = ms(t);
    t.start();
    grid.view()->sortByColumn(grid.model()->columnIndex(QStringLiteral("StudentName")), Qt::AscendingOrder);
    app.processEvents();
    const double sortText = ms(t);

    // The history tab as an operator opens it: "全部单据", then a quick range.
    grid.hide();
    Query exportRows = grid.model()->query();
    grid.setQuery(Query());
    app.processEvents();
    const double peakBeforeList = MemoryMb("VmHWM:");
    SetClock(QDateTime(QDate(2018, 12, 15), QTime(10, 0)));
    auto* list = new TfrmList;
    list->resize(1300, 700);
    t.start();
    list->show();
    app.processEvents();
    app.processEvents();
    const double openList = ms(t);
    const int listed = list->grid()->model()->recordCount();
    t.start();
    list->findChild<QComboBox*>(QStringLiteral("cbbQuickSelect"))->setCurrentIndex(4);
    const int inRange = list->grid()->model()->recordCount();
    app.processEvents();
    const double quickRange = ms(t);
    const double peakList = MemoryMb("VmHWM:");
    delete list;

    const QString xls = dir.filePath(QStringLiteral("export.xls"));
    t.start();
    grid.setQuery(std::move(exportRows));
    XlsTable table{QStringLiteral("历史记录"), grid.exportHeader(), grid.exportRows()};
    QString error;
    const bool written = WriteXls(xls, table, &error);
    const double exportMs = ms(t);

    // A 10,000-row workbook, as an import would read it.
    XlsTable small{QStringLiteral("学生"), table.header, table.rows.mid(0, 10000)};
    const QString smallPath = dir.filePath(QStringLiteral("small.xls"));
    WriteXls(smallPath, small, &error);
    QList<QStringList> rows;
    t.start();
    const bool read = ReadXlsFirstSheet(smallPath, &rows, &error);
    const double readMs = ms(t);


    std::printf("history grid over %d receipts, %d columns (release build, offscreen)\n", kReceipts,
                int(grid.model()->columns().size()));
    std::printf("%-44s %10s %10s\n", "", "measured", "target");
    std::printf("%-44s %8.0f ms\n", "bind the grid: the first rows shown", firstRows);
    std::printf("%-44s %8.0f ms %7s ms\n", "bind the grid: every row in", bind, "1000");
    std::printf("%-44s %8.0f MB %7s MB\n", "resident memory after binding", rssAfter, "300");
    std::printf("%-44s %8.0f MB\n", "  of which the binding added", rssAfter - rssBefore);
    std::printf("%-44s %8.0f MB\n", "peak resident memory before binding", peakBefore);
    std::printf("%-44s %8.0f MB\n", "peak resident memory after binding", peakAfter);
    std::printf("%-44s %8.0f ms\n", "keystroke at once after binding", immediateKey);
    std::printf("%-44s %8.0f ms %7s ms\n", "keystroke a second after binding", firstKey, "100");
    std::printf("%-44s %8.0f ms %7s ms  (%d rows found)\n", "next find keystroke", nextKey, "100", found);
    std::printf("%-44s %8.0f ms\n", "sort by a number column", sortNumber);
    std::printf("%-44s %8.0f ms\n", "sort by a text column", sortText);
    std::printf("%-44s %8.0f ms %7s ms  (%s)\n", "export to .xls", exportMs, "3000", written ? "written" : qPrintable(error));
    std::printf("%-44s %8.0f ms %7s ms  (%s, %d rows)\n", "read a 10,000-row workbook", readMs, "500",
                read ? "read" : qPrintable(error), int(rows.size()));
    std::printf("%-44s %8.0f MB\n", "peak resident memory before the history tab", peakBeforeList);
    std::printf("%-44s %8.0f ms %7s ms  (%d receipts)\n", "open the history tab (全部单据)", openList, "1000", listed);
    std::printf("%-44s %8.0f ms %7s ms\n", "quick range to 本月", quickRange, "1000");
    std::printf("%-44s %8d\n", "  receipts in that month", inRange);
    std::printf("%-44s %8.0f MB\n", "peak resident memory with the history tab", peakList);
    std::printf("%-44s %8.0f MB\n", "peak resident memory after the export", MemoryMb("VmHWM:"));
    PrintSummary("history_bind_ms", bind, "ms", queryAlone);
    PrintSummary("history_open_ms", openList, "ms", queryAlone);
    PrintSummary("history_find_ms", std::max(firstKey, nextKey), "ms");
    PrintSummary("history_sort_ms", std::max(sortNumber, sortText), "ms");
    PrintSummary("history_peak_mb", peakList, "MB");
    PrintSummary("export_xls_ms", exportMs, "ms");
    return 0;
}
