// The import windows driven by object names: loading a workbook into the staging
// grid, the counts of an import and of a second one, the title-row option, cells
// corrected in the grid, numbers read as their digits, unreadable files, and a
// long import that keeps the window alive.

#include "widgets/Messages.h"
#include "widgets/ProgressDialog.h"
#include "widgets/Shell.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "core/xls/XlsWriter.h"
#include "windows/masterdata/ImportProductFrm.h"
#include "windows/masterdata/ImportStudentFrm.h"
#include "windows/masterdata/ProductFrm.h"
#include "windows/masterdata/StudentFrm.h"
#include "support/FixtureWorkbooks.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
QTableWidget* sg(QWidget* w)
{
    return child<QTableWidget>(w, "sg");
}

// The name is appended to env.dir() as it stands, with no separator added. A failed write only
// warns and the path is returned all the same, so the trouble shows later, when the test checks
// what was loaded.
QString writeBook(const TestEnv& env, const char* name, const QStringList& title,
                  const QList<QVariantList>& rows)
{
    const QString path = env.dir() + QString::fromLatin1(name);
    XlsTable t;
    t.header = title;
    t.rows = rows;
    QString error;
    if (!WriteXls(path, t, &error)) qWarning("%s", qPrintable(error));
    return path;
}

// The columns are in the order studentRow fills them. The staging grid puts a row number in front,
// so the student name, index 2 here, is column 3 there.
const QStringList kStudentTitle{"学校信息", "班级信息", "学生姓名", "学生电话", "身份证号",
                                "现住地址", "上课内容", "上课老师", "上课时间", "上课地点"};

// Only grade, name and phone vary between rows. The phone is a QVariant so that a test can write a
// numeric cell instead of text.
QVariantList studentRow(const char* grade, const char* name,
                        const QVariant& phone = QStringLiteral("13800000000"))
{
    return {
        QStringLiteral("一中"), QString::fromUtf8(grade), QString::fromUtf8(name), phone,
        QStringLiteral("110"),  QStringLiteral("东街"),   QStringLiteral("书法"),  QStringLiteral("王老师"),
        QStringLiteral("周六"), QStringLiteral("201")};
}

QStringList stored(const QString& sql)
{
    return GetValueList(sql);
}

// Every row as its cells in their shortest text, joined by "|".
QStringList storedRows(const QString& sql)
{
    Query q;
    QStringList out;
    // A failed query gives an empty list, which then differs from the rows a test expects.
    if (!GetQuery(q, sql)) return out;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c)
            cells << q.asString(r, c);
        out << cells.join(u'|');
    }
    return out;
}
} // namespace

class ImportTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    // Opens the student window and, through its 导入 button, the import window.
    std::pair<TfrmStudent*, TfrmImportStudent*> openStudents()
    {
        auto* students = WindowRegistry::get<TfrmStudent>(QStringLiteral("frmStudent"));
        students->show();
        QCoreApplication::processEvents();
        click(students, "btnImport");
        // The import window is found as a child of the student window; the pointer is null if the
        // button opened none.
        auto* import = students->findChild<TfrmImportStudent*>();
        return {students, import};
    }

    void choose(QWidget* import, const QString& path)
    {
        // The answer must be in place before the click, since the click itself runs the file
        // selection. An empty path stands for a cancelled dialog.
        Messages::setNextFileName(path);
        click(import, "btnSelect");
    }

