// Storing receipts, editing them, and what a failure leaves behind.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/NumberText.h"
#include "core/db/PgFaults.h"
#include "core/db/PgStore.h"
#include "core/masterdata/BaseHelper.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/ReceiptStore.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Fills only the columns that are typed in; the discounted price and subtotals stay empty until
// receipt() recalculates the line. A discount is given in tenths of the price, so "10" charges it
// in full and "8.5" turns 120 into 102.
ReceiptLine feeLine(const char* code, const char* name, const char* num, const char* price, const char* discount)
{
    ReceiptLine l;
    l[ColCode] = QString::fromUtf8(code);
    l[ColName] = QString::fromUtf8(name);
    // Each line carries this one unit, which is why the unit list read back after several stores
    // holds a single entry.
    l[ColUnit] = QStringLiteral("项");
    l[ColNum] = QString::fromUtf8(num);
    l[ColPrice] = QString::fromUtf8(price);
    l[ColDiscount] = QString::fromUtf8(discount);
    return l;
}

// Each test gets its own fixture object and so its own TestEnv, constructed before SetUp runs. The
// tests rely on the receipt, detail, product and student tables starting empty, since several of
// them compare whole-table counts with 0 or 1.
class ReceiptStoreTest : public ::testing::Test
{
protected:
    TestEnv env;

    void SetUp() override
    {
        // The store takes a receipt's Creater and LastDataEditor from this Realname, so a test
        // switches desks just by assigning a new one.
        AppState::CurrentUser = TUser{QStringLiteral("1"), QStringLiteral("王会计"), {}, QStringLiteral("管理员"),
                                      QStringLiteral("有效")};
        // The sign ends up in the split amount columns of a stored line, in front of the leading
        // digit.
        AppState::Setting.MoneySymbols = QStringLiteral("¥");
        // A fixed clock lets tests compare stored edit times as exact text.
        SetClock(QDateTime(QDate(2018, 10, 18), QTime(14, 3, 27)));
    }

    // A receipt as the entry window collects it, lines recalculated.
    CollectedReceipt receipt(LineGrid lines, const char* student = "张三")
    {
        CollectedReceipt r;
        // Drawing a number does not reserve it: two receipts built before either is stored carry
        // the same one. It is empty when the numbering rule is missing. Tests of an edit overwrite
        // it with the number of the stored receipt.
        r.main.ReceiptNo = NewReceiptNo();
        r.main.Status = QStringLiteral("正常");
        r.main.ReceiptDate = QStringLiteral("2018-10-18 14:03:27");
        r.main.Paytype = QStringLiteral("现金、微信");
        r.main.Accountant = QStringLiteral("李会计");
        r.student.StudentName = QString::fromUtf8(student);
        r.student.School = QStringLiteral("实验中学");
        r.student.Grade = QStringLiteral("初一(2)班");
        r.lines = std::move(lines);
        // The result of the last call is the one used, and it covers the whole grid: lines of 1500
        // and 360 give a total of 1860. With no lines the loop never runs and t keeps its initial
        // state.
        LineTotals t;
        for (int i = 0; i < r.lines.size(); ++i) t = RecalculateLine(r.lines, i, false);
        r.totalText = FixedText(t.total);
        r.actualText = FixedText(t.actual);
        return r;
    }

    // A null number counts the whole table; the check is isNull, so an empty but non-null string
    // would still filter. The table name is pasted into the SQL because a placeholder can stand
    // only for a value, while the number is bound.
    int count(const char* table, const QString& no = QString())
    {
        const QString sql = QStringLiteral("select count(*) from %1%2").arg(QString::fromLatin1(table),
                                                                              no.isNull() ? QString() : QStringLiteral(" where ReceiptNO = ?"));
        return GetValueList(sql, no.isNull() ? SqlParams{} : SqlParams{no}).value(0).toInt();
    }

    // A trigger that makes any line of the given fee-item name fail to store.
    void failLinesNamed(const char* name)
    {
        // failingTrigger leaves the '%1' of the condition in the text it returns, and the arg()
        // call behind it puts the name in. A failing ASSERT_EQ in a helper leaves only the helper,
        // not the test that called it.
        ASSERT_EQ(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("fail_line"), QStringLiteral("tb_ReceiptDetail"),
                                                      QStringLiteral("insert"), QStringLiteral("new.Name = '%1'"))
                                  .arg(QString::fromUtf8(name))),
                  0);
    }
};

