// The entry window's lists follow the database and its pickers follow the keyboard.

#include "EntryHarness.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/LookupComboBox.h"
#include "windows/receipts/EditFrm.h"
#include "windows/receipts/LineDelegate.h"
#include "core/receipts/ReceiptLines.h"
#include "support/WindowTestEnv.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTreeView>

using namespace entry;

class EntryListsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    std::unique_ptr<QTabWidget> host;
    TfrmEdit* frm = nullptr;

    void open()
    {
        frm = openEntryWindow(host);
        QVERIFY(frm);
        host->resize(1400, 900);
        QCoreApplication::processEvents();
    }
    QTableWidget* grid() { return child<QTableWidget>(frm, "sgAdd"); }
    TLookupComboBox* names() { return child<TLookupComboBox>(frm, "cbbStudentName"); }
    // Drops the list down as the arrow button does.
    static void dropDown(QComboBox* box) { box->showPopup(); }

    // Clicks a row of a list as the operator does.
    static void clickRow(QAbstractItemView* view, int row, int column)
    {
        const QRect r = view->visualRect(view->model()->index(row, column));
        QVERIFY(r.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }

    static void addStudent(const char* name, const char* grade, const char* phone, const char* school)
    {
        QVERIFY(InsertSQL(
            QStringLiteral("insert into tb_Student (StudentName, Grade, StudentPhone, School, IDCard, "
                           "Address, Major, Teacher, Classtime, Classroom) "
                           "values (?, ?, ?, ?, '', '', '', '', '', '')"),
            {QString::fromUtf8(name), QString::fromUtf8(grade), QString::fromUtf8(phone),
             QString::fromUtf8(school)}));
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        SetClock(QDateTime(QDate(2018, 10, 18), QTime(14, 3, 27)));
        addStudent("张三", "初一", "13900000001", "一中");
    }
    void cleanup()
    {
        host.reset();
        frm = nullptr;
        env.reset();
        SetClock(QDateTime());
    }

    // Students added after start-up are listed when the list drops down; two of the
    // same name are told apart, and the one picked is the one filled in.
    void studentListFollowsTheDatabaseAndTellsNamesakesApart()
    {
        open();
        TLookupComboBox* box = names();
        QCOMPARE(box->rowCount(), 1);
        addStudent("张三", "初二", "13900000002", "二中"); // as 学生信息 or an import would
        box->lineEdit()->setText(QStringLiteral("张"));
        dropDown(box);
        auto* list = qobject_cast<QTreeView*>(box->view());
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(box->rowCount(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("张")); // the typed text stays

        // Class and phone stand beside the name, in view, under their captions.
        QVERIFY(!list->header()->isHidden());
        const QStringList fields = box->listFields();
        for (const auto& [field, caption] :
             {std::pair{"Grade", "班级信息"}, std::pair{"StudentPhone", "学生电话"}}) {
            const int column = int(fields.indexOf(QString::fromLatin1(field)));
            QVERIFY2(column == 1 || column == 2, field);
            QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(),
                     QString::fromUtf8(caption));
            QVERIFY(!list->isColumnHidden(column));
            QVERIFY(list->columnViewportPosition(column) + list->columnWidth(column) <=
                    list->viewport()->width());
        }

        // Picked from the drop-down: the second namesake, then the first, then the second again.
        for (int row : {1, 0, 1}) {
            if (!list->isVisible()) dropDown(box);
            QTRY_VERIFY(list->isVisible());
            clickRow(list, row, 0);
            QCOMPARE(box->currentText(), QStringLiteral("张三"));
            QCOMPARE(child<QLineEdit>(frm, "edtStudentPhone")->text(),
                     box->cell(row, int(fields.indexOf("StudentPhone"))));
            QCOMPARE(child<QComboBox>(frm, "cbbSchool")->currentText(),
                     row == 0 ? QStringLiteral("一中") : QStringLiteral("二中"));
        }
        // Reading the list again keeps the namesake picked.
        dropDown(box);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(box->currentIndex(), 1);
        box->hidePopup();

        // The typing search shows which is which, and fills from the row chosen there.
        box->setEditText(QString());
        QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QStringLiteral("张"),
                            Qt::NoModifier);
        QAbstractItemView* offered = box->completer()->popup();
        QTRY_VERIFY(offered->isVisible());
        QCOMPARE(offered->model()->rowCount(), 2);
        const QString first =
            offered->model()->index(0, box->completer()->completionColumn()).data().toString();
        const QString second =
            offered->model()->index(1, box->completer()->completionColumn()).data().toString();
        QVERIFY2(first != second, qPrintable(first));
        QVERIFY2(second.contains(QStringLiteral("初二")) && second.contains(QStringLiteral("13900000002")),
                 qPrintable(second));
        clickRow(offered, 1, box->completer()->completionColumn());
        QCOMPARE(box->currentText(), QStringLiteral("张三"));
        QCOMPARE(child<QLineEdit>(frm, "edtStudentPhone")->text(), QStringLiteral("13900000002"));
        QCOMPARE(child<QComboBox>(frm, "cbbGrade")->currentText(), QStringLiteral("初二"));
    }

    // Typing into a code cell, never clicked before, opens the picker right under
    // that cell, wide enough for its columns and inside the line area.
    void feeItemPickerOpensUnderTheCellBeingTyped()
    {
        QVERIFY(ExecSQL(
            QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, "
                           "Remark) values ('P01', '钢琴课', '节', 200, 10, 200, '')")));
        open();
        QTableWidget* g = grid();
        auto* picker = child<QTableWidget>(frm, "sgProduct");
        QLineEdit* typing = lineEditor(openCell(g, 2, ColCode));
        QVERIFY(typing);
        QTest::keyClicks(typing, QStringLiteral("P"));
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->rowCount(), 1);

        QWidget* area = picker->parentWidget();
        const QRect shown = g->visualRect(g->model()->index(2, ColCode));
        const QPoint cellBottomLeft = g->viewport()->mapTo(area, shown.bottomLeft());
        QCOMPARE(picker->y(), cellBottomLeft.y() + 1);
        QCOMPARE(picker->x(), cellBottomLeft.x());
        int columns = 0;
        for (int c = 0; c < picker->columnCount(); ++c)
            columns += picker->columnWidth(c);
        QVERIFY2(picker->width() >= columns, qPrintable(QString::number(picker->width())));
        QVERIFY(area->rect().contains(picker->geometry()));
        QTest::keyClick(typing, Qt::Key_Escape);
    }

    // The picker from the keyboard: the arrows move in it, Enter takes the
    // highlighted item into the line as a click does, Esc closes it and leaves the code typed.
    void feeItemPickerFollowsTheKeys()
    {
        QVERIFY(ExecSQL(QStringLiteral(
            "insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, Remark) values "
            "('K01', '钢琴课', '节', 200, 10, 200, ''), ('K02', '舞蹈课', '期', 1500, 9, 1350, '')")));
        open();
        QTableWidget* g = grid();
        auto* picker = child<QTableWidget>(frm, "sgProduct");
        QLineEdit* typing = lineEditor(openCell(g, 0, ColCode));
        QTest::keyClicks(typing, QStringLiteral("K0"));
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->rowCount(), 2);
        QCOMPARE(picker->currentRow(), 0);
        QTest::keyClick(typing, Qt::Key_Down);
        QTest::keyClick(typing, Qt::Key_Down); // stays on the last
        QCOMPARE(picker->currentRow(), 1);
        QTest::keyClick(typing, Qt::Key_Up);
        QCOMPARE(picker->currentRow(), 0);
        QTest::keyClick(typing, Qt::Key_Down);
        QCOMPARE(picker->item(1, 1)->text(), QStringLiteral("K01")); // newest first
        QTest::keyClick(typing, Qt::Key_Return);
        QVERIFY(picker->isHidden());
        QCOMPARE(cell(g, 0, ColCode), QStringLiteral("K01"));
        QCOMPARE(cell(g, 0, ColName), QStringLiteral("钢琴课"));
        QCOMPARE(cell(g, 0, ColUnit), QStringLiteral("节"));
        QCOMPARE(cell(g, 0, ColPrice), QStringLiteral("200.00"));
        QCOMPARE(cell(g, 0, ColDiscount), QStringLiteral("10"));
        QCOMPARE(cell(g, 0, ColActualSubTotal), QStringLiteral("200.00"));

        // Esc: the picker closes, the typed code stays in the next line.
        typing = lineEditor(openCell(g, 1, ColCode));
        QTest::keyClicks(typing, QStringLiteral("K9"));
        QVERIFY(picker->isVisible());
        QTest::keyClick(typing, Qt::Key_Escape);
        QVERIFY(picker->isHidden());
        QCOMPARE(typing->text(), QStringLiteral("K9"));
    }

    // Prices in the picker follow 小数点位数, rounded half up; a pick takes the exact price.
    void feeItemPickerShowsPricesWithTheSetDecimals_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("shownPrice");
        QTest::newRow("0") << 0 << "13";
        QTest::newRow("1") << 1 << "12.5";
        QTest::newRow("3") << 3 << "12.500";
    }
    void feeItemPickerShowsPricesWithTheSetDecimals()
    {
        QFETCH(int, digits);
        QFETCH(QString, shownPrice);
        QVERIFY(ExecSQL(
            QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, "
                           "Remark) values ('Q02', '书法课', '节', 12.5, 10, 12.5, '')")));
        open();
        QVERIFY(QMetaObject::invokeMethod(frm, "SetDecimalDigits", Q_ARG(int, digits)));
        QTableWidget* g = grid();
        auto* picker = child<QTableWidget>(frm, "sgProduct");
        QTest::keyClicks(lineEditor(openCell(g, 0, ColCode)), QStringLiteral("Q"));
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->item(0, 4)->text(), shownPrice);
        QCOMPARE(picker->item(0, 6)->text(), shownPrice);
        Q_EMIT picker->cellClicked(0, 2);
        QCOMPARE(cell(g, 0, ColPrice), QStringLiteral("12.50"));
        QCOMPARE(cell(g, 0, ColActualSubTotal), QStringLiteral("12.50"));
    }

    // The settings window reaches the grid while a cell is being typed into.
    void settingsKeepWhatIsBeingTyped()
    {
        open();
        QTableWidget* g = grid();
        QLineEdit* typing = lineEditor(openCell(g, 1, ColName));
        QVERIFY(typing);
        typing->setText(QStringLiteral("美术"));
        auto* settings = WindowRegistry::show(QStringLiteral("frmSetting"));
        QVERIFY(settings);
        QCoreApplication::processEvents();
        child<QLineEdit>(settings, "edtSgAddRows")->setText(QStringLiteral("1"));
        child<QPushButton>(settings, "btnSave")->click();
        QCoreApplication::processEvents();
        settings->hide();
        QCoreApplication::processEvents();
        g->setCurrentCell(0, ColCode); // the editor, if still open, closes as the operator moves on
        QCoreApplication::processEvents();
        QCOMPARE(cell(g, 1, ColName), QStringLiteral("美术"));
        QCOMPARE(frm->lineCount(), 2);

        // Where the window must close an open editor, the cell takes what was typed.
        auto* delegate = dynamic_cast<TLineDelegate*>(g->itemDelegate());
        QVERIFY(delegate);
        lineEditor(openCell(g, 1, ColRemark))->setText(QStringLiteral("周末班"));
        delegate->closeOpenEditor();
        QVERIFY(!delegate->editingIndex().isValid());
        QCOMPARE(cell(g, 1, ColRemark), QStringLiteral("周末班"));
    }

    // Quantity and price without a discount count at once, as no discount.
    void lineWithoutDiscountCountsAtOnce()
    {
        open();
        QTableWidget* g = grid();
        typeCell(g, 0, ColNum, QStringLiteral("3"));
        typeCell(g, 0, ColPrice, QStringLiteral("12.5"));
        QCOMPARE(cell(g, 0, ColDiscount), QStringLiteral("10"));
        QCOMPARE(cell(g, 0, ColDiscountPrice), QStringLiteral("12.5"));
        QCOMPARE(cell(g, 0, ColActualSubTotal), QStringLiteral("37.50"));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("37.50"));
        // A discount typed afterwards still applies.
        typeCell(g, 0, ColDiscount, QStringLiteral("8.5"));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("31.88"));
    }
};

QTEST_MAIN(EntryListsTest)
#include "entry_lists_qtest.moc"
