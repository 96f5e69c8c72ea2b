// Refunds: what a receipt's lines still hold after earlier refunds, the refund
// stored as a document of its own with negative amounts and its own number,
// its trail, and the changes elsewhere that must keep refunds fitting.

#include "core/db/ADOHelper.h"
#include "core/history/ReceiptActions.h"
#include "core/history/ReceiptLog.h"
#include "core/history/RecycleBin.h"
#include "core/receipts/Refunds.h"
#include "support/ReceiptFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

QString one(const char* sql, const QString& value)
{
    return GetValueList(QString::fromUtf8(sql), {value}).value(0);
}

class RefundTest : public ::testing::Test
{
protected:
    TestEnv env;
    QString receipt;

    void SetUp() override
    {
        SignInForTest(QStringLiteral("王主管"));
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(9, 0, 0)));
        // 20 lessons at 150, a book at 80, three workbooks at 33.33 (99.99).
        receipt = StoreTestReceipt({{"钢琴课", "20", "150"}, {"教材", "1", "80"}, {"练习册", "3", "33.33"}});
        ASSERT_FALSE(receipt.isEmpty());
    }
    void TearDown() override { SetClock(QDateTime()); }

    // Stores a refund of the receipt; the refund's number, or the refusal's words after "!".
    QString refund(const QList<RefundAsk>& asks, const QString& reason = QStringLiteral("学生转学"),
                   const QString& of = QString())
    {
        RefundRequest r;
        r.originalNo = of.isEmpty() ? receipt : of;
        r.asks = asks;
        r.reason = reason;
        QString message;
        const SaveResult result = StoreRefund(r, &message);
        if (result == SaveResult::Saved) return r.refundNo;
        return u'!' + message;
    }

    // "index: leftNum / leftAmount" for each line, and the receipt's total given back.
    QStringList left()
    {
        RefundableReceipt r;
        QString message;
        LoadRefundable(receipt, &r, &message);
        QStringList out;
        for (const RefundableLine& l : r.lines)
            out << QStringLiteral("%1: %2/%3")
                       .arg(l.index)
                       .arg(l.leftNum().toShortest(), FixedText(l.leftAmount()));
        out << QStringLiteral("退 %1").arg(FixedText(r.refunded));
        return out;
    }
};

// Refunds one after another, each checked against what is left: quantities
// give their share of what the line still holds, the last of a line gives all
// that is left (no fen stranded by rounding), amounts count as typed.
TEST_F(RefundTest, EachRefundTakesFromWhatTheLinesStillHold)
{
    struct Step
    {
        QList<RefundAsk> asks;
        const char* amount; // the refund's 实收, or the refusal's words after "!"
        QStringList left;
    };
    const QList<Step> steps{
        {{{1, "8", ""}}, "-1200", {"1: 12/1800.00", "2: 1/80.00", "3: 3/99.99", "退 1200.00"}},
        {{{3, "1", ""}}, "-33.33", {"1: 12/1800.00", "2: 1/80.00", "3: 2/66.66", "退 1233.33"}},
        // Money back without the book itself.
        {{{2, "", "30.5"}}, "-30.5", {"1: 12/1800.00", "2: 1/49.50", "3: 2/66.66", "退 1263.83"}},
        {{{1, "13", ""}}, "!最多还可退数量 12，不能退 13", {}},
        {{{2, "", "49.51"}}, "!最多还可退 49.50 元，不能退 49.51 元", {}},
        {{{2, "", "1.005"}}, "!只能精确到分", {}},
        {{{2, "-1", ""}}, "!不是有效的数字：-1", {}},
        {{{2, "", "十元"}}, "!不是有效的数字：十元", {}},
        {{{1, "", ""}, {2, "0", "0"}}, "!请至少为一行填写", {}},
        {{{9, "1", ""}}, "!没有第 9 行", {}},
        // The rest of every line at once: exactly what was left.
        {{{1, "12", ""}, {2, "1", ""}, {3, "2", ""}},
         "-1916.16",
         {"1: 0/0.00", "2: 0/0.00", "3: 0/0.00", "退 3179.99"}},
        {{{1, "1", ""}}, "!已全部退费（已退 3179.99 元），没有可退的金额", {}},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& s = steps.at(i);
        const int before =
            GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt();
        const QString got = refund(s.asks);
        const QString expected = QString::fromUtf8(s.amount);
        if (expected.startsWith(u'!')) {
            EXPECT_TRUE(got.startsWith(u'!') && got.contains(expected.mid(1)))
                << i << ": " << got.toStdString();
            EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt(),
                      before)
                << i;
            continue;
        }
        ASSERT_FALSE(got.startsWith(u'!')) << i << ": " << got.toStdString();
        EXPECT_EQ(one("select Actual from tb_ReceiptMain where ReceiptNO = ?", got), expected) << i;
        EXPECT_EQ(left(), s.left) << i;
    }
    EXPECT_EQ(env.reportCount(), 0);
}