// Two desks opened the same receipt; the one that stores second is refused,
// told who changed it, and loses nothing of the first one's edit.
TEST_F(ReceiptStoreTest, AnEditStoredSinceOpeningRefusesTheLaterOne)
{
    CollectedReceipt r = receipt({feeLine("A01", "学费", "1", "1500", "10")});
    const QString no = r.main.ReceiptNo;
    ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    // Stands for what both desks read on opening: a counter of 0. The first store raises it to 1,
    // so the second, still expecting 0, no longer matches.
    TReceiptMain opened;
    TStudent s;
    ASSERT_TRUE(LoadReceiptMain(no, &opened, &s));

    // A new name and a later hour, so the refusal can be checked for the first editor and 15:00:00
    // rather than the creator and the creation time.
    AppState::CurrentUser.Realname = QStringLiteral("赵主管");
    SetClock(QDateTime(QDate(2018, 10, 18), QTime(15, 0, 0)));
    CollectedReceipt first = receipt({feeLine("B02", "书费", "2", "100", "10")});
    first.main.ReceiptNo = no;
    first.expectedEditCount = opened.DataEditCount;
    ASSERT_EQ(StoreEditedReceipt(first), SaveResult::Saved);

    // A third name, so a message built from the current user instead of the stored editor would
    // fail the check.
    AppState::CurrentUser.Realname = QStringLiteral("钱老师");
    CollectedReceipt second = receipt({feeLine("C03", "资料费", "1", "15", "10")});
    second.main.ReceiptNo = no;
    second.expectedEditCount = opened.DataEditCount;
    QString message;
    EXPECT_EQ(StoreEditedReceipt(second, &message), SaveResult::Refused);
    EXPECT_TRUE(message.contains(QStringLiteral("赵主管")) && message.contains(QStringLiteral("2018-10-18 15:00:00")))
        << message.toStdString();
    const LineGrid lines = LoadReceiptDetail(no);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][ColName], QStringLiteral("书费"));

    // Opened again, it stores.
    ASSERT_TRUE(LoadReceiptMain(no, &opened, &s));
    EXPECT_EQ(opened.DataEditCount, QStringLiteral("1"));
    // Taking over the current counter is all that is needed: the same collected receipt that was
    // refused now stores.
    second.expectedEditCount = opened.DataEditCount;
    EXPECT_EQ(StoreEditedReceipt(second), SaveResult::Saved);
    EXPECT_EQ(LoadReceiptDetail(no)[0][ColName], QStringLiteral("资料费"));
    // A refusal reaches the caller through the result and the message alone, without an error
    // report.
    EXPECT_EQ(env.reportCount(), 0);
}

// A receipt stored without an edit counter counts from 0: of two edits opened
// together, the later one is refused.
TEST_F(ReceiptStoreTest, AMissingEditCounterCountsFromZero)
{
    CollectedReceipt r = receipt({feeLine("A01", "学费", "1", "1500", "10")});
    const QString no = r.main.ReceiptNo;
    ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    // Set directly in the table, since a newly stored receipt gets a counter of 0 and never a
    // null.
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptMain set DataEditCount = null where ReceiptNO = ?"), {no}));
    TReceiptMain opened;
    TStudent s;
    ASSERT_TRUE(LoadReceiptMain(no, &opened, &s));
    EXPECT_EQ(opened.DataEditCount, QString());
    // Null counts as 0, so the first edit's "0" matches and its store moves the counter on; the
    // second edit brings the same "0" and is refused.
    const SaveResult expected[] = {SaveResult::Saved, SaveResult::Refused};
    for (int i = 0; i < 2; ++i) {
        CollectedReceipt edit = receipt({feeLine("B02", i == 0 ? "书费" : "资料费", "1", "10", "10")});
        edit.main.ReceiptNo = no;
        edit.expectedEditCount = QStringLiteral("0"); // what the entry window takes for no counter
        EXPECT_EQ(StoreEditedReceipt(edit), expected[i]) << i;
    }
    EXPECT_EQ(LoadReceiptDetail(no)[0][ColName], QStringLiteral("书费"));
}

// A transaction a typed script began and never ended is not joined: the save
// fails and says so, instead of "storing" into work that is rolled back later.
TEST_F(ReceiptStoreTest, ATransactionLeftOpenByAScriptIsNotJoined)
{
    // A bare begin bypasses the program's own transaction functions, so ForeignTransactionOpen()
    // reports it as not its own.
    ASSERT_EQ(ExecSQLRows(QStringLiteral("begin")), 0);
    ASSERT_TRUE(ForeignTransactionOpen());
    CollectedReceipt r = receipt({feeLine("A01", "学费", "1", "1500", "10")});
    EXPECT_EQ(StoreNewReceipt(r), SaveResult::Failed);
    // takeReports() hands over the collected reports and empties the list, which is why the count
    // at the end of the test is 0 again.
    const auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), size_t(1));
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("不是由本程序开始的事务"))) << reports[0].second.toStdString();
    RollbackTransaction();
    EXPECT_FALSE(ForeignTransactionOpen());
    ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    // Closing the session would roll back anything uncommitted, so finding the number afterwards
    // proves that the save was committed.
    CloseConnection();
    EXPECT_TRUE(ExistsReceiptNo(r.main.ReceiptNo));
    EXPECT_EQ(env.reportCount(), 0);
}

