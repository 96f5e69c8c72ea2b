// The receipt entry window, typed into as the front desk does, on a fixed clock.

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/CheckComboBox.h"
#include "core/base/IniHelper.h"
#include "widgets/LookupComboBox.h"
#include "windows/receipts/EditFrm.h"
#include "windows/receipts/LineDelegate.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptStore.h"
#include "windows/report/PreviewFrm.h"
#include "support/WindowTestEnv.h"
#include "EntryHarness.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAccessible>
#include <QDateEdit>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace entry;

namespace {
// The fixed moment that init sets. Tests compare against it or count days from it, and its seconds
// are not zero, so a stored date that lost them would show.
const QDateTime kNow(QDate(2018, 10, 18), QTime(14, 3, 27));

// Runs a query that gives one number, such as a count. A failed query comes back as -1, so it
// cannot be mistaken for an expected 0 in the checks that nothing was stored.
int count(const char* sql)
{
    Query q;
    return GetQuery(q, QString::fromLatin1(sql)) ? int(q.asInteger(0, 0)) : -1;
}

// The dates of all stored receipts in the order of their ids, so the list can be compared with the
// order in which a test saved them.
QStringList storedDates()
{
    return GetValueList(QStringLiteral("select ReceiptDate from tb_ReceiptMain order by id"));
}
} // namespace

class EditTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    // Owns the tab widget and, through Qt's parent chain, the pages and the entry window in them.
    std::unique_ptr<QTabWidget> host;
    // Set by open and valid only while host lives; it owns nothing. The helpers below use it
    // unchecked, so open comes first in every test.
    TfrmEdit* frm = nullptr;

    // The window embedded in an entry tab beside a history tab, as the main window does.
    void open(bool entryInFront = true)
    {
        // With entryInFront false the history tab is in front and the entry page has not been
        // shown yet, which is the state editingBeforeTheEntryTabWasEverShown needs.
        frm = entry::openEntryWindow(host, entryInFront);
        QVERIFY(frm);
    }

    // Looks the line grid up by name on each call. The columns used here by number are 1 code, 2
    // name, 4 quantity, 5 price, 6 discount, 7 discounted price, 8 due subtotal, 9 actual subtotal
    // and 10 remark.
    QTableWidget* grid() { return child<QTableWidget>(frm, "sgAdd"); }

    // A receipt for 张三 with two lines: 3 × 120 at 8.5, and 2 × 50 sold at a typed 45.
    void typeReceipt()
    {
        // Chosen from the list and not typed, so the window fills in the rest of the student from
        // the row that init inserted. 张三 is the second student there, so a lookup that simply took
        // the first row would be noticed.
        auto* name = child<TLookupComboBox>(frm, "cbbStudentName");
        name->setCurrentIndex(name->findText(QStringLiteral("张三")));
        auto* paytype = child<TCheckComboBox>(frm, "cbbPaytype");
        // Ticked in reverse on purpose: box 1 is 微信 and box 0 is 现金, yet the text must read 现金、微信,
        // in list order and not in the order of ticking.
        paytype->setChecked(1, true);
        paytype->setChecked(0, true);
        QTableWidget* g = grid();
        typeCell(g, 0, 1, QStringLiteral("X01"));
        typeCell(g, 0, 2, QStringLiteral("学费"));
        typeCell(g, 0, 4, QStringLiteral("3"));
        typeCell(g, 0, 5, QStringLiteral("120"));
        // A discount is in tenths of the price: 120 × 8.5 / 10 = 102 for one, so the line comes to
        // 3 × 102 = 306 against 3 × 120 = 360 due.
        typeCell(g, 0, 6, QStringLiteral("8.5"));
        typeCell(g, 1, 2, QStringLiteral("书本费"));
        typeCell(g, 1, 4, QStringLiteral("2"));
        typeCell(g, 1, 5, QStringLiteral("50"));
        typeCell(g, 1, 6, QStringLiteral("10"));
        // Typed after the discount, because a discount sets this cell itself. The line then counts
        // 2 × 45 = 90 actual against 2 × 50 = 100 due, which makes the receipt 460 due and 396
        // actual.
        typeCell(g, 1, 7, QStringLiteral("45"));
    }

