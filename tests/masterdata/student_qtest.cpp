// The student window driven by object names: the duplicate rule, trimming,
// clearing, editing by double-click, and the rights before deleting (students
// and fee items alike).

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "windows/masterdata/StudentFrm.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {


// A line edit of that name is tried first, then a combo box, so one list of names can mix both
// kinds. setEditText puts in free text, as if typed, without choosing a list entry.
void setField(QWidget* w, const char* name, const QString& text)
{
    if (auto* e = child<QLineEdit>(w, name))
        e->setText(text);
    else
        child<QComboBox>(w, name)->setEditText(text);
}

// The counterpart of setField: for an editable combo box the current text is what stands in its
// edit line, whether or not the list holds it.
QString field(QWidget* w, const char* name)
{
    if (auto* e = child<QLineEdit>(w, name)) return e->text();
    return child<QComboBox>(w, name)->currentText();
}

const char* const kFields[] = {"cbbSchool",  "cbbGrade", "edtStudentName", "edtStudentPhone", "edtIDCard",
                               "edtAddress", "cbbMajor", "cbbTeacher",     "cbbClasstime",    "cbbClassroom"};

// Values come back as text, so counts are compared with strings such as "2". A query that needs
// several columns joins them into one value with ||.
QStringList stored(const QString& sql)
{
    return GetValueList(sql);
}

// Only the current row is changed. Tests emit the click signals themselves, and a signal emitted
// that way would not move the row.
void focusRow(TDataGrid* g, int row)
{
    g->view()->setCurrentIndex(g->model()->index(row, 1));
}
} // namespace

class StudentTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    TfrmStudent* open()
    {
        auto* w = WindowRegistry::get<TfrmStudent>(QStringLiteral("frmStudent"));
        w->show();
        QCoreApplication::processEvents(); // the showing steps are queued
        return w;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        // The schools go in out of order, so finding 一中 first in the box shows that the list was
        // sorted and not merely read in order of insertion.
        for (const char* school : {"三中", "一中", "二中"})
            QVERIFY(InsertSQL(QStringLiteral("insert into tb_School (Name) values (?)"),
                              {QString::fromUtf8(school)}));
    }
    void cleanup()
    {
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void sameNameAndSchoolInAnotherClass()
    {
        TfrmStudent* w = open();
        // The school list is kept in order; the first entry is selected.
        QCOMPARE(child<QComboBox>(w, "cbbSchool")->itemText(0), QStringLiteral("一中"));
        // All four boxes are filled on each call, because a successful add empties them. The
        // spaces around the school and the major are there to be trimmed.
        const auto add = [w](const char* grade, const char* name) {
            setField(w, "cbbSchool", QStringLiteral(" 一中 "));
            setField(w, "cbbGrade", QString::fromUtf8(grade));
            setField(w, "edtStudentName", QString::fromUtf8(name));
            setField(w, "cbbMajor", QStringLiteral("  书法  ")); // not in the list: stored as typed, trimmed
            click(w, "btnAdd");
            return msg(w);
        };
        QCOMPARE(add("一班", "  张三"), QStringLiteral("提示: 增加成功"));
        QCOMPARE(field(w, "edtStudentName"), QString()); // cleared after adding
        // Same school and name but another grade: this is a different student, so the add
        // succeeds.
        QCOMPARE(add("二班", "张三"), QStringLiteral("提示: 增加成功"));
        // The trailing space is removed before the comparison, so this matches the first student,
        // and the message carries the trimmed name.
        QCOMPARE(add("一班", "张三 "), QStringLiteral("提示: 学生姓名已存在 张三"));
        // The message names the field by its current caption.
        child<QLabel>(w, "dxLayoutItem_StudentName")->setText(QStringLiteral("姓名"));
        QCOMPARE(add("一班", "张三"), QStringLiteral("提示: 姓名已存在 张三"));

        // Two rows for four attempts: the refused ones stored nothing. Exact text between the bars
        // shows that no spaces were saved either.
        QCOMPARE(stored(QStringLiteral("select School || '|' || Grade || '|' || StudentName || '|' || Major "
                                       "from tb_Student order by Id")),
                 (QStringList{"一中|一班|张三|书法", "一中|二班|张三|书法"}));
        QCOMPARE(w->grid()->model()->recordCount(), 2);
    }

    void cleanEmptiesEveryBoxAndKeepsTheLists()
    {
        TfrmStudent* w = open();
        for (const char* name : kFields)
            setField(w, name, QStringLiteral("x"));
        // Counted after the text "x" went into every box, so it also shows that typing adds
        // nothing to the school list.
        const int schools = child<QComboBox>(w, "cbbSchool")->count();
        QCOMPARE(schools, 3);
        click(w, "btnClean");
        // The name is passed as the message, so a failure tells which box kept its text.
        for (const char* name : kFields)
            QVERIFY2(field(w, name).isEmpty(), name);
        QCOMPARE(child<QComboBox>(w, "cbbSchool")->count(), schools);
    }

    void doubleClickEditsAndCancelBrowses()
    {
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_Student (School, Grade, StudentName, StudentPhone) "
                                         "values ('一中', '一班', '张三', '13800000000')")));
        TfrmStudent* w = open();
        // The order is add, edit, cancel, delete. While browsing, only adding and deleting are
        // possible; while editing, adding is off and the other three are on.
        const auto states = [w] {
            return QList<bool>{child<QPushButton>(w, "btnAdd")->isEnabled(),
                               child<QPushButton>(w, "btnEdit")->isEnabled(),
                               child<QPushButton>(w, "btnCancel")->isEnabled(),
                               child<QPushButton>(w, "btnDelete")->isEnabled()};
        };
        QCOMPARE(states(), (QList<bool>{true, false, false, true}));
        focusRow(w->grid(), 0);
        Q_EMIT w->grid()->cellDoubleClicked(w->grid()->model()->index(0, 1));
        QCOMPARE(states(), (QList<bool>{false, true, true, true}));
        QCOMPARE(field(w, "edtStudentPhone"), QStringLiteral("13800000000"));
        QCOMPARE(field(w, "cbbGrade"), QStringLiteral("一班"));
        // The spaces must be gone both in the table and in the grid, which is expected to show the
        // new number without reopening the window.
        setField(w, "edtStudentPhone", QStringLiteral(" 13900000000 "));
        click(w, "btnEdit");
        QCOMPARE(msg(w), QStringLiteral("提示: 修改成功"));
        QCOMPARE(states(), (QList<bool>{true, false, false, true}));
        QCOMPARE(stored(QStringLiteral("select StudentPhone from tb_Student")), QStringList{"13900000000"});
        QCOMPARE(w->grid()->model()->recordText(
                     0, w->grid()->model()->columnIndex(QStringLiteral("StudentPhone"))),
                 QStringLiteral("13900000000"));

        // Editing starts again on the same row, this time to be abandoned: cancel restores the
        // browsing buttons and empties the boxes.
        Q_EMIT w->grid()->cellDoubleClicked(w->grid()->model()->index(0, 1));
        click(w, "btnCancel");
        QCOMPARE(states(), (QList<bool>{true, false, false, true}));
        QCOMPARE(field(w, "edtStudentName"), QString());
    }

    void deletingNeedsRightsAndConfirmation_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("button");
        QTest::newRow("student") << "frmStudent"
                                 << "tb_Student"
                                 << "btnDelete";
        QTest::newRow("student, all") << "frmStudent"
                                      << "tb_Student"
                                      << "btnDeleteAll";
        QTest::newRow("fee item") << "frmProduct"
                                  << "tb_Product"
                                  << "btnDelete";
        QTest::newRow("fee item, all") << "frmProduct"
                                       << "tb_Product"
                                       << "btnDeleteAll";
    }
    void deletingNeedsRightsAndConfirmation()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, button);
        const QString insert = table == QLatin1String("tb_Student")
                                   ? QStringLiteral("insert into tb_Student (StudentName) values (?)")
                                   : QStringLiteral("insert into tb_Product (Name) values (?)");
        for (const char* name : {"甲", "乙"})
            QVERIFY(InsertSQL(insert, {QString::fromUtf8(name)}));
        const QString count = QStringLiteral("select count(*) from ") + table;
        const bool all = button == QLatin1String("btnDeleteAll");

        QWidget* w = WindowRegistry::show(window);
        QCoreApplication::processEvents();
        auto* grid = w->findChild<TDataGrid*>();
        focusRow(grid, 1);
        Q_EMIT grid->cellClicked(grid->model()->index(1, 1));
        const QByteArray name = button.toLatin1();

        AppState::CurrentUser.Power = QStringLiteral("普通用户");
        click(w, name.constData());
        QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1); // the hint only: no question asked
        QCOMPARE(shown.at(0).caption, QStringLiteral("提示"));
        QCOMPARE(shown.at(0).text, QStringLiteral("只有管理员权限才能删除数据"));
        QCOMPARE(stored(count), QStringList{"2"});

        AppState::CurrentUser.Power = QStringLiteral("管理员");
        Messages::setNextAnswer(false);
        click(w, name.constData());
        QCOMPARE(Messages::takeShown().value(0).text,
                 all ? QStringLiteral(
                           "将删除全部数据，删除后不能恢复！\r\r选【是(Y)】继续删除，选【否(N)】取消操作")
                     : QStringLiteral("确定要删除 %1 吗？\r\r选【是(Y)】继续删除，选【否(N)】取消操作")
                           .arg(table == QLatin1String("tb_Student") ? QStringLiteral("学生 乙") : QStringLiteral("收费项目 乙")));
        QCOMPARE(stored(count), QStringList{"2"});

        Messages::setNextAnswer(true);
        click(w, name.constData());
        QCOMPARE(msg(w), all ? QStringLiteral("提示: 全部删除成功") : QStringLiteral("提示: 删除成功"));
        QCOMPARE(stored(count), QStringList{all ? "0" : "1"});
        QCOMPARE(grid->model()->recordCount(), all ? 0 : 1);
        if (!all)
            QCOMPARE(stored(QStringLiteral("select count(*) from %1 where Id = 2").arg(table)),
                     QStringList{"0"});

        // Nothing left to remove counts as a failure.
        DeleteSQL(QStringLiteral("delete from ") + table);
        Messages::setNextAnswer(true);
        click(w, name.constData());
        QCOMPARE(msg(w), all ? QStringLiteral("提示: 全部删除失败") : QStringLiteral("提示: 删除失败"));
    }

    // The one difference of the two windows' skeleton: after a delete made while
    // editing, the students are browsed again, the fee items keep their buttons.
    void aDeleteWhileEditingLeavesTheButtonsAsEachWindowDoes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<bool>("stillEditing");
        QTest::newRow("student") << "frmStudent" << "insert into tb_Student (StudentName) values (?)" << false;
        QTest::newRow("fee item") << "frmProduct" << "insert into tb_Product (Name) values (?)" << true;
    }
    void aDeleteWhileEditingLeavesTheButtonsAsEachWindowDoes()
    {
        QFETCH(QString, window);
        QFETCH(QString, insert);
        QFETCH(bool, stillEditing);
        for (const char* name : {"甲", "乙"})
            QVERIFY(InsertSQL(insert, {QString::fromUtf8(name)}));
        AppState::CurrentUser.Power = QStringLiteral("管理员");
        QWidget* w = WindowRegistry::show(window);
        QCoreApplication::processEvents();
        auto* grid = w->findChild<TDataGrid*>();
        focusRow(grid, 0);
        Q_EMIT grid->cellDoubleClicked(grid->model()->index(0, 1));
        QVERIFY(child<QPushButton>(w, "btnEdit")->isEnabled());
        Messages::setNextAnswer(true);
        click(w, "btnDelete");
        Messages::takeShown();
        QCOMPARE(msg(w), QStringLiteral("提示: 删除成功"));
        QCOMPARE(grid->model()->recordCount(), 1);
        QCOMPARE(child<QPushButton>(w, "btnEdit")->isEnabled(), stillEditing);
        QCOMPARE(child<QPushButton>(w, "btnAdd")->isEnabled(), !stillEditing);
    }
};

QTEST_MAIN(StudentTest)
#include "student_qtest.moc"