// Follows one receipt through storing, loading, outside changes and an edit, comparing both the
// loaded values and the raw rows. The edit must replace the lines and figures while leaving
// creator, status and print count alone.
TEST_F(ReceiptStoreTest, StoreReadBackEditReadBack)
{
    // The blank middle line must be skipped in the totals, the quantity and the stored rows. The
    // figures checked below are 1500 + 3 × 120 = 1860 before discount, 1350 + 3 × 102 = 1656 after
    // it, and a quantity of 1 + 3 = 4.
    LineGrid lines{feeLine("A01", "学费", "1", "1500", "9"), feeLine("", "", "", "", ""),
                   feeLine("B02", "书费", "3", "120", "8.5")};
    CollectedReceipt r = receipt(lines);
    const QString no = r.main.ReceiptNo;
    ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    // The drawn number was still free, so the store keeps it.
    EXPECT_EQ(r.main.ReceiptNo, no);

    TReceiptMain m;
    TStudent s;
    ASSERT_TRUE(LoadReceiptMain(no, &m, &s));
    EXPECT_EQ(m.Total, QStringLiteral("1860"));
    EXPECT_EQ(m.Actual, QStringLiteral("1656"));
    EXPECT_EQ(m.TotalBig, QStringLiteral("壹仟捌佰陆拾元整"));
    EXPECT_EQ(m.ActualBig, QStringLiteral("壹仟陆佰伍拾陆元整"));
    EXPECT_EQ(m.TotalNum, QStringLiteral("4"));
    EXPECT_EQ(m.TotalNumBig, QStringLiteral("肆"));
    EXPECT_EQ(m.Creater, QStringLiteral("王会计"));
    EXPECT_EQ(m.PrintCount, QStringLiteral("0"));
    EXPECT_EQ(m.DataEditCount, QStringLiteral("0"));
    EXPECT_EQ(m.Paytype, QStringLiteral("现金、微信"));
    EXPECT_EQ(s.StudentName, QStringLiteral("张三"));
    EXPECT_EQ(s.Grade, QStringLiteral("初一(2)班"));

    LineGrid back = LoadReceiptDetail(no);
    ASSERT_EQ(back.size(), 2);
    // Three lines were entered and two stored, so back[1] is the third one typed. Line amounts
    // come back with two decimals, while the header totals above come back without trailing zeros.
    EXPECT_EQ(back[1][ColName], QStringLiteral("书费"));
    EXPECT_EQ(back[1][ColPrice], QStringLiteral("120.00"));
    EXPECT_EQ(back[1][ColDiscountPrice], QStringLiteral("102.00"));
    EXPECT_EQ(back[1][ColActualSubTotal], QStringLiteral("306.00"));
    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select * from tb_ReceiptDetail where ReceiptNO = ? order by Id"), {no}));
    EXPECT_EQ(q.asString(1, QStringLiteral("index")), QStringLiteral("2")); // renumbered over counted lines
    // The split columns count places from the right, cents first: 306.00 fills columns 1 to 5 with
    // 0, 0, 6, 0, 3, and the currency sign goes into column 6, just before the leading digit.
    EXPECT_EQ(q.asString(1, QStringLiteral("ActualSubTotal5")), QStringLiteral("3"));
    EXPECT_EQ(q.asString(1, QStringLiteral("ActualSubTotal6")), QStringLiteral("¥"));
    // Kept to show later that the edit wrote a new row rather than reusing this one.
    const QString oldFirstId = q.asString(0, QStringLiteral("Id"));
    // Printing and a status change happen later; an edit must keep them.
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptMain set PrintCount = 2, Status = '已退费', "
                                         "StatusEditCount = 1 where ReceiptNO = ?"),
                          {no}));

    AppState::CurrentUser.Realname = QStringLiteral("赵主管");
    CollectedReceipt edit = receipt({feeLine("C03", "资料费", "2", "15.5", "10")}, "张三");
    edit.main.ReceiptNo = no;
    // The edit still carries the status from before the refund; the stored 已退费 must win over it.
    edit.main.Status = QStringLiteral("正常");
    ASSERT_EQ(StoreEditedReceipt(edit), SaveResult::Saved);

    ASSERT_TRUE(LoadReceiptMain(no, &m, &s));
    EXPECT_EQ(m.Total, QStringLiteral("31"));
    EXPECT_EQ(m.DataEditCount, QStringLiteral("1"));
    EXPECT_EQ(m.LastDataEditor, QStringLiteral("赵主管"));
    // The clock was not moved in this test, so the edit time equals the time set in SetUp.
    EXPECT_EQ(m.LastDataEditTime, QStringLiteral("2018-10-18 14:03:27"));
    EXPECT_EQ(m.Creater, QStringLiteral("王会计"));
    EXPECT_EQ(m.Status, QStringLiteral("已退费"));
    EXPECT_EQ(m.PrintCount, QStringLiteral("2"));
    EXPECT_EQ(m.StatusEditCount, QStringLiteral("1"));
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select * from tb_ReceiptDetail where ReceiptNO = ?"), {no}));
    // One line now stands where there were two. Its index starts at 1 again and its Id is new, so
    // the old rows were removed, not overwritten.
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString(0, QStringLiteral("index")), QStringLiteral("1"));
    EXPECT_NE(q.asString(0, QStringLiteral("Id")), oldFirstId);
    EXPECT_EQ(count("tb_ReceiptMain"), 1);
    EXPECT_EQ(env.reportCount(), 0);
}

