// The student import: a workbook of 10,000 student rows under its title row,
// through the student window's import window, into a database that already
// holds 10,000 students; a tenth of the rows are duplicates of stored ones.
// Loading the sheet into the staging grid and the import (with the rebinding
// of the student grid it ends with) are timed apart. Then reading a 10,000-row
// .xlsx (the workbook reader's answer alone, and into the staging grid), and
// workbooks with one stray cell in the sheet's last cell. Prints figures; never
// fails a build.

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "core/xls/XlsReader.h"
#include "core/xls/XlsWriter.h"
#include "windows/masterdata/ImportStudentFrm.h"
#include "windows/masterdata/StudentFrm.h"
#include "BenchData.h"
#include "support/FixtureWorkbooks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int kStored = 10000;
constexpr int kRows = 10000;

QString name(int i)
{
    return QStringLiteral("学生%1").arg(i);
}
QString grade(int i)
{
    return QStringLiteral("%1年级%2班").arg(i % 9 + 1).arg(i % 7 + 1);
}

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (PrepareBenchData(dir).isEmpty()) return 1;
    Messages::setTestMode(true); // no boxes, and the file dialog answers from the queue

    // Stored students: names 0 … 9,999; the workbook holds names 9,000 … 18,999,
    // so its first thousand rows are duplicates.
    {
        Transaction t(QStringLiteral("bench"));
        for (int i = 0; i < kStored; ++i)
            InsertSQL(QStringLiteral(
                          "insert into tb_Student (School, Grade, StudentName, StudentPhone, IDCard, "
                          "Address, Major, Teacher, Classtime, Classroom) values "
                          "('第一中学', ?, ?, '13800000000', '110101199001011234', '幸福路 12 号', '数学', "
                          "'张老师', '周六上午', '101 教室')"),
                      {grade(i), name(i)});
        t.commit();
    }
    XlsTable book;
    book.header = QStringList{"学校信息", "班级信息", "学生姓名", "学生电话", "身份证号",
                              "现住地址", "上课内容", "上课老师", "上课时间", "上课地点"};
    for (int i = kStored - 1000; i < kStored - 1000 + kRows; ++i)
        book.rows.append({QStringLiteral("第二中学"), grade(i), name(i), 13900000000.0 + i,
                          QStringLiteral("11010119900101%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                          QStringLiteral("光明路 %1 号").arg(i % 300), QStringLiteral("英语"),
                          QStringLiteral("李老师"), QStringLiteral("周日下午"), QStringLiteral("202 教室")});
    const QString path = dir.filePath(QStringLiteral("students.xls"));
    QString error;
    if (!WriteXls(path, book, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    TfrmStudent students;
    students.show();
    QCoreApplication::processEvents();
    students.findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
    auto& window = *students.findChild<TfrmImportStudent*>();
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    Messages::setNextFileName(path);
    window.findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
    const double load = ms(t);
    const int loaded = window.findChild<QTableWidget*>(QStringLiteral("sg"))->rowCount();

    t.restart();
    window.findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
    const double import = ms(t);
    const QString result = window.findChild<QLabel*>(QStringLiteral("lblMsg"))->text();

    t.restart();
    students.BindStudent();
    const double rebind = ms(t);

#ifdef NDEBUG
    const char* build = "release";
#else
    const char* build = "debug";
#endif
    std::printf("student import: %d rows under a title row into %d stored students (%s build, offscreen)\n",
                kRows, kStored, build);
    std::printf("  read sheet + fill staging grid     %8.1f ms  (%d rows)\n", load, loaded);
    std::printf("  import, student grid rebound       %8.1f ms  %s\n", import, qPrintable(result));
    std::printf("    rebinding %d students alone     %8.1f ms\n", students.grid()->model()->recordCount(),
                rebind);

    // The same rows as an .xlsx, written part by part by the tests' script.
    const QString xlsx = dir.filePath(QStringLiteral("students.xlsx"));
    if (!MakeWorkbook(QStringLiteral("rows"), xlsx, kRows, &error)) {
        std::fprintf(stderr, "no .xlsx written: %s\n", qPrintable(error));
        return 1;
    }
    double best = 1e9;
    qsizetype cells = 0;
    for (int run = 0; run < 5; ++run) {
        WorkbookSheet sheet;
        t.restart();
        if (!ReadWorkbookFirstSheet(xlsx, &sheet, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        best = std::min(best, ms(t));
        cells = sheet.cells.size();
    }
    t.restart();
    Messages::setNextFileName(xlsx);
    window.findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
    const double xlsxLoad = ms(t);
    std::printf("  read the rows as .xlsx (answer)    %8.1f ms  best of 5, %lld cells (target <= 500 ms)\n",
                best, static_cast<long long>(cells));
    std::printf("    and into the staging grid        %8.1f ms  (%d rows)\n", xlsxLoad,
                window.findChild<QTableWidget*>(QStringLiteral("sg"))->rowCount());

    // Two students and an "x" in the sheet's last cell (the 65,536 x 256 grid
    // once took 43 s and 3.7 GB).
    const QString strayXlsx = dir.filePath(QStringLiteral("stray.xlsx"));
    MakeWorkbook(QStringLiteral("stray"), strayXlsx);
    for (const QString& stray : {FixtureWorkbook(QStringLiteral("stray-cell.xls")), strayXlsx}) {
        t.restart();
        Messages::setNextFileName(stray);
        window.findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
        const bool xls = stray.endsWith(QLatin1String(".xls"));
        std::printf("  stray cell in %-20s %8.1f ms  (%d rows staged)\n",
                    xls ? "IV65536 (.xls)" : "XFD1048576 (.xlsx)", ms(t),
                    window.findChild<QTableWidget*>(QStringLiteral("sg"))->rowCount());
    }
    return 0;
}