// The refund is a document of its own: its number from the refund series, the
// receipt's student, negative lines and totals, 退 before the capital numerals,
// the link to the receipt's lines, and a trail row on both.
TEST_F(RefundTest, TheRefundIsADocumentOfItsOwnLinkedToTheReceipt)
{
    SetClock(QDateTime(QDate(2026, 3, 6), QTime(14, 30, 0)));
    AppState::Setting.MoneySymbols = QStringLiteral("¥");
    const QString no = refund({{1, "8", ""}, {3, "1", ""}}, QStringLiteral("课程取消"));
    ASSERT_EQ(no, QStringLiteral("TF202603060001"));
    Query m;
    ASSERT_TRUE(GetQuery(m, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO = ?"), {no}));
    const auto f = [&m](const char* field) { return m.asString(0, QString::fromLatin1(field)); };
    EXPECT_EQ(f("ReceiptDate"), QStringLiteral("2026-03-06 14:30:00"));
    EXPECT_EQ(f("StudentName"), QStringLiteral("张三"));
    EXPECT_EQ(f("Cashier"), QStringLiteral("赵出纳"));
    EXPECT_EQ(f("Paytype"), QStringLiteral("现金"));
    EXPECT_EQ(f("Creater"), QStringLiteral("王主管"));
    EXPECT_EQ(f("Actual"), QStringLiteral("-1233.33"));
    EXPECT_EQ(f("Total"), QStringLiteral("-1233.33"));
    EXPECT_EQ(f("ActualBig"), QStringLiteral("退壹仟贰佰叁拾叁元叁角叁分"));
    EXPECT_EQ(f("TotalNum"), QStringLiteral("-9"));
    EXPECT_EQ(f("Remark"), QStringLiteral("退费原因：课程取消"));
    Query d;
    ASSERT_TRUE(
        GetQuery(d,
                 QStringLiteral("select Name, Num, ActualSubTotal, ActualSubTotal3, ActualSubTotal4, "
                                "ActualSubTotal7 from tb_ReceiptDetail where ReceiptNO = ? order by [index]"),
                 {no}));
    ASSERT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.asString(0, 0), QStringLiteral("钢琴课"));
    EXPECT_EQ(d.asString(0, 1), QStringLiteral("-8"));
    EXPECT_EQ(d.asString(0, 2), QStringLiteral("-1200"));
    // Digit boxes of -1200.00: 元 0, 拾 0, 仟 1, the sign above it.
    EXPECT_EQ(d.asString(0, 3), QStringLiteral("0"));
    EXPECT_EQ(d.asString(0, 4), QStringLiteral("0"));
    EXPECT_EQ(d.asString(0, 5), QStringLiteral("-"));
    EXPECT_EQ(d.asString(1, 2), QStringLiteral("-33.33"));
    EXPECT_EQ(one("select OriginalNO from tb_Refund where RefundNO = ?", no), receipt);
    Query links;
    ASSERT_TRUE(
        GetQuery(links,
                 QStringLiteral("select OriginalIndex, Num, Amount from tb_RefundDetail where RefundNO = ? "
                                "order by RefundIndex"),
                 {no}));
    QStringList linked;
    for (int r = 0; r < links.recordCount(); ++r)
        linked << links.asString(r, 0) + u':' + links.asString(r, 1) + u':' + links.asString(r, 2);
    EXPECT_EQ(linked, (QStringList{QStringLiteral("1:8:1200"), QStringLiteral("3:1:33.33")}));
    EXPECT_EQ(RefundOriginal(no), receipt);
    EXPECT_TRUE(RefundOriginal(receipt).isEmpty());

    Query trail;
    ASSERT_TRUE(ReceiptTrail(trail, no));
    ASSERT_EQ(trail.recordCount(), 1);
    EXPECT_EQ(trail.asString(0, QStringLiteral("Action")), QStringLiteral("退费"));
    EXPECT_EQ(trail.asString(0, QStringLiteral("NewActual")), QStringLiteral("-1233.33"));
    ASSERT_TRUE(ReceiptTrail(trail, receipt));
    ASSERT_EQ(trail.recordCount(), 2);
    EXPECT_EQ(trail.asString(1, QStringLiteral("Action")), QStringLiteral("退费"));
    EXPECT_EQ(trail.asString(1, QStringLiteral("Reason")),
              QStringLiteral("退费单 TF202603060001 退 1233.33 元：课程取消"));
    EXPECT_EQ(trail.asString(1, QStringLiteral("NewActual")), trail.asString(1, QStringLiteral("OldActual")));

    // The next refund takes the next number of the day; the receipts' series is untouched.
    EXPECT_EQ(refund({{2, "1", ""}}), QStringLiteral("TF202603060002"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("SJ202603060001"));
    SetClock(QDateTime(QDate(2026, 3, 7), QTime(8, 0, 0)));
    EXPECT_EQ(refund({{1, "1", ""}}), QStringLiteral("TF202603070001"));
    EXPECT_EQ(env.reportCount(), 0);
}

// What is refused before anything is written: the wrong user, no reason, a
// refund of a refund, of a void receipt, of one in the recycle bin.
TEST_F(RefundTest, RefundsThatMayNotBeAreRefusedAndWriteNothing)
{
    const QString first = refund({{2, "1", ""}});
    ASSERT_TRUE(first.startsWith(QStringLiteral("TF")));
    const QString voided = StoreTestReceipt({{"学费", "1", "100"}});
    ASSERT_TRUE(SetReceiptStatus(voided, QStringLiteral("作废"), QStringLiteral("x")));
    const QString binned = StoreTestReceipt({{"学费", "1", "100"}});
    ASSERT_EQ(MoveReceiptsToBin({binned}), 1);
    const int documents =
        GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt();
    const int trail = GetValueList(QStringLiteral("select count(*) from tb_ReceiptLog")).value(0).toInt();

    EXPECT_EQ(refund({{1, "1", ""}}, QStringLiteral("  ")), QStringLiteral("!请填写退费原因"));
    EXPECT_TRUE(
        refund({{1, "1", ""}}, QStringLiteral("x"), first).contains(QStringLiteral("退费单不能再退费")));
    EXPECT_TRUE(refund({{1, "1", ""}}, QStringLiteral("x"), voided).contains(QStringLiteral("已作废")));
    EXPECT_TRUE(refund({{1, "1", ""}}, QStringLiteral("x"), binned).contains(QStringLiteral("回收站")));
    EXPECT_TRUE(refund({{1, "1", ""}}, QStringLiteral("x"), QStringLiteral("SJ无此号"))
                    .contains(QStringLiteral("找不到")));
    SignInForTest(QStringLiteral("王老师"), false);
    EXPECT_EQ(refund({{1, "1", ""}}), QStringLiteral("!只有管理员才能退费"));

    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt(),
              documents);
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptLog")).value(0).toInt(), trail);
    EXPECT_EQ(env.reportCount(), 0);
}

// A void or binned refund gives its amount back to the receipt; it may count
// again only while it still fits. A receipt with live refunds keeps them
// fitting: it cannot become void, go to the bin or be edited.
TEST_F(RefundTest, ChangesElsewhereKeepRefundsFittingTheirReceipt)
{
    const QString first = refund({{1, "20", ""}});
    ASSERT_TRUE(first.startsWith(QStringLiteral("TF")));
    EXPECT_EQ(left().first(), QStringLiteral("1: 0/0.00"));

    QString why;
    EXPECT_FALSE(SetReceiptStatus(receipt, QStringLiteral("作废"), QStringLiteral("x"), &why));
    EXPECT_TRUE(why.contains(first)) << why.toStdString();
    EXPECT_EQ(MoveReceiptsToBin({receipt}, QString(), &why), -1);
    EXPECT_TRUE(why.contains(first)) << why.toStdString();
    EXPECT_EQ(one("select IfNull(IsDeleted, 0) || Status from tb_ReceiptMain where ReceiptNO = ?", receipt),
              QStringLiteral("0正常"));
    CollectedReceipt edit;
    edit.main.ReceiptNo = receipt;
    edit.student.StudentName = QStringLiteral("张三");
    edit.totalText = edit.actualText = QStringLiteral("0");
    EXPECT_EQ(StoreEditedReceipt(edit, &why), SaveResult::Refused);
    EXPECT_TRUE(why.contains(QStringLiteral("已有退费单"))) << why.toStdString();
    edit.main.ReceiptNo = first;
    EXPECT_EQ(StoreEditedReceipt(edit, &why), SaveResult::Refused);
    EXPECT_TRUE(why.contains(QStringLiteral("退费单不能修改"))) << why.toStdString();

    // Voided, the refund gives the lessons back; a second refund takes 5 of them.
    ASSERT_TRUE(SetReceiptStatus(first, QStringLiteral("作废"), QStringLiteral("退错了")));
    EXPECT_EQ(left().first(), QStringLiteral("1: 20/3000.00"));
    const QString second = refund({{1, "5", ""}});
    ASSERT_TRUE(second.startsWith(QStringLiteral("TF"))) << second.toStdString();
    // The first would now give back more than the line holds: it stays void.
    EXPECT_FALSE(SetReceiptStatus(first, QStringLiteral("正常"), QString(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("超过"))) << why.toStdString();
    EXPECT_EQ(one("select Status from tb_ReceiptMain where ReceiptNO = ?", first), QStringLiteral("作废"));

    // Binned, the second gives back too; restored, it fits and counts again.
    ASSERT_EQ(MoveReceiptsToBin({second}), 1);
    EXPECT_EQ(left().last(), QStringLiteral("退 0.00"));
    ASSERT_EQ(UnDeleteReceipts({second}, QStringLiteral("误删")), 1);
    EXPECT_EQ(left().last(), QStringLiteral("退 750.00"));
    // The receipt and its refund go to the bin together; the refund cannot come back alone.
    ASSERT_EQ(MoveReceiptsToBin({receipt, second}), 2);
    EXPECT_EQ(UnDeleteReceipts({second}, QStringLiteral("x"), &why), -1);
    EXPECT_TRUE(why.contains(QStringLiteral("请先作废退费单"))) << why.toStdString();
    EXPECT_EQ(UnDeleteReceipts({receipt, second}, QStringLiteral("x")), 2);
    EXPECT_EQ(env.reportCount(), 0);
}

// Two refund prefixes equal to the receipts' could not be told apart: refused
// with a message; a refund number once used is never drawn again, even after
// its refund was removed for good.
TEST_F(RefundTest, RefundNumbersStayApartFromReceiptNumbers)
{
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_RefundNO set CustomText = 'SJ'")));
    EXPECT_TRUE(refund({{1, "1", ""}}).contains(QStringLiteral("与收据编号前缀相同")));
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_RefundNO set CustomText = 'TF'")));
    const QString first = refund({{1, "1", ""}});
    ASSERT_EQ(first, QStringLiteral("TF202603050001"));
    ASSERT_EQ(MoveReceiptsToBin({first}), 1);
    ASSERT_EQ(ShiftDeleteReceipts({first}), 1);
    EXPECT_EQ(refund({{1, "1", ""}}), QStringLiteral("TF202603050002"));
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