// A number is drawn when the receipt is built but claimed only when it is stored. The second store
// finds it taken, draws another and writes that back into main.ReceiptNo, so a caller must read
// the number after saving, not before.
TEST_F(ReceiptStoreTest, ATakenNumberIsReplacedByAFreshDraw)
{
    CollectedReceipt first = receipt({feeLine("A", "学费", "1", "10", "10")});
    CollectedReceipt second = receipt({feeLine("A", "学费", "1", "10", "10")});
    ASSERT_EQ(first.main.ReceiptNo, second.main.ReceiptNo); // both shown the same free number
    ASSERT_EQ(StoreNewReceipt(first), SaveResult::Saved);
    ASSERT_EQ(StoreNewReceipt(second), SaveResult::Saved);
    EXPECT_NE(second.main.ReceiptNo, first.main.ReceiptNo);
    EXPECT_EQ(count("tb_ReceiptMain", second.main.ReceiptNo), 1);
    EXPECT_EQ(count("tb_ReceiptDetail", second.main.ReceiptNo), 1);
}

// The first line is good and the second hits the trigger, so the failure comes midway through the
// receipt. Header, lines, fee items and the new student must all go back together.
TEST_F(ReceiptStoreTest, AFailingLineLeavesNothingOfANewReceipt)
{
    failLinesNamed("坏账");
    CollectedReceipt r = receipt({feeLine("A", "学费", "1", "10", "10"), feeLine("X", "坏账", "1", "5", "10")}, "新同学");
    EXPECT_EQ(StoreNewReceipt(r), SaveResult::Failed);
    auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("injected fault")));
    EXPECT_EQ(count("tb_ReceiptMain"), 0);
    EXPECT_EQ(count("tb_ReceiptDetail"), 0);
    EXPECT_EQ(count("tb_Product"), 0);
    EXPECT_EQ(count("tb_Student"), 0);
}

// The same fault during an edit. The two old lines, the total 1 × 10 + 2 × 5 = 20 and the counter
// 0 must all survive, so replacing lines and updating the header have to succeed or fail as one.
TEST_F(ReceiptStoreTest, AFailingLineLeavesAnEditedReceiptAsItWas)
{
    CollectedReceipt r = receipt({feeLine("A", "学费", "1", "10", "10"), feeLine("B", "书费", "2", "5", "10")});
    ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    const QString no = r.main.ReceiptNo;
    failLinesNamed("坏账");
    CollectedReceipt edit = receipt({feeLine("X", "坏账", "1", "99", "10")});
    edit.main.ReceiptNo = no;
    EXPECT_EQ(StoreEditedReceipt(edit), SaveResult::Failed);
    EXPECT_EQ(env.takeReports().size(), 1u);
    const LineGrid lines = LoadReceiptDetail(no);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1][ColName], QStringLiteral("书费"));
    TReceiptMain m;
    TStudent s;
    ASSERT_TRUE(LoadReceiptMain(no, &m, &s));
    EXPECT_EQ(m.Total, QStringLiteral("20"));
    EXPECT_EQ(m.DataEditCount, QStringLiteral("0"));

    // Editing a receipt that no longer exists changes nothing and says so.
    ASSERT_TRUE(DeleteSQL(QStringLiteral("delete from tb_ReceiptMain")));
    // Only the header row was deleted; the two lines remain in tb_ReceiptDetail, so their count
    // afterwards shows whether the failed edit touched them.
    CollectedReceipt gone = receipt({feeLine("A", "学费", "1", "10", "10")});
    gone.main.ReceiptNo = no;
    QString message;
    EXPECT_EQ(StoreEditedReceipt(gone, &message), SaveResult::Failed);
    EXPECT_TRUE(message.contains(no));
    EXPECT_EQ(LoadReceiptDetail(no).size(), 2);
}