private Q_SLOTS:
    void init() { env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser); }
    void cleanup()
    {
        // The fee item test installs an opener that refers to one of its local variables, so it
        // must not outlive that test.
        SetShellOpener(nullptr);
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void importTwiceThenWithTheTitleRow()
    {
        auto [students, import] = openStudents();
        QVERIFY(import && import->isVisible());
        QCOMPARE(import->windowTitle(), QStringLiteral("批量导入学生信息"));
        QVERIFY(child<QCheckBox>(import, "chkFirstTitle")->isChecked());

        // The name 张三 appears in two classes, and both rows are expected to be stored: the same
        // name in another class is no duplicate.
        const QString path =
            writeBook(*env, "students.xls", kStudentTitle,
                      {studentRow("一班", "张三"), studentRow("一班", "李四"), studentRow("二班", "张三")});
        choose(import, path);
        QCOMPARE(child<QLineEdit>(import, "edtExcel")->text(), path);
        QCOMPARE(msg(import), QStringLiteral("总数：3"));
        QCOMPARE(sg(import)->rowCount(), 3);
        QCOMPARE(sg(import)->horizontalHeaderItem(0)->text(), QStringLiteral("行号"));
        QCOMPARE(sg(import)->horizontalHeaderItem(3)->text(), QStringLiteral("学生姓名"));
        // Row numbers count from 1 and leave out the title, so the third student, at index 2,
        // shows 3.
        QCOMPARE(sg(import)->item(2, 0)->text(), QStringLiteral("3"));
        QCOMPARE(sg(import)->item(2, 3)->text(), QStringLiteral("张三"));

        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 3，成功 3，重复 0"));
        QCOMPARE(students->grid()->model()->recordCount(), 3); // the owner's grid is rebound
        // The rows are still in the staging grid after an import, so a second press offers the
        // same three again and all are found stored.
        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 3，成功 0，重复 3"));

        // With the option cleared the title row is a record as well; the total stays.
        child<QCheckBox>(import, "chkFirstTitle")->setChecked(false);
        click(import, "btnImport");
        // Four records are tried, the title and three known students, so 1 stored and 3 repeated
        // add up to one more than the total shown.
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 3，成功 1，重复 3"));
        QCOMPARE(stored(QStringLiteral("select count(*) from tb_Student where StudentName = '学生姓名'")),
                 QStringList{"1"});
        QCOMPARE(students->grid()->model()->recordCount(), 4);
    }

    void blankNamesCorrectedCellsAndNumbers()
    {
        auto [students, import] = openStudents();
        // The phones are numeric cells: the long one must come out as plain digits without an
        // exponent, and 2.5 must keep its fraction. Two names are blank, one empty and one only
        // spaces.
        const QString path = writeBook(*env, "students.xls", kStudentTitle,
                                       {studentRow("一班", "张三", 13812345678.0), studentRow("一班", ""),
                                        studentRow("二班", "李四", 2.5), studentRow("一班", "  ")});
        choose(import, path);
        QCOMPARE(sg(import)->item(0, 4)->text(), QStringLiteral("13812345678"));
        // The import takes its values from the grid and not from the file again, so 王五 is stored
        // and 李四 is not.
        sg(import)->item(2, 3)->setText(QStringLiteral("王五")); // corrected before importing
        click(import, "btnImport");
        // The two rows with blank names are not stored and are counted as repeated: 4 = 2 + 2.
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 4，成功 2，重复 2"));
        QCOMPARE(storedRows(QStringLiteral("select StudentName, StudentPhone from tb_Student order by Id")),
                 (QStringList{"张三|13812345678", "王五|2.5"}));
    }

    void unreadableFileLeavesTheGrid()
    {
        auto [students, import] = openStudents();
        choose(import, writeBook(*env, "good.xls", kStudentTitle, {studentRow("一班", "张三")}));
        QCOMPARE(sg(import)->rowCount(), 1);
        // Drops messages shown so far, so that each round below sees just its own.
        Messages::takeShown();

        // Text that is no workbook, and an exported sheet with one byte changed on
        // which the workbook parser crashes (the window lives on).
        const QString bad = env->dir() + QStringLiteral("bad.xls");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a workbook at all, only some text that looks nothing like one");
        f.close();
        const QString damaged = env->dir() + QStringLiteral("damaged.xls");
        // The fixture is located from this source file's folder and copied, so the window opens
        // the copy and not the stored original.
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                QStringLiteral("/../data/fixtures/damaged-cell-record.xls"),
                            damaged));
        // The order matters for the last check of this test, which expects the path of the file
        // tried last.
        for (const QString& file : {damaged, bad}) {
            choose(import, file);
            const QList<Messages::Shown> shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.at(0).caption, QStringLiteral("错误"));
            QVERIFY2(shown.at(0).text.contains(QFileInfo(file).fileName()), qPrintable(shown.at(0).text));
            // The box takes the new path even though reading failed, while the grid and the count
            // stay those of the good workbook.
            QCOMPARE(child<QLineEdit>(import, "edtExcel")->text(), file);
            QCOMPARE(sg(import)->rowCount(), 1);
            QCOMPARE(sg(import)->item(0, 3)->text(), QStringLiteral("张三"));
            QCOMPARE(msg(import), QStringLiteral("总数：1"));
        }

        // A cancelled dialog changes nothing at all.
        choose(import, QString());
        QCOMPARE(child<QLineEdit>(import, "edtExcel")->text(), bad);
    }

    // Two students and an "x" in the last cell of the sheet, saved by LibreOffice
    // as .xls and written as .xlsx: two rows of the imported columns, at once.
    void strayCellFarAwayStagesTwoRows()
    {
        auto [students, import] = openStudents();
        const QString xlsx = env->dir() + QStringLiteral("stray.xlsx");
        QString why;
        QVERIFY2(MakeWorkbook(QStringLiteral("stray"), xlsx, -1, &why), qPrintable(why));
        const QString xls = FixtureWorkbook(QStringLiteral("stray-cell.xls"));
        for (const QString& file : {xls, xlsx}) {
            QElapsedTimer timer;
            timer.start();
            choose(import, file);
            // Far below a second on a quiet machine; the 65,536 x 256 grid took 43 s.
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(Messages::takeShown().size(), 0);
            QCOMPARE(msg(import), QStringLiteral("总数：2"));
            QCOMPARE(sg(import)->rowCount(), 2);
            QCOMPARE(sg(import)->columnCount(), 1 + int(kStudentTitle.size()));
            QCOMPARE(sg(import)->horizontalHeaderItem(4)->text(), QStringLiteral("学生电话"));
            QCOMPARE(sg(import)->item(1, 3)->text(), QStringLiteral("学生1"));
            QCOMPARE(sg(import)->item(1, 4)->text(), QStringLiteral("13800000001"));
        }
        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 2，成功 2，重复 0"));
        QCOMPARE(storedRows(
                     QStringLiteral("select School, StudentName, StudentPhone from tb_Student order by Id")),
                 (QStringList{"一中|学生0|13800000000", "一中|学生1|13800000001"}));
    }

    // A ZIP bomb and a package declaring entities: a message each, the grid as it was,
    // and the next workbook loads.
    void hostileWorkbooksGiveAMessage()
    {
        auto [students, import] = openStudents();
        choose(import, writeBook(*env, "good.xls", kStudentTitle, {studentRow("一班", "张三")}));
        Messages::takeShown();
        for (const char* kind : {"bomb", "entities"}) {
            const QString file = env->dir() + QString::fromLatin1(kind) + QStringLiteral(".xlsx");
            QString why;
            QVERIFY2(MakeWorkbook(QString::fromLatin1(kind), file, -1, &why), qPrintable(why));
            choose(import, file);
            const QList<Messages::Shown> shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.at(0).text.contains(QFileInfo(file).fileName()), qPrintable(shown.at(0).text));
            QCOMPARE(sg(import)->rowCount(), 1);
            QCOMPARE(sg(import)->item(0, 3)->text(), QStringLiteral("张三"));
        }
        choose(import, writeBook(*env, "next.xls", kStudentTitle,
                                 {studentRow("二班", "李四"), studentRow("二班", "王五")}));
        QCOMPARE(Messages::takeShown().size(), 0);
        QCOMPARE(msg(import), QStringLiteral("总数：2"));
    }

    void nothingLoadedImportsNothing()
    {
        auto [students, import] = openStudents();
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数: 0"));
        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 0，成功 0，重复 0"));
        // With no workbook loaded there is no title row either, so clearing the option must not
        // add a record.
        child<QCheckBox>(import, "chkFirstTitle")->setChecked(false);
        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 0，成功 0，重复 0"));
        QCOMPARE(stored(QStringLiteral("select count(*) from tb_Student")), QStringList{"0"});
    }

    void feeItemsAndTheTemplateFolder()
    {
        auto* products = WindowRegistry::get<TfrmProduct>(QStringLiteral("frmProduct"));
        products->show();
        QCoreApplication::processEvents();
        click(products, "btnImport");
        auto* import = products->findChild<TfrmImportProduct*>();
        QVERIFY(import && import->isVisible());
        QCOMPARE(import->windowTitle(), QStringLiteral("批量导入收费项目"));

        // Both items carry the code A01 and both must be stored, so a code alone does not make a
        // repeat. The first has a price of 100, a discount of 8.8 and a discounted price of 90,
        // where calculation would give 88.
        const QString path = writeBook(
            *env, "items.xls", {"收费编号", "收费名称", "单位", "原价", "折扣", "折后价", "备注"},
            {{QStringLiteral("A01"), QStringLiteral("学费"), QStringLiteral("期"), 100, 8.8, 90, QString()},
             {QStringLiteral("A01"), QStringLiteral("书费"), QStringLiteral("本"), 20, 10, 20,
              QStringLiteral("教材")}});
        choose(import, path);
        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 2，成功 2，重复 0"));
        QCOMPARE(products->grid()->model()->recordCount(), 2);
        // Expecting 90 shows that the discounted price is kept as the sheet gives it. The empty
        // remark leaves the first row ending in a bare "|".
        QCOMPARE(storedRows(QStringLiteral(
                     "select Name, Discount, DiscountPrice, Remark from tb_Product order by Id")),
                 (QStringList{"学费|8.8|90|", "书费|10|20|教材"}));

        QString opened;
        // Catches the target in a variable, so the test can compare it and no real folder is
        // opened.
        SetShellOpener([&opened](const QString& target) { opened = target; });
        click(import, "btnOpenPath");
        QCOMPARE(opened, ProgramDir());
    }

    // Cancelled in its progress dialog, an import stores nothing of what it had
    // inserted; the next one stores every row.
    void cancelledImportStoresNothing()
    {
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_Student (School, Grade, StudentName) values ('一中', '一班', '早到')")));
        const int rows = TfrmImportBase::kBatchRows + 500;
        QList<QVariantList> book;
        for (int i = 0; i < rows; ++i) {
            book.append(studentRow("二班", ""));
            book.last()[2] = QStringLiteral("学生%1").arg(i);
        }
        auto [students, import] = openStudents();
        choose(import, writeBook(*env, "cancel.xls", kStudentTitle, book));
        ProgressDialogs::setCancelAt(rows - 10);
        click(import, "btnImport");
        QCOMPARE(ProgressDialogs::takeJobs(), QStringList{QStringLiteral("正在导入 %1 行…").arg(rows)});
        QCOMPARE(msg(import), QStringLiteral("导入已取消，没有保存任何记录"));
        QCOMPARE(stored(QStringLiteral("select StudentName from tb_Student")), QStringList{QStringLiteral("早到")});
        QVERIFY(!InTransaction());
        QVERIFY(child<QPushButton>(import, "btnImport")->isEnabled());

        ProgressDialogs::setCancelAt(-1);
        click(import, "btnImport");
        QCOMPARE(msg(import), QStringLiteral("导入结果: 总数 %1，成功 %1，重复 0").arg(rows));
        QCOMPARE(stored(QStringLiteral("select count(*) from tb_Student")), QStringList{QString::number(rows + 1)});
    }

    void longImportKeepsTheWindowAliveAndCountsExact()
    {
        // Stored already: every tenth of the rows to come.
        const int rows = 2 * TfrmImportBase::kBatchRows + 345;
        QList<QVariantList> book;
        for (int i = 0; i < rows; ++i) {
            const QString name = QStringLiteral("学生%1").arg(i);
            book.append(studentRow("一班", ""));
            // studentRow takes its name as a C string, so the generated name is put into the name
            // cell afterwards.
            book.last()[2] = name;
            if (i % 10 == 0)
                QVERIFY(InsertSQL(QStringLiteral("insert into tb_Student (School, Grade, StudentName) "
                                                 "values ('别校', '一班', ?)"),
                                  {name}));
        }
        auto [students, import] = openStudents();
        choose(import, writeBook(*env, "many.xls", kStudentTitle, book));
        QCOMPARE(sg(import)->rowCount(), rows);

        // Ticks that arrive while the run is under way (its button disabled).
        int ticks = 0;
        // A timer of zero interval fires whenever events are processed. The click below returns
        // only when the import is over, so ticks can arrive during it only if the import itself
        // lets events through.
        QTimer timer;
        auto* button = child<QPushButton>(import, "btnImport");
        QObject::connect(&timer, &QTimer::timeout,
                         [&ticks, button] { ticks += button->isEnabled() ? 0 : 1; });
        timer.start(0);
        click(import, "btnImport");
        timer.stop();
        QVERIFY(ticks > 0);
        // Rounds up, because row 0 is among those stored before: 345 rows would have 35 such, 0 to
        // 340. They were stored under another school and still count as repeated, so the school
        // does not tell students apart.
        const int already = (rows + 9) / 10;
        QCOMPARE(
            msg(import),
            QStringLiteral("导入结果: 总数 %1，成功 %2，重复 %3").arg(rows).arg(rows - already).arg(already));
        // The rows stored beforehand and the newly imported ones together make each name present
        // once, so the table holds exactly as many students as the workbook.
        QCOMPARE(stored(QStringLiteral("select count(*) from tb_Student")),
                 QStringList{QString::number(rows)});
        // The button, disabled during the run, must be usable again afterwards.
        QVERIFY(child<QPushButton>(import, "btnImport")->isEnabled());
    }
};

QTEST_MAIN(ImportTest)
#include "import_qtest.moc"