private Q_SLOTS:
    // Builds the environment first, since the inserts need its database, and fixes the clock
    // before any window can read it.
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        SetClock(kNow);
        // Two students let a test tell a right lookup from a lucky one. The single accountant and
        // the single cashier are the names the window is expected to offer by itself, as no test
        // picks them.
        QVERIFY(ExecSQL(QStringLiteral(
            "insert into tb_Student (School, Grade, StudentName, StudentPhone, IDCard, Address, Major, "
            "Teacher, "
            "Classtime, Classroom) values ('一中', '初一', '李四', '139', '', '', '', '', '', ''), "
            "('二中', '初二', '张三', '13800000000', '110101', '东街1号', '钢琴', '刘老师', '周六上午', "
            "'301');"
            "insert into tb_Accountant (Name) values ('陈会计'); insert into tb_Cashier (Name) values "
            "('赵出纳');")));
    }
    // Runs after failed tests too. The window goes before the environment whose database and
    // settings it works on.
    void cleanup()
    {
        host.reset();
        frm = nullptr;
        env.reset();
        // An invalid time takes the fixed clock away again.
        SetClock(QDateTime());
        // The print function set by savedButNotPrintedIsSaid refers to local variables of that
        // test, so it must not outlive the run.
        report::SetPrintFunction({});
    }

    void showingStepsLayoutAndDateLock()
    {
        open();
        QCOMPARE(child<QComboBox>(frm, "cbbStatus")->currentText(), QStringLiteral("正常"));
        QCOMPARE(child<QComboBox>(frm, "cbbAccountant")->currentText(), QStringLiteral("陈会计"));
        auto* paytype = child<TCheckComboBox>(frm, "cbbPaytype");
        QCOMPARE(paytype->count(), 5);
        QCOMPARE(paytype->lineEdit()->text(), QString());
        QCOMPARE(paytype->lineEdit()->placeholderText(), QStringLiteral("请选择"));
        QVERIFY(!child<QLineEdit>(frm, "edtReceiptNo")->text().isEmpty());
        QVERIFY(child<QLineEdit>(frm, "edtReceiptNo")->isReadOnly());
        QCOMPARE(child<QLineEdit>(frm, "edtTotal")->text(), QStringLiteral("0.00"));
        QCOMPARE(child<TLookupComboBox>(frm, "cbbStudentName")->rowCount(), 2);

        // Five lines from the print settings, numbered; the due subtotal is never typed into.
        QTableWidget* g = grid();
        QCOMPARE(g->rowCount(), 5);
        QCOMPARE(g->horizontalHeaderItem(8)->text(), QStringLiteral("应收小计"));
        QCOMPARE(cell(g, 4, 0), QStringLiteral("5"));
        QVERIFY(!(g->item(2, 8)->flags() & Qt::ItemIsEditable));
        QVERIFY(g->item(2, 9)->flags() & Qt::ItemIsEditable);
        frm->SetLineRows(7);
        QCOMPARE(g->rowCount(), 7);
        QCOMPARE(cell(g, 6, 0), QStringLiteral("7"));

        // The date may be chosen; until it is, the boxes show the running time.
        auto* lock = child<QCheckBox>(frm, "chkCanEditDate");
        auto* timer = child<QTimer>(frm, "tmrTime");
        auto* time = child<QTimeEdit>(frm, "dtpReceiptDate_Time");
        auto* date = child<QDateEdit>(frm, "dtpReceiptDate_Date");
        QVERIFY(lock->isChecked());
        QVERIFY(timer->isActive());
        SetClock(kNow.addSecs(85));
        frm->tmrTimeTimer();
        QCOMPARE(time->time(), kNow.addSecs(85).time());
        // Set by hand: the tick leaves it.
        date->setDate(QDate(2018, 9, 1));
        SetClock(kNow.addSecs(200));
        frm->tmrTimeTimer();
        QCOMPARE(date->date(), QDate(2018, 9, 1));
        QCOMPARE(time->time(), kNow.addSecs(85).time());
        // Locked: the clock again, whatever was typed.
        lock->click();
        QVERIFY(timer->isActive());
        QCOMPARE(ReadIniBool(QStringLiteral("Main"), QStringLiteral("CanEditDate"), true, CONFIG_INI), false);
        SetClock(kNow.addDays(1));
        frm->tmrTimeTimer();
        QCOMPARE(date->date(), kNow.date().addDays(1));
    }

    // A screen reader hears each box's own label, not the group's title.
    void everyBoxIsNamedByItsLabel()
    {
        open();
        const struct
        {
            const char* box;
            const char* label;
        } pairs[] = {{"cbbStudentName", "itemStudentName"}, {"edtStudentPhone", "itemStudentPhone"},
                     {"cbbSchool", "itemSchool"},           {"cbbClassroom", "itemClassroom"},
                     {"cbbPaytype", "itemPaytype"},         {"edtReceiptNo", "itemReceiptNo"},
                     {"dtpReceiptDate_Date", "itemReceiptDate"}, {"cbbCashier", "itemCashier"},
                     {"edtActual", "itemActual"}};
        for (const auto& p : pairs) {
            auto* box = child<QWidget>(frm, p.box);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
            QVERIFY2(a, p.box);
            auto* label = child<QLabel>(frm, p.label);
            QCOMPARE(label->buddy(), box);
            QString text = label->text().remove(u'&').trimmed();
            while (text.endsWith(u':') || text.endsWith(u'：')) text.chop(1);
            // Drop-downs are named by their value on this desktop and tell their label by a relation.
            bool labelled = false;
            for (const auto& [other, relation] : a->relations(QAccessible::Label))
                labelled = labelled || other->object() == label;
            QVERIFY2(a->text(QAccessible::Name) == text || labelled, p.box);
            QVERIFY(a->text(QAccessible::Name) != QStringLiteral("收据信息"));
        }
        QAccessibleInterface* time = QAccessible::queryAccessibleInterface(child<QWidget>(frm, "dtpReceiptDate_Time"));
        QVERIFY2(time->text(QAccessible::Name).endsWith(QStringLiteral("（时间）")), qPrintable(time->text(QAccessible::Name)));
    }

    // The number shown was used meanwhile (another desk, a restored database):
    // the save takes the next one and says which.
    void aSaveUnderAnotherNumberSaysWhich()
    {
        open();
        typeReceipt();
        const QString shown = child<QLineEdit>(frm, "edtReceiptNo")->text();
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO) values ('正常', ?)"), {shown}));
        Messages::takeShown();
        child<QPushButton>(frm, "btnSave")->click();
        const auto boxes = Messages::takeShown();
        QCOMPARE(boxes.size(), 1);
        const QString taken = GetValueList(QStringLiteral("select ReceiptNO from tb_ReceiptMain where ReceiptNO <> ? "
                                                          "order by ID desc"),
                                           {shown})
                                  .value(0);
        QVERIFY(!taken.isEmpty());
        QCOMPARE(boxes.first().text,
                 QStringLiteral("已保存，单据号为 %1（%2 已被使用），可在【历史记录】界面继续打印").arg(taken, shown));
    }

    // One receipt followed all the way: the cells the window works out, the message, the stored
    // rows, and the window made ready for the next receipt. The amounts are those of typeReceipt.
    void typedReceiptIsStoredAndTheWindowIsReadyForTheNext()
    {
        open();
        typeReceipt();
        QTableWidget* g = grid();
        // The student comes with the name.
        QCOMPARE(child<QLineEdit>(frm, "edtStudentPhone")->text(), QStringLiteral("13800000000"));
        QCOMPARE(child<QComboBox>(frm, "cbbSchool")->currentText(), QStringLiteral("二中"));
        QCOMPARE(child<QComboBox>(frm, "cbbClassroom")->currentText(), QStringLiteral("301"));
        QCOMPARE(child<TCheckComboBox>(frm, "cbbPaytype")->lineEdit()->text(), QStringLiteral("现金、微信"));
        // The discount sets the price; a typed discounted price stays.
        QCOMPARE(cell(g, 0, 7), QStringLiteral("102"));
        // 3 × 120 = 360 due and 3 × 102 = 306 actual.
        QCOMPARE(cell(g, 0, 8), QStringLiteral("360.00"));
        QCOMPARE(cell(g, 0, 9), QStringLiteral("306.00"));
        // Typing 45 over the discounted price does not work back to a discount; the 10 stays
        // beside it.
        QCOMPARE(cell(g, 1, 6), QStringLiteral("10"));
        QCOMPARE(cell(g, 1, 7), QStringLiteral("45"));
        QCOMPARE(cell(g, 1, 9), QStringLiteral("90.00"));
        // The totals add up the lines: 360 + 100 = 460 due and 306 + 90 = 396 actual.
        QCOMPARE(child<QLineEdit>(frm, "edtTotal")->text(), QStringLiteral("460.00"));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("396.00"));

        // Taken before the click, because a successful save puts the next number into this box.
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        // Empties the list of shown messages, so the count after the click covers the save alone.
        Messages::takeShown();
        child<QPushButton>(frm, "btnSave")->click();
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("保存成功，可在【历史记录】界面继续打印"));

        TReceiptMain m;
        TStudent s;
        QVERIFY(LoadReceiptMain(number, &m, &s));
        QCOMPARE(m.Status, QStringLiteral("正常"));
        // The stored date is the fixed clock to the second.
        QCOMPARE(m.ReceiptDate, QStringLiteral("2018-10-18 14:03:27"));
        QCOMPARE(m.Paytype, QStringLiteral("现金、微信"));
        QCOMPARE(m.Accountant, QStringLiteral("陈会计"));
        QCOMPARE(m.Cashier, QStringLiteral("赵出纳"));
        // The sum of the quantities, 3 + 2, and not the number of lines.
        QCOMPARE(m.TotalNum, QStringLiteral("5"));
        QCOMPARE(m.TotalBig, AmountInWords(Decimal::fromInt(460)));
        QCOMPARE(m.ActualBig, AmountInWords(Decimal::fromInt(396)));
        QCOMPARE(m.Creater, QStringLiteral("王主管"));
        QCOMPARE(s.StudentName, QStringLiteral("张三"));
        QCOMPARE(s.Teacher, QStringLiteral("刘老师"));
        const LineGrid lines = LoadReceiptDetail(number);
        // The grid has five rows but only the two filled ones are stored.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0][ColCode], QStringLiteral("X01"));
        // The grid holds 102 while the loaded line reads 102.00. Amounts read back have two
        // decimals here, so comparisons must use the form of the side they look at.
        QCOMPARE(lines[0][ColDiscountPrice], QStringLiteral("102.00"));
        QCOMPARE(lines[1][ColName], QStringLiteral("书本费"));
        QCOMPARE(lines[1][ColActualSubTotal], QStringLiteral("90.00"));
        Query q;
        QVERIFY(
            GetQuery(q,
                     QStringLiteral("select SubTotal3, SubTotal4, SubTotal5, SubTotal6, ActualSubTotal4, "
                                    "ActualSubTotal5 from tb_ReceiptDetail where ReceiptNO = ? order by Id"),
                     {number}));
        // An amount is also stored one digit to a column, for boxes on a printed form. From
        // SubTotal3 upwards come units, tens and hundreds, then the currency symbol in the next
        // column: 360 gives 0, 6, 3 and ¥.
        QCOMPARE(q.asString(0, 0) + q.asString(0, 1) + q.asString(0, 2) + q.asString(0, 3),
                 QStringLiteral("063¥"));
        // The same split for the actual subtotal of 90: the 9 stands in the tens column and the
        // symbol follows directly after it.
        QCOMPARE(q.asString(1, 4) + q.asString(1, 5), QStringLiteral("9¥"));
        // The shared state keeps the receipt just stored, although the window already shows the
        // next number.
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, number);

        // A fresh number; the student and the lines go, the rest carries over.
        const QString next = child<QLineEdit>(frm, "edtReceiptNo")->text();
        // The new number must differ from the one just used and must not belong to any stored
        // receipt.
        QVERIFY(!next.isEmpty() && next != number);
        QVERIFY(!ExistsReceiptNo(next));
        QCOMPARE(child<TLookupComboBox>(frm, "cbbStudentName")->currentText(), QString());
        QCOMPARE(child<QLineEdit>(frm, "edtStudentPhone")->text(), QString());
        QCOMPARE(child<QComboBox>(frm, "cbbSchool")->currentText(), QString());
        QCOMPARE(cell(g, 0, 2), QString());
        QCOMPARE(cell(g, 1, 9), QString());
        // The totals have to go back with the lines, or the next receipt would start with the
        // amount of this one.
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("0.00"));
        // Payment, cashier and status carry over, as they often stay the same from one receipt to
        // the next.
        QCOMPARE(child<TCheckComboBox>(frm, "cbbPaytype")->checkedText(), QStringLiteral("现金、微信"));
        QCOMPARE(child<QComboBox>(frm, "cbbCashier")->currentText(), QStringLiteral("赵出纳"));
        QCOMPARE(child<QComboBox>(frm, "cbbStatus")->currentText(), QStringLiteral("正常"));
        QCOMPARE(child<QDateEdit>(frm, "dtpReceiptDate_Date")->date(), kNow.date());
    }

    // The print settings window changes the grid while it is being typed into.
    void settingsReachTheGridAtOnce()
    {
        // Changes rows, decimals and currency symbol in the settings window while a line is
        // already typed, and checks that the typed values survive and only their display changes.
        open();
        QTableWidget* g = grid();
        typeCell(g, 0, 1, QStringLiteral("X01"));
        typeCell(g, 0, 4, QStringLiteral("3"));
        typeCell(g, 0, 5, QStringLiteral("120.4"));
        typeCell(g, 0, 6, QStringLiteral("10"));
        // The delegate decides how a value is shown, while the item keeps what was typed. That is
        // why shownText gives 120.40 where cell gives 120.4, and why both are checked.
        auto* delegate = dynamic_cast<TLineDelegate*>(g->itemDelegate());
        QVERIFY(delegate);
        QCOMPARE(delegate->shownText(g->model()->index(0, 5)), QStringLiteral("120.40"));
        // 3 × 120.4 = 361.2, shown with two decimals.
        QCOMPARE(delegate->shownText(g->model()->index(0, 8)), QStringLiteral("361.20"));

        auto* settings = WindowRegistry::get<QWidget>(QStringLiteral("frmSetting"));
        QVERIFY(settings);
        // The row count reaches the grid as soon as the box changes, before the settings are
        // saved.
        child<QLineEdit>(settings, "edtSgAddRows")->setText(QStringLiteral("8"));
        QCOMPARE(frm->lineCount(), 8);
        QCOMPARE(cell(g, 0, 5), QStringLiteral("120.4")); // the typed line stays
        auto* digits = child<QComboBox>(settings, "cbbDecimalDigits");
        digits->setCurrentIndex(digits->findText(QStringLiteral("0")));
        child<QLineEdit>(settings, "edtMoneySymbols")->setText(QStringLiteral("$"));
        // Decimals and symbol are looked at only after this save.
        child<QPushButton>(settings, "btnSave")->click();
        QCOMPARE(delegate->shownText(g->model()->index(0, 5)), QStringLiteral("120"));
        // A text cell that was left empty stays empty and is not shown as a formatted number.
        QCOMPARE(delegate->shownText(g->model()->index(0, 2)), QString());

        // The next split puts the new symbol in front of the amount.
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        // This receipt has no student; its one line with amounts is enough for it to be stored.
        child<QPushButton>(frm, "btnSave")->click();
        Query q;
        QVERIFY(GetQuery(q,
                         QStringLiteral("select SubTotal3, SubTotal4, SubTotal5, SubTotal6 from tb_ReceiptDetail "
                                        "where ReceiptNO = ?"),
                         {number}));
        // 361.20 splits into 1, 6, 3 and then the new symbol. Showing no decimals does not move
        // the digits: the units are still in SubTotal3.
        QCOMPARE(q.asString(0, 0) + q.asString(0, 1) + q.asString(0, 2) + q.asString(0, 3), QStringLiteral("163$"));
    }

    void editingBeforeTheEntryTabWasEverShown()
    {
        // Inserted directly and without detail lines, so the 9.00 expected below can only come
        // from the receipt's own row and not from adding up lines.
        QVERIFY(ExecSQL(
            QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, "
                           "StudentName, Total, Actual, PrintCount, StatusEditCount, DataEditCount) values "
                           "(0, '作废', 'OLD1', '2017-01-02 03:04:05', '微信', '李四', 10, 9, 0, 0, 0)")));
        // The history tab is in front, so the steps that run when the window is first shown have
        // not run yet. They must not replace the opened receipt with a new number or today's date
        // once they do.
        open(false);
        // The three steps read the receipt to open from this shared state, so it is set before
        // they are called.
        AppState::ReceiptMain.ReceiptNo = QStringLiteral("OLD1");
        for (const char* step : {"BeginEdit", "ShowReceiptMain", "ShowReceiptDetail"})
            QVERIFY(QMetaObject::invokeMethod(frm, step));
        // Gives work queued by the first showing time to run before the fields are checked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(child<QLineEdit>(frm, "edtReceiptNo")->text(), QStringLiteral("OLD1"));
        QCOMPARE(child<QComboBox>(frm, "cbbStatus")->currentText(), QStringLiteral("作废"));
        QCOMPARE(child<TCheckComboBox>(frm, "cbbPaytype")->checkedText(), QStringLiteral("微信"));
        QCOMPARE(child<QDateEdit>(frm, "dtpReceiptDate_Date")->date(), QDate(2017, 1, 2));
        QCOMPARE(child<QTimeEdit>(frm, "dtpReceiptDate_Time")->time(), QTime(3, 4, 5));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("9.00"));
        // Leaving without changes keeps the number shown.
        child<QPushButton>(frm, "btnCancel")->click();
        // Cancelling does not draw a new number here; it only brings the history tab back to the
        // front.
        QCOMPARE(child<QLineEdit>(frm, "edtReceiptNo")->text(), QStringLiteral("OLD1"));
        QCOMPARE(host->currentIndex(), 0);
    }

    // The delivered default (date box ticked): each new receipt is dated when it is
    // stored, unless its date was set by hand; a hand-set date lasts for its receipt.
    void newReceiptsAreDatedWhenStored()
    {
        const QDate day(2018, 10, 18);
        // No expected date below has this time, so a receipt dated at sign-in instead of at the
        // save would be noticed.
        SetClock(QDateTime(day, QTime(7, 30)));
        open(); // signed in at 07:30
        QVERIFY(child<QCheckBox>(frm, "chkCanEditDate")->isChecked());
        auto* name = child<TLookupComboBox>(frm, "cbbStudentName");
        auto* date = child<QDateEdit>(frm, "dtpReceiptDate_Date");
        auto* time = child<QTimeEdit>(frm, "dtpReceiptDate_Time");
        // Moves the clock before the click, since the time of the save is what counts. A name
        // alone is enough for a receipt to be stored, so no lines are typed.
        const auto save = [&](const char* student, const QDateTime& at) {
            SetClock(at);
            name->setEditText(QString::fromUtf8(student));
            child<QPushButton>(frm, "btnSave")->click();
        };

        save("甲", QDateTime(day, QTime(8, 0)));
        QCOMPARE(time->time(), QTime(8, 0)); // the next receipt starts at the save
        // The pickers still show 08:00 of the day before; the receipt must take the time of this
        // save all the same.
        save("乙", QDateTime(day.addDays(1), QTime(9, 15)));
        QCOMPARE(date->date(), day.addDays(1));

        // A day and an hour set by hand (keys on the pickers) stay with this receipt only.
        date->setCurrentSection(QDateTimeEdit::DaySection);
        // Down on the day section turns the 19th into the 18th, and Up on the hour below turns
        // 09:15 into 10:15. Keys are sent because the window has to see a change made by the
        // operator and not one made by the program.
        QTest::keyClick(date, Qt::Key_Down);
        time->setCurrentSection(QDateTimeEdit::HourSection);
        QTest::keyClick(time, Qt::Key_Up);
        // Stored as the 18th at 10:15 although the clock says 11:00 on the 19th.
        save("丙", QDateTime(day.addDays(1), QTime(11, 0)));
        // The hand-set date is used up, so this receipt follows the clock again.
        save("丁", QDateTime(day.addDays(1), QTime(11, 5)));
        // One set by hand and then cleared away with 清空输入 is gone too.
        QTest::keyClick(date, Qt::Key_Down);
        // Clearing must also forget that the date was set by hand; otherwise the next receipt
        // would keep the changed day.
        child<QPushButton>(frm, "btnClean")->click();
        save("戊", QDateTime(day.addDays(2), QTime(8, 1)));

        // Receipts one, two, four and five carry the time of their save; only the third carries
        // the date set with the keys.
        QCOMPARE(storedDates(), (QStringList{"2018-10-18 08:00:00", "2018-10-19 09:15:00",
                                             "2018-10-18 10:15:00", "2018-10-19 11:05:00",
                                             "2018-10-20 08:01:00"}));
    }

    // Nothing is stored, no number used up and no student registered.
    void emptyReceiptIsRefused_data()
    {
        // All three save buttons must refuse in the same way, so the test runs once for each.
        QTest::addColumn<QString>("button");
        QTest::newRow("仅保存单据") << "btnSave";
        QTest::newRow("保存并预览") << "btnSave_Preview";
        QTest::newRow("保存并打印") << "btnSave_Print";
    }
    void emptyReceiptIsRefused()
    {
        QFETCH(QString, button);
        open();
        QTableWidget* g = grid();
        typeCell(g, 0, 2, QStringLiteral("Books")); // a line without amounts does not count
        // A name made of blanks counts as no name.
        child<TLookupComboBox>(frm, "cbbStudentName")->setEditText(QStringLiteral("  "));
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        Messages::takeShown();
        frm->findChild<QPushButton*>(button)->click();
        const auto shown = Messages::takeShown();
        // Exactly one message: the preview and print buttons must stop at the refusal and add
        // nothing of their own.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().caption, QStringLiteral("提示"));
        QCOMPARE(shown.first().text, QStringLiteral("请填写学生姓名或至少一行收费明细"));
        QCOMPARE(count("select count(*) from tb_ReceiptMain"), 0);
        // The two students are those from init.
        QCOMPARE(count("select count(*) from tb_Student"), 2);
        // The number stays in the box, so a refused save leaves no gap in the numbering.
        QCOMPARE(child<QLineEdit>(frm, "edtReceiptNo")->text(), number);
        QCOMPARE(cell(g, 0, 2), QStringLiteral("Books"));
    }

    // "保存并打印" says what became of the print: nothing when it printed.
    void savedButNotPrintedIsSaid_data()
    {
        QTest::addColumn<bool>("printerAccepts");
        // The texts expected after the click, an empty list meaning that the operator is told
        // nothing.
        QTest::addColumn<QStringList>("said");
        QTest::newRow("printed") << true << QStringList();
        QTest::newRow("printer dialog cancelled") << false
                                                  << QStringList{QStringLiteral("单据已保存，但没有打印（打印已取消）")};
    }
    void savedButNotPrintedIsSaid()
    {
        QFETCH(bool, printerAccepts);
        QFETCH(QStringList, said);
        const QString form = QStringLiteral("三等分收据");
        // Printing needs the form's template in the data folder of this run, so it is copied there
        // before the form is chosen.
        QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + form + ".fr3",
                            env->dataDir() + "Template/" + form + ".fr3"));
        AppState::TemplateName = form;
        int prints = 0;
        // Takes the place of the printer: it counts the calls and answers true for printed or
        // false for a cancelled dialog.
        report::SetPrintFunction([&](const report::PreparedReport&, QWidget*) {
            ++prints;
            return printerAccepts;
        });
        open();
        typeReceipt();
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        Messages::takeShown();
        child<QPushButton>(frm, "btnSave_Print")->click();
        QStringList texts;
        for (const auto& m : Messages::takeShown())
            texts << m.text;
        QCOMPARE(texts.join("|"), said.join("|"));
        // Asked once in both cases; a cancelled print is not tried again.
        QCOMPARE(prints, 1);
        // The save comes before the print and stands whatever becomes of it.
        QVERIFY(ExistsReceiptNo(number));
        Query q;
        QVERIFY(GetQuery(q, QStringLiteral("select PrintCount from tb_ReceiptMain where ReceiptNO = ?"),
                         {number}));
        // The print count rises only when the print went through.
        QCOMPARE(q.asInteger(0, 0), qint64(printerAccepts ? 1 : 0));
    }

    void feeItemPickerFillsTheLine()
    {
        // The stored discounted price of P01 is 1, which does not fit 200 × 9 / 10 = 180. The
        // difference shows later whether the line took the stored figure or worked it out.
        QVERIFY(ExecSQL(QStringLiteral(
            "insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, Remark) values "
            "('P01', '钢琴课', '节', 200, 9, 1, '含教材'), ('Q02', '书法课', '节', 80, 10, 80, '');")));
        open();
        QTableWidget* g = grid();
        auto* picker = child<QTableWidget>(frm, "sgProduct");
        QVERIFY(picker->isHidden());
        g->setCurrentCell(1, 1);
        // The signal is emitted directly in place of a mouse click. A click in the code column
        // opens the picker.
        Q_EMIT g->cellClicked(1, 1);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->rowCount(), 2);
        QCOMPARE(picker->item(0, 1)->text(), QStringLiteral("Q02")); // newest first
        typeCell(g, 1, 1, QStringLiteral("p0"));
        // The typed code narrows the list regardless of case: p0 finds P01 and drops Q02.
        QCOMPARE(picker->rowCount(), 1);
        QCOMPARE(picker->item(0, 4)->text(), QStringLiteral("200.00"));
        // A click in another column puts the picker away.
        Q_EMIT g->cellClicked(1, 2);
        QVERIFY(picker->isHidden());
        // The discounted price is recomputed from price and discount.
        g->setCurrentCell(1, 1);
        // The chosen item goes into the grid's current row, which is why row 1 is made current
        // first.
        Q_EMIT picker->cellClicked(0, 2);
        QVERIFY(picker->isHidden());
        QCOMPARE(cell(g, 1, 2), QStringLiteral("钢琴课"));
        // Picking an item sets the quantity to 1, so the line has an amount at once: 1 × 180.
        QCOMPARE(cell(g, 1, 4), QStringLiteral("1"));
        QCOMPARE(cell(g, 1, 7), QStringLiteral("180"));
        QCOMPARE(cell(g, 1, 10), QStringLiteral("含教材"));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("180.00"));

        // With the switch off the picker never shows; the line is still recalculated.
        AppState::ShowSgProduct = false;
        Q_EMIT g->cellClicked(2, 1);
        typeCell(g, 2, 1, QStringLiteral("Q"));
        QVERIFY(picker->isHidden());
        // The quantity of the picked line is changed to show that recalculation does not depend on
        // the picker: 2 × 180 = 360.
        typeCell(g, 1, 4, QStringLiteral("2"));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("360.00"));
    }

    void refusedLineKeepsEverythingTyped()
    {
        open();
        typeReceipt();
        QTableWidget* g = grid();
        // A price of "." cannot be stored; the line keeps its old subtotals and counts.
        typeCell(g, 0, 5, QStringLiteral("."));
        // The old subtotal stays although the price can no longer be read, so the line is not
        // treated as empty and skipped.
        QCOMPARE(cell(g, 0, 8), QStringLiteral("360.00"));
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        Messages::takeShown();
        // The print button is used on purpose: the refused save must end the whole action with a
        // single message.
        child<QPushButton>(frm, "btnSave_Print")->click();
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().caption, QStringLiteral("提示"));
        QVERIFY(!shown.first().text.isEmpty());
        QCOMPARE(count("select count(*) from tb_ReceiptMain"), 0);
        // Neither the receipt nor its good second line is left in the database; a receipt is
        // stored whole or not at all.
        QCOMPARE(count("select count(*) from tb_ReceiptDetail"), 0);
        QCOMPARE(child<QLineEdit>(frm, "edtReceiptNo")->text(), number);
        QCOMPARE(child<TLookupComboBox>(frm, "cbbStudentName")->currentText(), QStringLiteral("张三"));
        QCOMPARE(cell(g, 0, 5), QStringLiteral("."));
        QCOMPARE(cell(g, 1, 7), QStringLiteral("45"));
    }

    // Stores a receipt, opens it again as the history list does, changes it and checks that the
    // old lines are replaced rather than added to.
    void editingModeReplacesTheLines()
    {
        open();
        typeReceipt();
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        child<QPushButton>(frm, "btnSave")->click();
        QCOMPARE(count("select count(*) from tb_ReceiptDetail"), 2);

        // The history list's double click.
        AppState::ReceiptMain.ReceiptNo = number;
        // Puts the history tab in front, so the check for tab 1 below shows that opening a receipt
        // brings the entry tab forward.
        host->setCurrentIndex(0);
        for (const char* step : {"BeginEdit", "ShowReceiptMain", "ShowReceiptDetail"})
            QVERIFY(QMetaObject::invokeMethod(frm, step));
        QCOMPARE(host->tabText(1), QStringLiteral("修改单据"));
        QCOMPARE(host->currentIndex(), 1);
        // While editing, the save button for new receipts is off and the edit button is on, so the
        // same receipt cannot be stored a second time as a new one. The status is locked as well.
        QVERIFY(child<QPushButton>(frm, "btnEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(frm, "btnSave")->isEnabled());
        QVERIFY(!child<QComboBox>(frm, "cbbStatus")->isEnabled());
        QCOMPARE(child<QLineEdit>(frm, "edtReceiptNo")->text(), number);
        QCOMPARE(child<QLineEdit>(frm, "edtStudentPhone")->text(), QStringLiteral("13800000000"));
        QCOMPARE(child<QLineEdit>(frm, "edtTotal")->text(), QStringLiteral("460.00"));
        QTableWidget* g = grid();
        QCOMPARE(cell(g, 0, 2), QStringLiteral("学费"));
        // Loaded lines carry two decimals, so the typed 45 now reads 45.00.
        QCOMPARE(cell(g, 1, 7), QStringLiteral("45.00"));

        // One item now, the second line cleared from the context menu.
        typeCell(g, 0, 4, QStringLiteral("1"));
        // The menu action clears the current row, so the second line is selected before it is
        // triggered. What remains is 1 × 120.
        g->setCurrentCell(1, 3);
        frm->cleanMenu()->findChild<QAction*>(QStringLiteral("mnCleanSGInput"))->trigger();
        QCOMPARE(child<QLineEdit>(frm, "edtTotal")->text(), QStringLiteral("120.00"));
        child<QPushButton>(frm, "btnEdit")->click();

        const LineGrid lines = LoadReceiptDetail(number);
        // The cleared row is not stored, and the former second line is gone from the database.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0][ColActualSubTotal], QStringLiteral("102.00"));
        TReceiptMain m;
        TStudent s;
        QVERIFY(LoadReceiptMain(number, &m, &s));
        QCOMPARE(m.Total.toDouble(), 120.0);
        // Each stored edit adds one to this count, while the number of receipts stays at 1.
        QCOMPARE(m.DataEditCount, QStringLiteral("1"));
        QCOMPARE(count("select count(*) from tb_ReceiptMain"), 1);
        // Back to new receipts, on the history tab.
        QCOMPARE(host->tabText(1), QStringLiteral("新增单据"));
        QCOMPARE(host->currentIndex(), 0);
        QVERIFY(!child<QPushButton>(frm, "btnEdit")->isEnabled());
        QVERIFY(child<QPushButton>(frm, "btnSave")->isEnabled());
        QVERIFY(child<QLineEdit>(frm, "edtReceiptNo")->text() != number);
        QCOMPARE(cell(g, 0, 2), QString());
    }

    // A stored receipt with more lines than the grid has rows, a payment method
    // since removed from the list, and the numbering window saved meanwhile.
    void editingKeepsEveryStoredLineAndItsPayment()
    {
        // Stored through the database layer and not the window, because the grid has only five
        // rows and the payment list has no 购物卡.
        CollectedReceipt stored;
        stored.main.ReceiptNo = QStringLiteral("LONG7");
        stored.main.Status = QStringLiteral("正常");
        stored.main.ReceiptDate = QStringLiteral("2018-10-01 09:00:00");
        stored.main.Paytype = QStringLiteral("现金、购物卡");
        stored.student.StudentName = QStringLiteral("李四");
        for (int i = 0; i < 7; ++i) {
            ReceiptLine l;
            l[ColName] = QStringLiteral("项目%1").arg(i + 1);
            l[ColNum] = QStringLiteral("1");
            l[ColPrice] = QStringLiteral("10");
            l[ColDiscount] = QStringLiteral("10");
            stored.lines << l;
            // Called after the line is appended, since it works on the line at that index in the
            // list. A discount of 10 is the full price, so each line comes to 10 and the seven to
            // 70.
            RecalculateLine(stored.lines, i, false);
        }
        stored.totalText = stored.actualText = QStringLiteral("70.00");
        QCOMPARE(StoreNewReceipt(stored), SaveResult::Saved);

        open();
        QCOMPARE(frm->lineCount(), 5); // the delivered row setting
        AppState::ReceiptMain.ReceiptNo = QStringLiteral("LONG7");
        for (const char* step : {"BeginEdit", "ShowReceiptMain", "ShowReceiptDetail"})
            QVERIFY(QMetaObject::invokeMethod(frm, step));
        // Opening the receipt adds rows past the setting of five; without them the last two lines
        // would be lost when it is stored again.
        QCOMPARE(frm->lineCount(), 7);
        QCOMPARE(cell(grid(), 6, 2), QStringLiteral("项目7"));
        // A lower row setting while the receipt is open removes no line.
        QVERIFY(QMetaObject::invokeMethod(frm, "SetLineRows", Q_ARG(int, 3)));
        QCOMPARE(frm->lineCount(), 7);

        // The numbering window saved while editing leaves the edited number alone.
        AppState::CurrentUser.Power = QStringLiteral("超级管理员");
        auto* numbering = WindowRegistry::get<QWidget>(QStringLiteral("frmReceiptNo"));
        QVERIFY(numbering);
        numbering->show();
        QCoreApplication::processEvents();
        // Saving here would give a new receipt a fresh number; the receipt being edited must keep
        // its own.
        child<QPushButton>(numbering, "btnSave")->click();
        QCOMPARE(child<QLineEdit>(frm, "edtReceiptNo")->text(), QStringLiteral("LONG7"));
        numbering->hide();

        Messages::takeShown();
        child<QPushButton>(frm, "btnEdit")->click();
        // No error; the operator hears that it was stored.
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().caption, QStringLiteral("完成"));
        QCOMPARE(shown.first().text, QStringLiteral("修改成功"));
        QCOMPARE(LoadReceiptDetail(QStringLiteral("LONG7")).size(), 7);
        TReceiptMain m;
        TStudent s;
        QVERIFY(LoadReceiptMain(QStringLiteral("LONG7"), &m, &s));
        QCOMPARE(m.Total, QStringLiteral("70"));
        QCOMPARE(m.Actual, QStringLiteral("70"));
        QCOMPARE(m.DataEditCount, QStringLiteral("1"));
        QCOMPARE(m.Paytype, QStringLiteral("现金、购物卡")); // untouched payment keeps its text
        QCOMPARE(m.ReceiptDate, QStringLiteral("2018-10-01 09:00:00")); // and its date
        QCOMPARE(child<QDateEdit>(frm, "dtpReceiptDate_Date")->date(), kNow.date());
        // Saved: the grid takes the row setting again.
        QCOMPARE(frm->lineCount(), 3);

        // A payment the operator changes is written from the ticks.
        AppState::ReceiptMain.ReceiptNo = QStringLiteral("LONG7");
        for (const char* step : {"BeginEdit", "ShowReceiptMain", "ShowReceiptDetail"})
            QVERIFY(QMetaObject::invokeMethod(frm, step));
        // Ticks 微信 beside 现金, which came from the stored text. 购物卡 has no box, so it drops out as
        // soon as the text is built from the ticks.
        child<TCheckComboBox>(frm, "cbbPaytype")->setChecked(1, true);
        child<QPushButton>(frm, "btnEdit")->click();
        QVERIFY(LoadReceiptMain(QStringLiteral("LONG7"), &m, &s));
        QCOMPARE(m.Paytype, QStringLiteral("现金、微信"));
        QCOMPARE(LoadReceiptDetail(QStringLiteral("LONG7")).size(), 7);
    }

    // Keys typed on a discount cell that already holds "10" replace it, and the
    // line comes out exact: 13.50 at 8.5 is 11.475, shown 11.48.
    void aDiscountTypedOverTheDefaultReplacesIt()
    {
        // typeCell empties the editor before typing and could not show this, so the keys are sent
        // to the grid itself. If the first key were added to the 10 already there, the discount
        // would be something other than 8.5.
        open();
        QTableWidget* g = grid();
        typeCell(g, 0, 4, QStringLiteral("1"));
        typeCell(g, 0, 5, QStringLiteral("13.50"));
        QCOMPARE(cell(g, 0, 6), QStringLiteral("10"));
        g->setCurrentCell(0, 6);
        g->setFocus();
        // The first key opens the cell; the others reach the editor it opened.
        QTest::keyClick(g, Qt::Key_8);
        QWidget* editor = g->indexWidget(g->model()->index(0, 6));
        QVERIFY(editor);
        QTest::keyClicks(lineEditor(editor), QStringLiteral(".5"));
        QTest::keyClick(lineEditor(editor), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(cell(g, 0, 6), QStringLiteral("8.5"));
        QCOMPARE(cell(g, 0, 9), QStringLiteral("11.48"));
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), QStringLiteral("11.48"));
    }

    // A stored receipt opened from the history list and stored again untouched keeps
    // every amount, though the cursor walks over its figures; a figure changed and
    // changed back gives the amount it was stored with.
    void anEditWithNoChangeKeepsEveryAmount_data()
    {
        QTest::addColumn<QStringList>("lines"); // quantity|price|discount|实收小计 typed over
        QTest::addColumn<QString>("actual");
        QTest::newRow("2 × 13.50 at 8.5, twice") << QStringList{"2|13.50|8.5|", "2|13.50|8.5|"} << "45.90";
        // 45.50 at 8.5 is 38.675, and 20 of them are 773.50. Rounding to 38.68 first would give
        // 773.60 a line.
        QTest::newRow("20 × 45.50 at 8.5, twice") << QStringList{"20|45.50|8.5|", "20|45.50|8.5|"} << "1547.00";
        // Rounding happens once for each line: 3 × 3.335 = 10.005 becomes 10.01, and two lines
        // make 20.02, not the 20.01 of the unrounded sum.
        QTest::newRow("3 × 3.335 at 10, twice") << QStringList{"3|3.335|10|", "3|3.335|10|"} << "20.02";
        // The typed 88.00 must survive: 88 + 45 = 133, where working the first line out again
        // would give 100 + 45 = 145.
        QTest::newRow("实收小计 typed over") << QStringList{"1|100|10|88.00", "1|50|9|"} << "133.00";
    }
    void anEditWithNoChangeKeepsEveryAmount()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, actual);
        open();
        QTableWidget* g = grid();
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = lines.at(i).split(u'|');
            typeCell(g, i, ColName, QStringLiteral("项目%1").arg(i + 1));
            typeCell(g, i, ColNum, f[0]);
            typeCell(g, i, ColPrice, f[1]);
            typeCell(g, i, ColDiscount, f[2]);
            // Typed last, as the figures before it set this cell themselves.
            if (!f[3].isEmpty()) typeCell(g, i, ColActualSubTotal, f[3]);
        }
        const QString number = child<QLineEdit>(frm, "edtReceiptNo")->text();
        child<QPushButton>(frm, "btnSave")->click();
        TReceiptMain m;
        TStudent s;
        QVERIFY(LoadReceiptMain(number, &m, &s));
        Decimal stored;
        // The stored text may lack the trailing zeros, so it is read as a number and written with
        // two decimals before it is compared.
        QVERIFY(ReadNumber(m.Actual, &stored));
        QCOMPARE(FixedText(stored), actual);
        const LineGrid before = LoadReceiptDetail(number);

        // Opens the stored receipt as the history list does and checks that merely loading it
        // leaves the total alone.
        const auto reopen = [&] {
            AppState::ReceiptMain.ReceiptNo = number;
            for (const char* step : {"BeginEdit", "ShowReceiptMain", "ShowReceiptDetail"})
                QVERIFY(QMetaObject::invokeMethod(frm, step));
            QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), actual);
        };
        // Stores the open receipt and compares the total and both subtotals of every line with the
        // first save, so two errors that cancel out in the total are still found.
        const auto storedAgain = [&] {
            child<QPushButton>(frm, "btnEdit")->click();
            QVERIFY(LoadReceiptMain(number, &m, &s));
            QVERIFY(ReadNumber(m.Actual, &stored));
            QCOMPARE(FixedText(stored), actual);
            const LineGrid after = LoadReceiptDetail(number);
            QCOMPARE(after.size(), before.size());
            for (int i = 0; i < after.size(); ++i) {
                QCOMPARE(after[i][ColSubTotal], before[i][ColSubTotal]);
                QCOMPARE(after[i][ColActualSubTotal], before[i][ColActualSubTotal]);
            }
        };

        // Untouched, the cursor where opening a receipt puts it.
        reopen();
        storedAgain();

        // Untouched, the cursor walked over the figures of the first line with the keys.
        reopen();
        g->setCurrentCell(0, ColNum);
        g->setFocus();
        // Five steps to the right lead from the quantity in column 4 to the actual subtotal in
        // column 9, over every figure between them.
        for (int k = 0; k < 5; ++k)
            QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(g->currentColumn(), ColActualSubTotal);
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), actual);
        storedAgain();

        // The last line's quantity changed and changed back: worked out from the exact prices.
        reopen();
        // The last line is used because the first may hold an actual subtotal typed by hand, which
        // a recalculation would rightly replace.
        const int last = int(lines.size()) - 1;
        const QString num = cell(g, last, ColNum);
        // No data row uses 7 as its quantity, so this is a real change that forces the line to be
        // worked out again.
        typeCell(g, last, ColNum, QStringLiteral("7"));
        typeCell(g, last, ColNum, num);
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), actual);
        storedAgain();
    }

    // A discount typed with the keys is the discount typed; the list only offers.
    void aTypedDiscountIsTheDiscountTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("actual");
        // 200 × 9 / 10 = 180, 13.50 × 8 / 10 = 10.80 and 200 × 8.5 / 10 = 170. Single digits
        // matter most here, since a completing box could turn them into a longer entry that starts
        // the same way.
        QTest::newRow("九折") << "9" << "200" << "180.00";
        QTest::newRow("八折") << "8" << "13.50" << "10.80";
        QTest::newRow("8.5") << "8.5" << "200" << "170.00";
    }
    void aTypedDiscountIsTheDiscountTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, price);
        QFETCH(QString, actual);
        open();
        // An active window, as at the desk: a box completes typed text only then.
        QApplication::setActiveWindow(host.get());
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        QTableWidget* g = grid();
        typeCell(g, 0, ColNum, QStringLiteral("1"));
        typeCell(g, 0, ColPrice, price);
        QCOMPARE(cell(g, 0, ColDiscount), QStringLiteral("10"));
        g->setCurrentCell(0, ColDiscount);
        g->setFocus();
        // The first key opens the cell; the rest reach the editor; Tab leaves it.
        QTest::keyClick(g, typed.at(0).toLatin1());
        QWidget* editor = g->indexWidget(g->model()->index(0, ColDiscount));
        QVERIFY(editor);
        // Empty for 9 and 8, whose only key has already opened the cell.
        QTest::keyClicks(lineEditor(editor), typed.mid(1));
        // Leaving with Tab must take the typed text as it stands, not an entry the list proposes.
        QTest::keyClick(lineEditor(editor), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(cell(g, 0, ColDiscount), typed);
        QCOMPARE(cell(g, 0, ColActualSubTotal), actual);
        QCOMPARE(child<QLineEdit>(frm, "edtActual")->text(), actual);
    }

    // Lines typed into rows above a lowered setting stay until the receipt is cleared.
    void aLowerRowSettingKeepsTypedLines()
    {
        open();
        QTableWidget* g = grid();
        // Row index 3 is the fourth line, beyond the two rows asked for next.
        typeCell(g, 3, 2, QStringLiteral("Books"));
        QVERIFY(QMetaObject::invokeMethod(frm, "SetLineRows", Q_ARG(int, 2)));
        // Four and not two: the grid shrinks only as far as the last typed line allows.
        QCOMPARE(frm->lineCount(), 4);
        QCOMPARE(cell(g, 3, 2), QStringLiteral("Books"));
        child<QPushButton>(frm, "btnClean")->click();
        // Once the text is cleared nothing holds the rows, and the lowered setting applies.
        QCOMPARE(frm->lineCount(), 2);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(EditTest)
#include "edit_qtest.moc"