// A figure that is no number is refused before anything is written, with the
// same words on either store (the server would refuse a discount or quantity in
// its own English).
TEST_F(ReceiptStoreTest, RefusedLinesWriteNothing)
{
    // The messages number rows from 1, so a bad value in lines[0] is reported as 第 1 行, together
    // with the column's heading and the text as typed.
    const struct
    {
        int column;
        const char* text;
        const char* message;
    } cases[] = {{ColActualSubTotal, "十元", "第 1 行的“实收小计”不是有效的数字：十元"},
                 {ColDiscount, "九折", "第 1 行的“折扣”不是有效的数字：九折"},
                 {ColNum, "两个", "第 1 行的“数量”不是有效的数字：两个"}};
    for (const auto& c : cases) {
        CollectedReceipt r = receipt({feeLine("A", "学费", "1", "10", "10")});
        // Put in after receipt() has recalculated, so the bad text reaches the store as typed
        // while the total texts still hold good figures.
        r.lines[0][c.column] = QString::fromUtf8(c.text);
        QString message;
        EXPECT_EQ(StoreNewReceipt(r, &message), SaveResult::Refused) << c.text;
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(count("tb_ReceiptMain"), 0);
        EXPECT_EQ(count("tb_ReceiptDetail"), 0);
    }
}

// A save that has to draw a number cannot go on without the rule in tb_ReceiptNO. All three cases
// need a draw: two have no number to begin with, and the third has one that is already taken.
TEST_F(ReceiptStoreTest, WithoutANumberingRuleTheSaveIsRefusedAndNamesTheWindowToFixIt)
{
    // Stored while the rule still exists, to provide the taken number and the single row in each
    // table that the final counts compare with.
    CollectedReceipt stored = receipt({feeLine("A", "学费", "1", "10", "10")});
    ASSERT_EQ(StoreNewReceipt(stored), SaveResult::Saved);
    ASSERT_TRUE(DeleteSQL(QStringLiteral("delete from tb_ReceiptNO")));
    // No number shown (the rule was missing when the window drew), twice in a row;
    // then a number shown before the rule went, taken meanwhile.
    for (const QString& shown : {QString(), QString(), stored.main.ReceiptNo}) {
        CollectedReceipt r = receipt({feeLine("B", "书费", "1", "10", "10")}, "新同学");
        ASSERT_TRUE(r.main.ReceiptNo.isEmpty());
        r.main.ReceiptNo = shown;
        QString message;
        EXPECT_EQ(StoreNewReceipt(r, &message), SaveResult::Refused) << shown.toStdString();
        EXPECT_EQ(
            message,
            QStringLiteral("无法生成单据编号：编号规则（tb_ReceiptNO）缺失，请在【单据编号】中保存编号规则"));
    }
    // All four counts are still those of the first receipt, so the refused saves registered
    // neither 书费 nor 新同学.
    EXPECT_EQ(count("tb_ReceiptMain"), 1);
    EXPECT_EQ(count("tb_ReceiptDetail"), 1);
    EXPECT_EQ(count("tb_Product"), 1);
    EXPECT_EQ(count("tb_Student"), 1);
    EXPECT_EQ(env.reportCount(), 0);
}

// Two receipts with the same fee item on two lines each give four chances to register it, yet one
// product row results. The name O'Neil holds a quote that would end an SQL string literal if it
// were pasted into the statement.
TEST_F(ReceiptStoreTest, StudentsAndFeeItemsAreRegisteredOnce)
{
    for (int i = 0; i < 2; ++i) {
        CollectedReceipt r = receipt({feeLine("A01", "学费", "1", "1500", "9"), feeLine("A01", "学费", "1", "1500", "9")},
                                     "O'Neil");
        ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    }
    // An empty name is registered like another name: this receipt and the next leave a single
    // empty entry among the students.
    CollectedReceipt nameless = receipt({}, "");
    ASSERT_EQ(StoreNewReceipt(nameless), SaveResult::Saved); // a header without lines
    EXPECT_EQ(count("tb_ReceiptDetail", nameless.main.ReceiptNo), 0);
    CollectedReceipt again = receipt({}, "");
    ASSERT_EQ(StoreNewReceipt(again), SaveResult::Saved);

    Query q;
    ASSERT_TRUE(GetQuery(q, QStringLiteral("select * from tb_Product")));
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.str(QStringLiteral("Price")), QStringLiteral("1500"));
    // 1500 at a discount of 9 is 1500 × 0.9 = 1350.
    EXPECT_EQ(q.str(QStringLiteral("DiscountPrice")), QStringLiteral("1350"));
    EXPECT_EQ(GetValueList(QStringLiteral("select StudentName from tb_Student order by id")),
              (QStringList{QStringLiteral("O'Neil"), QString()}));
    // The fields are filled by position, with name, school and grade given; inserting a field
    // ahead of them in TStudent would shift the values.
    EXPECT_TRUE(ExistsStudent(TStudent{{}, QStringLiteral("O'Neil"), {}, {}, {}, QStringLiteral("实验中学"),
                                       QStringLiteral("初一(2)班"), {}, {}, {}, {}}));
    EXPECT_EQ(GetProUnitList(), QStringList{QStringLiteral("项")});
    EXPECT_EQ(GetNameList(QStringLiteral("tb_Discount")), GetDiscountList());
    // This text names no list table, so the answer is empty and one report is raised, which the
    // check below collects.
    EXPECT_TRUE(GetNameList(QStringLiteral("tb_Remark; drop table tb_User")).isEmpty());
    EXPECT_EQ(env.takeReports().size(), 1u);
}

