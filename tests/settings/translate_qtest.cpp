// The school's wordings: applied to windows and grid views, and edited in the
// interface-text window.

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "core/users/DailyCode.h"
#include "widgets/ApplyTranslate.h"
#include "windows/settings/TranslateFrm.h"
#include "support/WindowTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// The delivered wording of a column and the school's wording in row 2.
void setSchoolWording(const char* column, const QString& text)
{
    // A column name cannot be bound as a parameter, so it goes into the statement text, while the
    // wording is bound. Only row 2 changes; row 1 keeps the delivered wording that is searched
    // for.
    QVERIFY(UpdateSQL(QStringLiteral("update tb_Translate set %1 = ? where Id = 2").arg(QString::fromLatin1(column)),
                      {text}));
}

// Column 1 of the editor's table holds the field name. Returns -1 when no row matches, which
// callers check before using the index.
int rowOf(QTableWidget* sg, const QString& field)
{
    for (int r = 0; r < sg->rowCount(); ++r)
        if (sg->item(r, 1)->text() == field) return r;
    return -1;
}
} // namespace

class TranslateTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    // A fresh environment for each test keeps changed wordings, added columns and deleted rows
    // from reaching the next one.
    void init() { env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser); }
    void cleanup() { env.reset(); }

    void wordingReachesEveryKindOfElement()
    {
        // Pins the delivered wording first, because the widgets below carry it as literal text and
        // would otherwise miss the replacement for the wrong reason.
        QCOMPARE(GetValueList(QStringLiteral("select StudentName from tb_Translate where Id = 1")),
                 QStringList{QStringLiteral("学生姓名")});
        setSchoolWording("StudentName", QStringLiteral("学员姓名"));

        QDialog window;
        window.setWindowTitle(QStringLiteral("学生姓名"));
        auto* label = new QLabel(QStringLiteral("学生姓名"), &window);
        // Only a text equal to the whole delivered wording is replaced, so the added colon keeps
        // this label as it is.
        auto* longer = new QLabel(QStringLiteral("学生姓名："), &window); // merely contains it
        auto* button = new QPushButton(QStringLiteral("学生姓名"), &window);
        auto* box = new QGroupBox(QStringLiteral("学生姓名"), &window);
        auto* bar = new QMenuBar(&window);
        // The action sits in a submenu, so the translation has to go from the menu bar down
        // through its menus.
        QAction* item = bar->addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("学生姓名"));
        auto* sg = new QTableWidget(1, 2, &window);
        sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("学生姓名")});
        auto* grid = new TDataGrid(QStringLiteral("tvStudent"), &window);
        // The grid is handed to ApplyTranslate() in its list, and its heading is checked through
        // the model, which is where a view takes it from.
        grid->setColumns({{QStringLiteral("StudentName"), QStringLiteral("学生姓名"), QStringLiteral("StudentName")}});

        ApplyTranslate(&window, {grid});
        QCOMPARE(window.windowTitle(), QStringLiteral("学员姓名"));
        QCOMPARE(label->text(), QStringLiteral("学员姓名"));
        QCOMPARE(longer->text(), QStringLiteral("学生姓名："));
        QCOMPARE(button->text(), QStringLiteral("学员姓名"));
        QCOMPARE(box->title(), QStringLiteral("学员姓名"));
        QCOMPARE(item->text(), QStringLiteral("学员姓名"));
        QCOMPARE(sg->horizontalHeaderItem(1)->text(), QStringLiteral("学员姓名"));
        // A heading without a matching pair stays untouched beside one that changes.
        QCOMPARE(sg->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("学员姓名"));
    }

    void pairsApplyInOrderSoAChainTakesBothSteps()
    {
        // Adding columns is the owner's (on the shared store the desks may not).
        QVERIFY(TestEnv::asOwner(QStringLiteral("alter table tb_Translate add column TestA text; "
                                                "alter table tb_Translate add column TestB text; "
                                                "update tb_Translate set TestA = '甲', TestB = '乙' where Id = 1; "
                                                "update tb_Translate set TestA = '乙', TestB = '丙' where Id = 2;")) >= 0);
        // Pairs run in column order, each on the result of the one before: TestA turns 甲 into 乙,
        // then TestB turns 乙 into 丙. Reversing the order would stop at 乙.
        QCOMPARE(TranslateText(QStringLiteral("甲"), LoadTranslatePairs()), QStringLiteral("丙"));
        // This text skips the TestA pair and is caught by TestB alone.
        QCOMPARE(TranslateText(QStringLiteral("乙"), LoadTranslatePairs()), QStringLiteral("丙"));
        // An empty table changes nothing.
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_Translate")));
        QVERIFY(LoadTranslatePairs().isEmpty());
        QDialog window;
        auto* label = new QLabel(QStringLiteral("甲"), &window);
        // With no pairs loaded the call must still run through and leave the label alone.
        ApplyTranslate(&window);
        QCOMPARE(label->text(), QStringLiteral("甲"));
    }

    void editorShowsRestoresCopiesAndSaves()
    {
        // Set before the editor loads, so one row has a school wording that differs from the
        // delivered one and must appear in red.
        setSchoolWording("StudentName", QStringLiteral("学员姓名"));
        TfrmTranslate frm;
        frm.show();
        auto* sg = frm.findChild<QTableWidget*>(QStringLiteral("sg"));
        Query all;
        QVERIFY(GetQuery(all, QStringLiteral("select * from tb_Translate")));
        // Every column of tb_Translate except Id is a wording, hence the field count less one.
        QCOMPARE(sg->rowCount(), all.fieldCount() - 1); // one row per wording
        const int row = rowOf(sg, QStringLiteral("StudentName"));
        QVERIFY(row >= 0);
        QCOMPARE(sg->item(row, 3)->text(), QStringLiteral("学生姓名"));
        QCOMPARE(sg->item(row, 4)->text(), QStringLiteral("学员姓名"));
        QCOMPARE(sg->item(row, 4)->foreground().color(), QColor(Qt::red));
        // Column 3 holds the delivered wording and is locked; column 4 holds the school's and can
        // be edited.
        QVERIFY(!(sg->item(row, 3)->flags() & Qt::ItemIsEditable));
        QVERIFY(sg->item(row, 4)->flags() & Qt::ItemIsEditable);

        // The column decides what a double click does: 2 copies a template snippet that pairs the
        // heading field with its data field, 3 restores the delivered wording.
        frm.sgDblClickCell(row, 2);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[t.\"StudentName\"]：[d.\"StudentName\"]"));
        QCOMPARE(frm.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(),
                 QStringLiteral("已复制 [t.\"StudentName\"]：[d.\"StudentName\"]"));
        frm.sgDblClickCell(row, 3); // restore the delivered wording
        QCOMPARE(sg->item(row, 4)->text(), QStringLiteral("学生姓名"));
        // Once both wordings are equal again, the red mark has to go.
        QVERIFY(sg->item(row, 4)->foreground().color() != QColor(Qt::red));

        // The hidden switch: every cell editable, and saving rewrites row 1 too.
        auto* chk = frm.findChild<QCheckBox*>(QStringLiteral("chkModifyOldText"));
        // isVisible() is also false for any child of a hidden window, so this pair of checks means
        // something only because the editor was shown above.
        QVERIFY(!chk->isVisible());
        frm.lblEditOldTextDblClick();
        QVERIFY(chk->isVisible());
        chk->setChecked(true);
        QVERIFY(sg->item(row, 3)->flags() & Qt::ItemIsEditable);
        sg->item(row, 3)->setText(QStringLiteral("姓名"));
        sg->item(row, 4)->setText(QStringLiteral("学员"));
        frm.btnSaveClick();
        auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("保存成功，重新打开软件才能看到变化！"));
        // Ordering by Id lists the delivered wording first and the school's second; both must
        // carry the edits.
        QCOMPARE(GetValueList(QStringLiteral("select StudentName from tb_Translate order by Id")),
                 (QStringList{QStringLiteral("姓名"), QStringLiteral("学员")}));

        // Without the switch only row 2 is written.
        chk->setChecked(false);
        // setText() from code ignores the lock on the cell, so the table does hold a changed
        // delivered wording here. The save must pass it over, and row 1 keeps 姓名.
        sg->item(row, 3)->setText(QStringLiteral("不写"));
        sg->item(row, 4)->setText(QStringLiteral("学生"));
        frm.btnSaveClick();
        QCOMPARE(GetValueList(QStringLiteral("select StudentName from tb_Translate order by Id")),
                 (QStringList{QStringLiteral("姓名"), QStringLiteral("学生")}));
        // Drops the success box, so the list taken after the next save holds only what that save
        // shows.
        Messages::takeShown();

        // A failing save keeps nothing of the script and says so.
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_Translate where Id = 2")));
        frm.btnSaveClick();
        shown = Messages::takeShown();
        QCOMPARE(shown.last().text, QStringLiteral("保存失败"));
    }

    void developerEntranceNeedsTodaysCode()
    {
        bool opened = false;
        // The factory sets the flag, so opened tells whether the window was really built, whatever
        // messages were shown.
        WindowRegistry::registerWindow(QStringLiteral("frmDeveloper"), [&opened](QWidget*) {
            opened = true;
            return new QWidget;
        });
        TfrmTranslate frm;
        QVERIFY(EnsureDailyCodeSecret());
        // The console runs any statement: an administrator below the super
        // administrator is not even asked for the code.
        AppState::CurrentUser.Power = QStringLiteral("管理员");
        frm.lblDeveloperDblClick();
        const auto refused = Messages::takeShown();
        QCOMPARE(refused.size(), 1); // no input box
        QCOMPARE(refused.first().text, QStringLiteral("只有超级管理员才能使用开发者工具"));
        QVERIFY(!opened);
        AppState::CurrentUser.Power = QStringLiteral("超级管理员");
        Messages::setNextInput(nullptr); // cancelled: nothing happens
        frm.lblDeveloperDblClick();
        // Should today's code happen to be 000000, the test uses 111111, so the wrong input is
        // wrong on every day.
        const QString wrong = QStringLiteral("000000") == DailyAccessCode(Now().date()) ? QStringLiteral("111111")
                                                                                         : QStringLiteral("000000");
        Messages::setNextInput(&wrong);
        frm.lblDeveloperDblClick();
        auto shown = Messages::takeShown();
        // The list also covers the cancelled attempt before, so the check looks at the last box
        // only.
        QCOMPARE(shown.last().caption, QStringLiteral("错误"));
        QCOMPARE(shown.last().text, QStringLiteral("密码错误"));
        QVERIFY(!opened);
        // Computed from Now(), the program's own clock, so that both sides work with the same day.
        const QString right = DailyAccessCode(Now().date());
        Messages::setNextInput(&right);
        frm.lblDeveloperDblClick();
        QVERIFY(opened);
        // The factory ignored the parent it was offered, so nothing else owns this widget and the
        // test deletes it.
        delete WindowRegistry::instance(QStringLiteral("frmDeveloper"));
    }
};

QTEST_MAIN(TranslateTest)
#include "translate_qtest.moc"
