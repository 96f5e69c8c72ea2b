// The history list and the recycle bin, driven by object names on a fixed clock.

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/DeletedFrm.h"
#include "windows/history/ListFrm.h"
#include "core/settings/ExportFolder.h"
#include "core/users/DailyCode.h"
#include "core/settings/TemplateList.h"
#include "core/receipts/ReceiptNumbering.h"
#include "windows/report/PreviewFrm.h"
#include "support/WindowTestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

namespace {
// Drives the history list and the recycle bin through their own widgets, then checks the grids,
// the messages, the saved settings and the database. A fresh environment with six receipts is
// built before every test and dropped after it. Answers and inputs are queued in Messages before
// the action that asks for them, and takeShown reads afterwards what was shown. The windows share
// AppState::ReceiptMain, so an action in one can change the current receipt the other sees, and
// the order of steps within a test matters.
QStringList shown(TDataGrid* g)
{
    QStringList out;
    const int key = g->model()->columnIndex(QStringLiteral("ReceiptNo"));
    for (int r : g->model()->shownRecords()) out << g->model()->recordText(r, key);
    return out;
}

// Stores a receipt with one detail line, so that tests can tell whether the lines stay or go with
// their receipt. Student and Actual are left unset. The status is read as UTF-8 because it is
// Chinese, the other two as Latin-1. A failed QVERIFY returns from this helper only.
void addReceipt(const char* no, const char* date, const char* status = "正常")
{
    QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, ReceiptNO, ReceiptDate, Status, Total, "
                                     "PrintCount, StatusEditCount, DataEditCount) values (0, ?, ?, ?, 100, 0, 0, 0)"),
                      {QString::fromLatin1(no), QString::fromLatin1(date), QString::fromUtf8(status)}));
    // The column name index is an SQL keyword and needs the brackets.
    QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Name, SubTotal) values (1, ?, '学费', 100)"),
                      {QString::fromLatin1(no)}));
}

// The status menu's item of that name.
QAction* statusAction(QWidget& list, const char* name)
{
    for (QAction* a : list.findChild<QMenu*>(QStringLiteral("mniSetStatus"))->actions())
        if (a->text() == QString::fromUtf8(name)) return a;
    // Null tells the caller that the menu has no item with that text.
    return nullptr;
}

// Stands in for a click without a mouse event. The highlight moves first, because the windows take
// their receipt from the highlighted row, and then the signal is emitted by hand. The column
// matters: "Selected" turns the tick of the row, "School" merely chooses the receipt.
void click(TDataGrid* g, int row, const char* column)
{
    const QModelIndex i = g->model()->index(row, g->model()->columnIndex(QString::fromLatin1(column)));
    g->view()->setCurrentIndex(i);
    Q_EMIT g->cellClicked(i);
}
} // namespace

class HistoryTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    void init()
    {
        // The tests start with administrator rights; the one on rights takes them away itself.
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        // The dates sit on the edges of days, months and years. D30 is the last second of 2017 and
        // J01 the first of 2018, J10 ends the day and J11 begins the next, so a bound that is one
        // second off changes the list.
        addReceipt("D30", "2017-12-31 23:59:59");
        addReceipt("J01", "2018-01-01 00:00:00");
        addReceipt("J03", "2018-01-03 12:00:00", "作废");
        addReceipt("J04", "2018-01-04 00:00:00");
        addReceipt("J10", "2018-01-10 23:59:59");
        addReceipt("J11", "2018-01-11 00:00:00");
    }
    // Drops the environment before init builds the next. Assigning in init alone would construct
    // the new one while the old still exists.
    void cleanup() { env.reset(); }

    // Each row gives a position in the quick selection box, the bounds without their quotes and
    // the receipts in the order of the list. "all" has empty bounds, which the test does not
    // compare.
    void quickRangesGiveTheirBounds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("receipts");
        QTest::newRow("all") << 0 << QString() << QString() << QStringList{"J11", "J10", "J04", "J03", "J01", "D30"};
        QTest::newRow("today") << 1 << "2018-01-10 00:00:00" << "2018-01-10 23:59:59" << QStringList{"J10"};
        // Seven days count today: 10 January less 6 is the 4th. J11 stands here although it lies
        // past the end; the test takes it out again.
        QTest::newRow("7 days") << 2 << "2018-01-04 00:00:00" << "2018-01-10 23:59:59" << QStringList{"J11", "J10", "J04"};
        // Thirty days including today: 10 January less 29 days is 12 December.
        QTest::newRow("30 days") << 3 << "2017-12-12 00:00:00" << "2018-01-10 23:59:59"
                                 << QStringList{"J11", "J10", "J04", "J03", "J01", "D30"};
        // The range runs to the end of the calendar month, not to today, so J11 of the next day
        // belongs to it.
        QTest::newRow("this month") << 4 << "2018-01-01 00:00:00" << "2018-01-31 23:59:59"
                                    << QStringList{"J11", "J10", "J04", "J03", "J01"};
        QTest::newRow("last month") << 5 << "2017-12-01 00:00:00" << "2017-12-31 23:59:59" << QStringList{"D30"};
        QTest::newRow("this year") << 6 << "2018-01-01 00:00:00" << "2018-12-31 23:59:59"
                                   << QStringList{"J11", "J10", "J04", "J03", "J01"};
    }
    void quickRangesGiveTheirBounds()
    {
        QFETCH(int, index);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QStringList, receipts);
        // J11 is stored "in the future" only for the ranges that end later than today.
        SetClock(QDateTime(QDate(2018, 1, 10), QTime(23, 59, 59)));
        // The window is built after the clock is set, since the ranges are counted from that
        // clock.
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        list.findChild<QComboBox*>(QStringLiteral("cbbQuickSelect"))->setCurrentIndex(index);
        if (index != 0) {
            // The bounds are kept with their SQL quotes around them, so the quotes are part of the
            // value.
            QCOMPARE(AppState::ReceiptMain.BeginDate, u'\'' + begin + u'\'');
            QCOMPARE(AppState::ReceiptMain.EndDate, u'\'' + end + u'\'');
        }
        QStringList expected = receipts;
        // These three ranges end at 23:59:59 on the 10th, one second before J11. For "today" the
        // call finds nothing to remove.
        if (index == 1 || index == 2 || index == 3) expected.removeAll(QStringLiteral("J11"));
        QCOMPARE(shown(list.grid()), expected);
        // The default of -1 is no position in the box, so a setting that was not written cannot
        // pass for the first choice.
        QCOMPARE(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("QuickSelect"), -1, CONFIG_INI), index);
    }

    // The ticks that 打印所选收据 and the bin act on are in sight; an operator who
    // hides the column and saves the layout finds it hidden after a restart.
    void theTickColumnShowsUntilTheOperatorHidesIt()
    {
        {
            TfrmList list;
            list.show();
            QCoreApplication::processEvents();
            QVERIFY(list.grid()->isColumnVisible(QStringLiteral("Selected")));
            list.grid()->setColumnVisible(QStringLiteral("Selected"), false);
            list.findChild<QAction*>(QStringLiteral("mniSaveCxGridStyle"))->trigger();
        }
        TfrmList again;
        again.show();
        QCoreApplication::processEvents();
        QVERIFY(!again.grid()->isColumnVisible(QStringLiteral("Selected")));
    }

    void statusFilterStatusChangeAndRights()
    {
        SetClock(QDateTime(QDate(2018, 1, 10), QTime(9, 0)));
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        auto* status = list.findChild<QComboBox*>(QStringLiteral("cbbStatus"));
        QCOMPARE(status->itemText(0), QStringLiteral("全部状态"));
        status->setCurrentIndex(status->findText(QStringLiteral("作废")));
        QCOMPARE(shown(list.grid()), QStringList{"J03"});
        // Void receipts are red.
        QCOMPARE(list.grid()->model()->data(list.grid()->model()->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        status->setCurrentIndex(0);
        QCOMPARE(shown(list.grid()).size(), 6);
        QCOMPARE(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("ListStatus"), -1, CONFIG_INI), 0);

        // No row highlighted: a status change asks for one.
        list.grid()->view()->setCurrentIndex(QModelIndex());
        list.SetStatus(QStringLiteral("作废"));
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("请先选择单据"));
        click(list.grid(), 1, "School"); // J10
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, QStringLiteral("J10"));
        QAction* voidItem = statusAction(list, "作废");
        QVERIFY(voidItem);
        // Voiding asks first, naming the receipt; No changes nothing.
        voidItem->trigger();
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("将收据 J10 改为作废？"));
        QCOMPARE(GetValueList(QStringLiteral("select Status from tb_ReceiptMain where ReceiptNO = 'J10'")),
                 QStringList{QStringLiteral("正常")});
        // Then the reason, which the trail keeps.
        const QString reason = QStringLiteral("重复收费");
        Messages::setNextAnswer(true);
        Messages::setNextInput(&reason);
        voidItem->trigger();
        Messages::takeShown();
        QCOMPARE(GetValueList(QStringLiteral("select Reason from tb_ReceiptLog where ReceiptNO = 'J10'")),
                 QStringList{reason});
        Query q;
        QVERIFY(GetQuery(q, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO = 'J10'")));
        QCOMPARE(q.str(QStringLiteral("Status")), QStringLiteral("作废"));
        QCOMPARE(q.str(QStringLiteral("StatusEditCount")), QStringLiteral("1"));
        QCOMPARE(q.str(QStringLiteral("LastStatusEditor")), QStringLiteral("王主管"));
        QCOMPARE(q.str(QStringLiteral("LastStatusEditTime")), QStringLiteral("2018-01-10 09:00:00"));
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, QStringLiteral("J10")); // a re-query keeps the current receipt

        // An ordinary user may not delete or edit; nor may an account whose power is
        // empty or carries a stray blank: only the two administrator powers count.
        for (const QString& power : {QStringLiteral("普通用户"), QString(), QStringLiteral("管理员 ")}) {
            AppState::CurrentUser.Power = power;
            list.PopupClick(4);
            list.PopupClick(5);
            Q_EMIT list.grid()->cellDoubleClicked(list.grid()->model()->index(0, 0));
            const auto refusals = Messages::takeShown();
            QCOMPARE(refusals.size(), 3);
            QCOMPARE(refusals[0].text, QStringLiteral("只有管理员权限才能删除单据"));
            QCOMPARE(refusals[1].text, QStringLiteral("只有管理员权限才能删除单据"));
            QCOMPARE(refusals[2].text, QStringLiteral("只有管理员权限才能修改单据"));
            QCOMPARE(shown(list.grid()).size(), 6);
        }
    }

    // Every action of the list takes its receipt from the highlighted row, whichever
    // mouse button or key put it there.
    void actionsTakeTheHighlightedReceipt()
    {
        // With a student and an amount set, the question can be checked in full: 45.9 is shown as
        // 45.90.
        QVERIFY(UpdateSQL(QStringLiteral(
            "update tb_ReceiptMain set StudentName = '张三', Actual = 45.9 where ReceiptNO = 'J10'")));
        TfrmList list;
        // The mouse events below aim at real positions, so the window gets a size that leaves room
        // for the rows they hit.
        list.resize(1000, 600);
        list.show();
        QCoreApplication::processEvents();
        QTreeView* view = list.grid()->view();
        // Works out the place anew at each call, because the rows move when a receipt is deleted.
        const auto rowAt = [&](int row) {
            return view->visualRect(list.grid()->model()->index(row, 3)).center();
        };
        const auto status = [](const char* no) {
            return GetValueList(QStringLiteral("select Status from tb_ReceiptMain where ReceiptNO = ?"),
                                {QString::fromLatin1(no)})
                .value(0);
        };
        // The right click may leave a context menu open, and an open popup would take the mouse
        // and key events that follow.
        const auto closePopup = [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        };
        QCOMPARE(shown(list.grid()), (QStringList{"J11", "J10", "J04", "J03", "J01", "D30"}));
        // A reason that is asked for but left empty does not stop the change.
        const QString noReason;

        // Left click on J11, right click on J10: 作废 names and voids J10.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowAt(0));
        // The right click alone has to move the highlight from J11 to J10. If it did not, the
        // action below would void J11.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowAt(1));
        closePopup();
        Messages::setNextAnswer(true);
        Messages::setNextInput(&noReason);
        statusAction(list, "作废")->trigger();
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("将收据 J10（张三，45.90）改为作废？"));
        QCOMPARE(status("J10"), QStringLiteral("作废"));
        QCOMPARE(status("J11"), QStringLiteral("正常"));

        // Left click on J11, two rows down with the keys: J04.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowAt(0));
        view->setFocus();
        // From J11 the first key reaches J10 and the second J04. J10 is void by now but still in
        // the list, as no status filter is set.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        Messages::setNextAnswer(true);
        Messages::setNextInput(&noReason);
        statusAction(list, "作废")->trigger();
        QCOMPARE(status("J04"), QStringLiteral("作废"));
        QCOMPARE(status("J11"), QStringLiteral("正常"));

        // Deleting: left click on J11, right click on J01.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowAt(0));
        // Row 4 is J01, counted from 0 in the order checked at the start.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowAt(4));
        closePopup();
        Messages::setNextAnswer(true);
        list.PopupClick(4);
        QCOMPARE(shown(list.grid()), (QStringList{"J11", "J10", "J04", "J03", "D30"}));
        Messages::takeShown();
    }

    // Ticks the find box hides are never acted on unseen: 全选 and 反选 tick the rows
    // shown, and an action over hidden ticks says how many in its question.
    void ticksTheFindBoxHidesAreNamed()
    {
        // Without a where clause this puts all six receipts in the bin at once, bypassing the
        // list.
        QVERIFY(UpdateSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 1, DeleteTime = '2018-01-10 09:00:00', "
                                         "Deleter = '王主管'")));
        QVERIFY(UpdateSQL(QStringLiteral("update tb_ReceiptMain set StudentName = '张三' where ReceiptNO in ('J10', 'J04')")));
        TfrmDeleted bin;
        bin.show();
        QCoreApplication::processEvents();
        const auto button = [&](const char* name) { return bin.findChild<QPushButton*>(QString::fromLatin1(name)); };
        auto* code = bin.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
        // Called before DailyAccessCode, which works out the code for the date of the test's own
        // clock.
        QVERIFY(EnsureDailyCodeSecret());
        const QString today = DailyAccessCode(Now().date());

        bin.grid()->findEdit()->setText(QStringLiteral("张三"));
        QCOMPARE(shown(bin.grid()), (QStringList{"J10", "J04"}));
        button("btnSelectAll")->click();
        // SelectedKeys also reports ticks on hidden rows, so exactly two keys show that 全选 left
        // the other four alone.
        QCOMPARE(SelectedKeys(bin.grid()), (QStringList{"J10", "J04"}));
        code->setText(today);
        bin.btnShiftDeleteClick(); // nothing hidden: no question beyond the code
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("已彻底删除 2 张收据"));
        bin.grid()->findEdit()->clear();
        QCOMPARE(shown(bin.grid()), (QStringList{"J11", "J03", "J01", "D30"}));

        // Ticked while shown, then hidden by the find box.
        button("btnSelectAll")->click();
        bin.grid()->findEdit()->setText(QStringLiteral("J11"));
        QCOMPARE(shown(bin.grid()), QStringList{"J11"});
        // The right code is entered so that only the unanswered question, which counts as No,
        // holds the removal back. Four are ticked and the find box shows one, hence 3 hidden.
        code->setText(today);
        bin.btnShiftDeleteClick(); // answered No
        QCOMPARE(Messages::takeShown().value(0).text,
                 QStringLiteral("将彻底删除打勾的 4 张收据，删除后不能恢复！\r\r其中 3 张当前未显示"));
        bin.btnUnDeleteClick(); // answered No
        QCOMPARE(Messages::takeShown().value(0).text,
                 QStringLiteral("要恢复打勾的 4 张收据吗？\r\r其中 3 张当前未显示"));
        bin.grid()->findEdit()->clear();
        // Still four rows: neither of the two questions answered with No removed or restored
        // anything.
        QCOMPARE(shown(bin.grid()).size(), 4);
        // 反选 turns the shown rows only.
        bin.grid()->findEdit()->setText(QStringLiteral("J11"));
        button("btnSelectInvert")->click();
        // J11 was ticked and shown, so it loses its tick, while the three hidden rows keep theirs.
        QCOMPARE(SelectedKeys(bin.grid()), (QStringList{"J03", "J01", "D30"}));

        // The history list's batch print over ticks partly hidden asks first.
        QVERIFY(UpdateSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 0")));
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        GridModel* m = list.grid()->model();
        // The ticks are set on every record before the find box is filled. Filtering afterwards
        // leaves one of the four in sight and three hidden.
        for (int r = 0; r < m->recordCount(); ++r)
            m->setRecordValue(r, m->columnIndex(QStringLiteral("Selected")), 1);
        list.grid()->findEdit()->setText(QStringLiteral("J11"));
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Refused); // answered No
        QCOMPARE(Messages::takeShown().value(0).text,
                 QStringLiteral("要打印打勾的 4 张收据吗？\r\r其中 3 张当前未显示"));
    }

    // Receipts chosen with Ctrl and a click are what 打印所选收据 takes when none is ticked.
    void rowsChosenWithCtrlArePrintedTogether()
    {
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        QTreeView* view = list.grid()->view();
        const QModelIndex first = view->model()->index(0, 3), third = view->model()->index(2, 3);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(first).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(third).center());
        QCOMPARE(view->selectionModel()->selectedRows().size(), 2);
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Refused); // answered No
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("没有打勾的收据。要打印选中的 2 张收据吗？"));
        // One row chosen: as before, the list's receipts are offered.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(first).center());
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Refused);
        QVERIFY(Messages::takeShown().value(0).text.startsWith(QStringLiteral("没有打勾的收据。要打印列表中的全部")));
    }

    void previewProposesTheReceiptNumberInTheExportFolder()
    {
        QTemporaryDir folder;
        QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("ExportFolder"), folder.path(), CONFIG_INI));
        // PrintReport needs the template in the folder of this environment. QFile::copy does not
        // overwrite, so it also fails if a file of that name is already there.
        QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/A5收据.fr3"),
                            TemplateFolder() + QStringLiteral("A5收据.fr3")));
        AppState::TemplateName = QStringLiteral("A5收据");
        TfrmList list;
        list.BindReceiptMain();
        // The receipt is chosen by setting the shared state directly; the list is never shown and
        // no row is clicked.
        AppState::ReceiptMain.ReceiptNo = QStringLiteral("J04");
        QString proposed;
        QTimer poll;
        // The preview is modal and PrintReport does not return while it is open, so the test has
        // to act from a timer inside the dialog's event loop. Until the active modal window is a
        // preview, each tick just returns.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* preview = qobject_cast<TfrmPreview*>(QApplication::activeModalWidget());
            if (!preview) return;
            // Stopped before the click, so that a further tick cannot start the same steps again
            // while the export is running.
            poll.stop();
            preview->findChild<QPushButton*>(QStringLiteral("btnExportPdf"))->click(); // cancelled: no file named
            proposed = Messages::lastFileDialogStart();
            // Closes the preview, which lets PrintReport return and the test go on.
            preview->reject();
        });
        poll.start(10);
        list.PrintReport(true);
        QVERIFY2(Messages::takeShown().isEmpty(), "the preview was refused");
        QCOMPARE(proposed, QDir(folder.path()).filePath(QStringLiteral("J04.pdf")));
        // A number with a character no file name takes.
        const report::PreparedReport nothing;
        TfrmPreview odd(nothing);
        odd.setDocumentName(QStringLiteral("SJ/2018:01"));
        // Both the slash and the colon become underscores. A slash left in place would split the
        // path, and fileName would give only the part after it.
        QCOMPARE(QFileInfo(odd.proposedPdfPath()).fileName(), QStringLiteral("SJ_2018_01.pdf"));
    }

    void softDeletesAndTheRecycleBin()
    {
        SetClock(QDateTime(QDate(2018, 1, 10), QTime(9, 0)));
        // The list as the main window holds it, so that the bin can refresh it.
        QWidget owner;
        WindowRegistry::setOwner(&owner);
        WindowRegistry::registerWindow(QStringLiteral("frmList"), [](QWidget* o) { return new TfrmList(o); });
        TfrmList& list = *WindowRegistry::get<TfrmList>(QStringLiteral("frmList"));
        owner.show();
        list.show();
        QCoreApplication::processEvents();
        click(list.grid(), 0, "School"); // J11
        Messages::setNextAnswer(false);
        list.PopupClick(4);
        QCOMPARE(shown(list.grid()).size(), 6); // answered No
        Messages::setNextAnswer(true);
        list.PopupClick(4);
        QCOMPARE(Messages::takeShown().last().text, QStringLiteral("确定要删除收据 J11 吗？删除的收据放入回收站，可以恢复。\r\r选【是】继续删除，选【否】取消操作"));
        QCOMPARE(shown(list.grid()), (QStringList{"J10", "J04", "J03", "J01", "D30"}));

        TfrmDeleted bin;
        bin.show();
        QCOMPARE(shown(bin.grid()), QStringList{"J11"});
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, QString()); // the bin's re-query clears it
        Query q;
        QVERIFY(GetQuery(q, QStringLiteral("select DeleteTime, Deleter from tb_ReceiptMain where ReceiptNO = 'J11'")));
        QCOMPARE(q.str(QStringLiteral("DeleteTime")), QStringLiteral("2018-01-10 09:00:00"));

        Messages::setNextAnswer(true);
        list.PopupClick(5);
        QCOMPARE(Messages::takeShown().last().text,
                 QStringLiteral("将删除全部收据，删除后不能恢复\r\r选【是】继续删除，选【否】取消操作"));
        QCOMPARE(list.grid()->model()->recordCount(), 0);
        list.BindReceiptMain();
        QCOMPARE(list.grid()->model()->recordCount(), 0);

        // In the bin: tick rows 1 and 3 of four, invert: 2 and 4 remain.
        SetClock(QDateTime(QDate(2018, 1, 11), QTime(8, 0)));
        bin.findChild<QPushButton*>(QStringLiteral("btnRefresh"))->click();
        QCOMPARE(shown(bin.grid()).size(), 6);
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_ReceiptMain where ReceiptNO in ('J01', 'D30')"))); // four left
        bin.BindDeleted();
        QCOMPARE(shown(bin.grid()), (QStringList{"J11", "J10", "J04", "J03"}));
        // J11 kept the time of its own deletion: deleting "all" only touched live receipts.
        QVERIFY(GetQuery(q, QStringLiteral("select DeleteTime from tb_ReceiptMain where ReceiptNO = 'J11'")));
        QCOMPARE(q.str(QStringLiteral("DeleteTime")), QStringLiteral("2018-01-10 09:00:00"));

        // Nothing ticked: refused before any code is asked.
        bin.btnUnDeleteClick();
        bin.btnShiftDeleteClick();
        auto msgs = Messages::takeShown();
        QCOMPARE(msgs.size(), 2);
        QCOMPARE(msgs[0].text, QStringLiteral("请先勾选单据"));
        QCOMPARE(msgs[1].text, QStringLiteral("请先勾选单据"));

        click(bin.grid(), 0, "Selected");
        click(bin.grid(), 2, "Selected");
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QStringLiteral("'J11','J04'"));
        bin.findChild<QPushButton*>(QStringLiteral("btnSelectInvert"))->click();
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QStringLiteral("'J10','J03'"));

        // Restore J10 and J03 (a reason asked, none given): said, back in the list at once,
        // audit columns empty, lines intact.
        const QString noReason;
        Messages::setNextInput(&noReason);
        bin.btnUnDeleteClick();
        const auto restoredShown = Messages::takeShown();
        QCOMPARE(restoredShown.value(0).caption, QStringLiteral("恢复收据"));
        QCOMPARE(restoredShown.value(1).text, QStringLiteral("已恢复 2 张收据"));
        QCOMPARE(shown(bin.grid()), (QStringList{"J11", "J04"}));
        QCOMPARE(shown(list.grid()), (QStringList{"J10", "J03"}));
        QVERIFY(GetQuery(q, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO = 'J03'")));
        QVERIFY(q.isNull(0, QStringLiteral("DeleteTime")));
        QVERIFY(q.isNull(0, QStringLiteral("Deleter")));
        QCOMPARE(q.str(QStringLiteral("Status")), QStringLiteral("作废"));
        QCOMPARE(GetValueList(QStringLiteral("select count(*) from tb_ReceiptDetail where ReceiptNO = 'J03'")),
                 QStringList{QStringLiteral("1")});

        // Removal for good: a wrong code deletes nothing; the right one (trimmed) exactly the ticked.
        bin.findChild<QPushButton*>(QStringLiteral("btnSelectAll"))->click();
        auto* code = bin.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
        QVERIFY(EnsureDailyCodeSecret());
        const QString today = DailyAccessCode(Now().date());
        code->setText(today == QStringLiteral("123456") ? QStringLiteral("654321") : QStringLiteral("123456"));
        bin.btnShiftDeleteClick();
        QCOMPARE(Messages::takeShown().last().text, QStringLiteral("密码不正确，请联系客服获取正确的密码"));
        QVERIFY(code->text().isEmpty());
        QCOMPARE(shown(bin.grid()).size(), 2);
        bin.findChild<QPushButton*>(QStringLiteral("btnSelectAll"))->click();
        click(bin.grid(), 1, "Selected"); // untick J04
        code->setText(QStringLiteral("  ") + today + QStringLiteral(" "));
        bin.btnShiftDeleteClick();
        QVERIFY(code->text().isEmpty());
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("已彻底删除 1 张收据"));
        QCOMPARE(shown(bin.grid()), QStringList{"J04"});
        QVERIFY(!ExistsReceiptNo(QStringLiteral("J11")));
        QCOMPARE(GetValueList(QStringLiteral("select count(*) from tb_ReceiptDetail where ReceiptNO = 'J11'")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(GetValueList(QStringLiteral("select count(*) from tb_ReceiptDetail where ReceiptNO = 'J04'")),
                 QStringList{QStringLiteral("1")});
        QCOMPARE(env->reportCount(), 0);
        WindowRegistry::reset();
    }
};

// Supplies main with a QApplication, which the windows need. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(HistoryTest)
#include "history_qtest.moc"