// A desktop whose locale writes a decimal comma must not change a single number
// the program writes or reads.
TEST_F(ReceiptStoreTest, NumbersIgnoreADecimalCommaLocale)
{
    // The locale is compiled into a temporary directory, so the test does not depend on which
    // locales the machine has installed.
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    const QString german = locales.path() + QStringLiteral("/de_DE.UTF-8");
    ASSERT_EQ(QProcess::execute(QStringLiteral("localedef"),
                                {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                 QStringLiteral("UTF-8"), german}),
              0)
        << "localedef (Debian package locales) is needed";
    // The C library looks in LOCPATH for compiled locales, so it must be set before setlocale is
    // called.
    setenv("LOCPATH", qPrintable(locales.path()), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // From here on the destructor puts the C locale back however the test ends, including the
    // early return of a failing ASSERT. It is declared after locales and so destroyed first, while
    // the directory still exists.
    struct RestoreLocale
    {
        ~RestoreLocale()
        {
            std::setlocale(LC_ALL, "C");
            unsetenv("LOCPATH");
        }
    } restore;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the locale does bite the C library

    EXPECT_EQ(ShortestText(120.5), QStringLiteral("120.5"));
    QString discounted;
    // 99.9 × 0.88 = 87.912: the discounted price is not cut to two decimals.
    ASSERT_TRUE(DiscountPriceText(QStringLiteral("99.9"), QStringLiteral("8.8"), &discounted));
    EXPECT_EQ(discounted, QStringLiteral("87.912"));

    CollectedReceipt r = receipt({feeLine("A01", "学费", "2.5", "120.5", "8.5")});
    const QString no = r.main.ReceiptNo;
    ASSERT_EQ(StoreNewReceipt(r), SaveResult::Saved);
    // Quantities and amounts are stored as numbers: sum() reads them whole.
    EXPECT_EQ(GetValueList(QStringLiteral("select sum(TotalNum), sum(Actual) from tb_ReceiptMain where ReceiptNO = ?"),
                           {no}),
              QStringList{QStringLiteral("2.5")}); // read whole, not as text
    // GetValueList gives just the first column, hence one value above for two sums; the second sum
    // and the column type are read through Query.
    Query sums;
    ASSERT_TRUE(GetQuery(sums, QStringLiteral("select sum(TotalNum), sum(Actual) from tb_ReceiptMain where ReceiptNO = ?"),
                         {no}));
    EXPECT_EQ(sums.type(0, 0), Query::Float);
    EXPECT_EQ(sums.asString(0, 1), QStringLiteral("256.06")); // 120.5 × 0.85 = 102.425, × 2.5 = 256.0625
    const LineGrid back = LoadReceiptDetail(no);
    ASSERT_EQ(back.size(), 1);
    // A price is padded to two decimals, while the quantity comes back as it was typed.
    EXPECT_EQ(back[0][ColPrice], QStringLiteral("120.50"));
    EXPECT_EQ(back[0][ColNum], QStringLiteral("2.5"));
    EXPECT_EQ(back[0][ColDiscountPrice], QStringLiteral("102.425")); // the line keeps its exact price
    // The picker offers the registered fee item with its prices.
    const QList<QStringList> picker = SgProductRows(QStringLiteral("学费"));
    ASSERT_EQ(picker.size(), 1);
    // The picker shows money with two decimals, so 102.425 appears as 102.43 here although the
    // stored line keeps all three.
    EXPECT_EQ(picker[0].at(4), QStringLiteral("120.50"));
    EXPECT_EQ(picker[0].at(6), QStringLiteral("102.43"));
}

} // namespace

namespace {

// ---- the shared store: a new receipt in one round trip -----------------------------

class OneTripTest : public ReceiptStoreTest
{
protected:
    void SetUp() override
    {
        if (!TestEnv::sharedStore()) GTEST_SKIP() << "no server: TALLYFERN_TEST_PG is not set";
        ReceiptStoreTest::SetUp();
    }

    // Everything a new receipt leaves on the server: header, trail, lines, fee items, student.
    void expectStoredWhole(const CollectedReceipt& r, int lines)
    {
        const QString no = r.main.ReceiptNo;
        EXPECT_EQ(count("tb_ReceiptMain", no), 1);
        EXPECT_EQ(count("tb_ReceiptDetail", no), lines);
        EXPECT_EQ(GetValueList(QStringLiteral("select Action from tb_ReceiptLog where ReceiptNO = ?"), {no}),
                  QStringList{QStringLiteral("新建")});
        EXPECT_TRUE(ExistsStudent(r.student));
    }
};

// The whole save, header to student, is one round trip; the fee items and the
// student are registered once however often they come.
TEST_F(OneTripTest, ANewReceiptIsStoredInOneRoundTrip)
{
    CollectedReceipt first = receipt({feeLine("A01", "学费", "1", "1500", "9"), feeLine("B02", "书费", "2", "30.5", "10")});
    ASSERT_EQ(StoreNewReceipt(first), SaveResult::Saved);
    CollectedReceipt second = receipt({feeLine("A01", "学费", "1", "1500", "9"), feeLine("C03", "资料费", "1", "12", "10"),
                                       feeLine("C03", "资料费", "1", "12", "10")});
    const quint64 before = PgRoundTrips();
    ASSERT_EQ(StoreNewReceipt(second), SaveResult::Saved);
    EXPECT_EQ(PgRoundTrips() - before, 1u);
    expectStoredWhole(first, 2);
    expectStoredWhole(second, 3);
    EXPECT_EQ(GetValueList(QStringLiteral("select Name || ' ' || Price || ' ' || DiscountPrice from tb_Product order by Id")),
              (QStringList{QStringLiteral("学费 1500 1350"), QStringLiteral("书费 30.5 30.5"),
                           QStringLiteral("资料费 12 12")}));
    EXPECT_EQ(count("tb_Student"), 1);
    EXPECT_EQ(env.reportCount(), 0);
}

// A number another desk took since it was shown is refused by the server's
// unique index, and the save goes the usual way with a fresh draw; on a server
// without that index (old rows that repeat a number) the usual way is taken at once.
TEST_F(OneTripTest, ATakenNumberGoesTheUsualWayWithOrWithoutTheUniqueIndex)
{
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with the unique index" : "without it");
        if (!index) {
            ASSERT_GE(TestEnv::asOwner(QStringLiteral("drop index ux_receiptmain_receiptno")), 0);
            CloseConnection();
        }
        CollectedReceipt first = receipt({feeLine("A01", "学费", "1", "10", "10")});
        CollectedReceipt second = receipt({feeLine("B02", "书费", "1", "20", "10")}, "李四");
        ASSERT_EQ(first.main.ReceiptNo, second.main.ReceiptNo);
        ASSERT_EQ(StoreNewReceipt(first), SaveResult::Saved);
        const quint64 before = PgRoundTrips();
        ASSERT_EQ(StoreNewReceipt(second), SaveResult::Saved);
        EXPECT_GT(PgRoundTrips() - before, 1u);
        EXPECT_NE(second.main.ReceiptNo, first.main.ReceiptNo);
        expectStoredWhole(first, 1);
        expectStoredWhole(second, 1);
        EXPECT_EQ(GetValueList(QStringLiteral("select Name from tb_ReceiptDetail where ReceiptNO = ?"), {first.main.ReceiptNo}),
                  QStringList{QStringLiteral("学费")});
    }
    EXPECT_EQ(env.reportCount(), 0);
}

// A statement the server refuses in the middle: nothing of the receipt, one
// report of the server's words, and the connection goes on working.
TEST_F(OneTripTest, ARefusedStatementLeavesNothingAndTheConnectionWorks)
{
    CollectedReceipt good = receipt({feeLine("A", "学费", "1", "10", "10")});
    ASSERT_EQ(StoreNewReceipt(good), SaveResult::Saved);
    failLinesNamed("坏账");
    CollectedReceipt r = receipt({feeLine("B", "书费", "1", "10", "10"), feeLine("X", "坏账", "1", "5", "10")}, "新同学");
    const quint64 before = PgRoundTrips();
    EXPECT_EQ(StoreNewReceipt(r), SaveResult::Failed);
    EXPECT_EQ(PgRoundTrips() - before, 1u);
    const auto reports = env.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("injected fault")));
    EXPECT_EQ(count("tb_ReceiptMain", r.main.ReceiptNo), 0);
    EXPECT_EQ(count("tb_ReceiptLog", r.main.ReceiptNo), 0);
    EXPECT_EQ(GetValueList(QStringLiteral("select Name from tb_Product")), QStringList{QStringLiteral("学费")});
    EXPECT_FALSE(ExistsStudent(r.student));
    CollectedReceipt after = receipt({feeLine("A", "学费", "1", "10", "10")});
    ASSERT_EQ(StoreNewReceipt(after), SaveResult::Saved);
    expectStoredWhole(after, 1);
}

// ---- the shared store loses its connection during a save --------------------------

class LostConnectionTest : public ReceiptStoreTest
{
protected:
    void SetUp() override
    {
        if (!TestEnv::sharedStore()) GTEST_SKIP() << "no server: TALLYFERN_TEST_PG is not set";
        ReceiptStoreTest::SetUp();
    }

    // The desk's own session ends as the first line of a receipt reaches the
    // server: the save stops before its COMMIT.
    void endSessionOnFirstLine()
    {
        // The trigger runs inside the inserting session, so pg_backend_pid() names that session's
        // own backend. Unlike the function, the trigger is created without "or replace" and must
        // be dropped before this helper is called again.
        ASSERT_GE(TestEnv::asOwner(QStringLiteral(
                      "create or replace function end_session() returns trigger language plpgsql as $$ begin "
                      "perform pg_terminate_backend(pg_backend_pid()); return new; end $$; "
                      "create trigger end_session before insert on tb_ReceiptDetail for each row "
                      "execute function end_session()")),
                  0);
    }
};

// The server commits, the answer is lost: the receipt is looked up and the
// save counts as done, so nobody presses save again and stores it twice.
TEST_F(LostConnectionTest, ACommitWhoseAnswerIsLostCountsAsSavedOnce)
{
    CollectedReceipt r = receipt({feeLine("A01", "学费", "1", "1500", "10")});
    // Arms the fault for the next commit only, so it belongs directly before the save; the edit
    // further down arms it anew.
    PgFaults::loseNextCommitReply();
    QString message, detail;
    ASSERT_EQ(StoreNewReceipt(r, &message, &detail), SaveResult::Saved) << message.toStdString();
    const QString no = r.main.ReceiptNo;
    EXPECT_EQ(message, QStringLiteral("与数据库的连接中断，但单据已保存：单据号 %1").arg(no));
    // The detail is filled even though the result is Saved.
    EXPECT_FALSE(detail.isEmpty());
    EXPECT_EQ(count("tb_ReceiptMain"), 1);
    EXPECT_EQ(count("tb_ReceiptDetail", no), 1);
    EXPECT_EQ(env.reportCount(), 0);

    // The same for an edit: its counter went up once.
    CollectedReceipt edit = receipt({feeLine("B02", "书费", "2", "100", "10")});
    edit.main.ReceiptNo = no;
    edit.expectedEditCount = QStringLiteral("0");
    PgFaults::loseNextCommitReply();
    ASSERT_EQ(StoreEditedReceipt(edit, &message, &detail), SaveResult::Saved) << message.toStdString();
    EXPECT_EQ(message, QStringLiteral("与数据库的连接中断，但修改已保存：单据号 %1").arg(no));
    TReceiptMain stored;
    TStudent s;
    ASSERT_TRUE(LoadReceiptMain(no, &stored, &s));
    // A 0 here would mean that the edit was lost, a 2 that it was applied twice.
    EXPECT_EQ(stored.DataEditCount, QStringLiteral("1"));
    EXPECT_EQ(LoadReceiptDetail(no).value(0)[ColName], QStringLiteral("书费"));
    EXPECT_EQ(count("tb_ReceiptMain"), 1);
    EXPECT_EQ(env.reportCount(), 0);
}

// Cut off before the COMMIT: one message that says nothing was stored, the
// engine's words behind it, and the next save stores the receipt.
TEST_F(LostConnectionTest, AConnectionLostBeforeTheCommitSaysTheReceiptWasNotStored)
{
    endSessionOnFirstLine();
    CollectedReceipt r = receipt({feeLine("A01", "学费", "1", "1500", "10")});
    QString message, detail;
    EXPECT_EQ(StoreNewReceipt(r, &message, &detail), SaveResult::Failed);
    EXPECT_EQ(message, QStringLiteral("连接数据库失败，这张单据没有保存，请稍后重新保存。"));
    EXPECT_TRUE(detail.contains(QStringLiteral("terminat"))) << detail.toStdString();
    EXPECT_EQ(env.reportCount(), 0); // no box of the engine's words besides
    // Left in place, the trigger would end the next saving session too. With it gone, the same
    // receipt object stores without the test reconnecting by hand.
    ASSERT_GE(TestEnv::asOwner(QStringLiteral("drop trigger end_session on tb_ReceiptDetail")), 0);
    EXPECT_EQ(count("tb_ReceiptMain"), 0);
    EXPECT_EQ(StoreNewReceipt(r, &message, &detail), SaveResult::Saved);
    EXPECT_EQ(count("tb_ReceiptMain"), 1);

    // An edit cut off the same way keeps the stored receipt as it was.
    endSessionOnFirstLine();
    CollectedReceipt edit = receipt({feeLine("B02", "书费", "2", "100", "10")});
    edit.main.ReceiptNo = r.main.ReceiptNo;
    edit.expectedEditCount = QStringLiteral("0");
    EXPECT_EQ(StoreEditedReceipt(edit, &message, &detail), SaveResult::Failed);
    EXPECT_EQ(message, QStringLiteral("连接数据库失败，这次修改没有保存，请稍后重试。"));
    // The session ended while the new line was being inserted, so the server rolled back whatever
    // the edit had done by then and the old line is still there.
    EXPECT_EQ(LoadReceiptDetail(r.main.ReceiptNo).value(0)[ColName], QStringLiteral("学费"));
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
