// The daily closing: a day's takings per payment method as the receipts name
// them, exact to the fen, with voids, refunds and the numbering; the closing
// stored with what was counted; changes to a closed day and the next slip.

#include "core/db/ADOHelper.h"
#include "core/history/ClosedDays.h"
#include "core/history/DailyClosing.h"
#include "core/history/NumberAudit.h"
#include "core/history/ReceiptActions.h"
#include "core/history/ReceiptLog.h"
#include "core/receipts/Refunds.h"
#include "support/ReceiptFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

const QDate kDay(2026, 3, 5);

class ClosingTest : public ::testing::Test
{
protected:
    TestEnv env;

    void SetUp() override
    {
        SignInForTest(QStringLiteral("张三"));
        at(9, 0);
    }
    void TearDown() override { SetClock(QDateTime()); }

    static void at(int hour, int minute, const QDate& day = kDay)
    {
        SetClock(QDateTime(day, QTime(hour, minute)));
    }

    static QString refund(const QString& of, const QList<RefundAsk>& asks, const QString& paytype = QString())
    {
        RefundRequest r;
        r.originalNo = of;
        r.asks = asks;
        r.reason = QStringLiteral("退课");
        r.paytype = paytype;
        QString message;
        EXPECT_EQ(StoreRefund(r, &message), SaveResult::Saved) << message.toStdString();
        return r.refundNo;
    }

    static ClosingSlip slip(const QString& operatorName = QStringLiteral("张三"), const QDate& day = kDay)
    {
        ClosingSlip s;
        EXPECT_TRUE(ComputeClosingSlip(day, operatorName, &s));
        return s;
    }

    // "method receipts received refunds refunded expected" per line.
    static QStringList lines(const ClosingSlip& s)
    {
        QStringList out;
        for (const ClosingPayLine& l : s.lines)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(l.paytype)
                       .arg(l.receipts)
                       .arg(FixedText(l.received))
                       .arg(l.refunds)
                       .arg(FixedText(l.refunded))
                       .arg(FixedText(l.expected()));
        return out;
    }
};

// Mixed payments, voids, the bin and refunds, summed exactly: ten receipts of
// 0.10 make 1.00, not 0.9999999999; a receipt paid two ways stays one line
// under its joined text; lines follow the payment list's order.
TEST_F(ClosingTest, TheSlipSumsEachPaymentMethodExactly)
{
    struct Given
    {
        const char* paytype;
        const char* price;
        int times;
    };
    const Given given[] = {{"微信", "100.05", 1},  {"现金", "0.1", 10}, {"现金、微信", "50", 1},
                           {"支付宝", "19.99", 2}, {"", "5", 1},        {"现金", "300", 1}};
    QStringList numbers;
    for (const Given& g : given)
        for (int i = 0; i < g.times; ++i)
            numbers << StoreTestReceipt({{"学费", "1", g.price}}, QString::fromUtf8(g.paytype));
    ASSERT_EQ(numbers.size(), 16);
    // The 300 in cash: 200 of it given back in cash, the rest by WeChat.
    refund(numbers.last(), {{1, "", "200"}});
    refund(numbers.last(), {{1, "", "50.01"}}, QStringLiteral("微信"));
    const QString voided = StoreTestReceipt({{"学费", "1", "80"}}, QStringLiteral("现金"));
    ASSERT_TRUE(SetReceiptStatus(voided, QStringLiteral("作废"), QStringLiteral("收错")));
    const QString binned = StoreTestReceipt({{"学费", "1", "70"}}, QStringLiteral("现金"));
    ASSERT_EQ(MoveReceiptsToBin({binned}), 1);
    // Another operator's receipt and another day's are not in 张三's slip.
    SignInForTest(QStringLiteral("李四"));
    const QString other = StoreTestReceipt({{"学费", "1", "1000"}}, QStringLiteral("现金"));
    at(9, 0, kDay.addDays(1));
    SignInForTest(QStringLiteral("张三"));
    StoreTestReceipt({{"学费", "1", "1000"}}, QStringLiteral("现金"));

    const ClosingSlip s = slip();
    EXPECT_EQ(lines(s), (QStringList{QStringLiteral("现金 11 301.00 1 -200.00 101.00"),
                                     QStringLiteral("微信 1 100.05 1 -50.01 50.04"),
                                     QStringLiteral("支付宝 2 39.98 0 0.00 39.98"),
                                     QStringLiteral("现金、微信 1 50.00 0 0.00 50.00"),
                                     QStringLiteral("（未填写） 1 5.00 0 0.00 5.00")}));
    EXPECT_TRUE(s.lines.at(3).mixed);
    EXPECT_EQ(s.receipts, 16);
    EXPECT_EQ(s.refunds, 2);
    EXPECT_EQ(s.voided, 1);
    EXPECT_EQ(FixedText(s.voidedAmount), QStringLiteral("80.00"));
    EXPECT_EQ(s.inBin, 1);
    EXPECT_EQ(FixedText(s.received), QStringLiteral("496.03"));
    EXPECT_EQ(FixedText(s.refunded), QStringLiteral("-250.01"));
    EXPECT_EQ(s.expected().toFixed(9), QStringLiteral("246.020000000"));
    EXPECT_EQ(s.firstNo, numbers.first());
    EXPECT_EQ(s.lastNo, binned);
    EXPECT_EQ(s.gaps, 0);

    // Everyone's slip takes 李四's receipt in; the numbers run without a gap.
    const ClosingSlip all = slip(QString());
    EXPECT_EQ(all.receipts, 17);
    EXPECT_EQ(FixedText(all.expected()), QStringLiteral("1246.02"));
    EXPECT_EQ(all.lastNo, other);
    EXPECT_EQ(ClosingOperators(kDay), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));

    // What the cashier counted, and the differences over the counted lines only.
    ClosingSlip counted = s;
    EXPECT_TRUE(SetCountedAmount(&counted, 0, QStringLiteral("100.5")).isEmpty());
    EXPECT_TRUE(SetCountedAmount(&counted, 1, QStringLiteral("50.04")).isEmpty());
    EXPECT_TRUE(SetCountedAmount(&counted, 2, QStringLiteral("39.981")).contains(QStringLiteral("精确到分")));
    EXPECT_TRUE(
        SetCountedAmount(&counted, 2, QStringLiteral("abc")).contains(QStringLiteral("不是有效的数字")));
    EXPECT_FALSE(counted.lines.at(2).counted);
    EXPECT_EQ(FixedText(counted.lines.at(0).difference()), QStringLiteral("-0.50"));
    EXPECT_EQ(FixedText(counted.counted()), QStringLiteral("150.54"));
    EXPECT_EQ(FixedText(counted.difference()), QStringLiteral("-0.50"));
    EXPECT_EQ(env.reportCount(), 0);
}

// A gap in the day's numbering shows on every operator's slip; a refund made
// on a later day counts on that day, not on the receipt's.
TEST_F(ClosingTest, GapsAndRefundsOfLaterDays)
{
    const QString first = StoreTestReceipt({{"钢琴课", "20", "150"}});
    ASSERT_EQ(first, QStringLiteral("SJ202603050001"));
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptNO set CurrNum = 3")));
    ASSERT_EQ(StoreTestReceipt({{"学费", "1", "10"}}), QStringLiteral("SJ202603050003"));
    at(10, 0, kDay.addDays(1));
    const QString back = refund(first, {{1, "8", ""}});

    const ClosingSlip day1 = slip();
    EXPECT_EQ(day1.gaps, 1);
    EXPECT_EQ(day1.gapTexts, QStringList{QStringLiteral("SJ202603050002")});
    EXPECT_EQ(day1.refunds, 0);
    EXPECT_EQ(FixedText(day1.expected()), QStringLiteral("3010.00"));
    const ClosingSlip day2 = slip(QStringLiteral("张三"), kDay.addDays(1));
    EXPECT_EQ(day2.refunds, 1);
    EXPECT_EQ(day2.receipts, 0);
    EXPECT_EQ(FixedText(day2.expected()), QStringLiteral("-1200.00"));
    EXPECT_TRUE(day2.firstNo.isEmpty()); // refunds are not receipt numbers
    EXPECT_EQ(lines(day2), QStringList{QStringLiteral("现金 0 0.00 1 -1200.00 -1200.00")});
    EXPECT_FALSE(back.isEmpty());
}

// Confirming stores the closing, its lines and a trail row; afterwards the
// day's receipts change only with an administrator's reason, and the next
// slip of the day lists what changed since. A slip shown before a change is
// refused rather than stored.
TEST_F(ClosingTest, AClosedDayChangesOnlyWithAReasonAndTheNextSlipSaysWhat)
{
    const QString kept = StoreTestReceipt({{"学费", "1", "120"}});
    const QString changed = StoreTestReceipt({{"学费", "1", "80"}}, QStringLiteral("微信"));
    at(18, 0);
    ClosingSlip s = slip();
    ASSERT_TRUE(SetCountedAmount(&s, 0, QStringLiteral("120")).isEmpty());
    QString no, message;
    ASSERT_EQ(ConfirmClosing(s, QStringLiteral("正常交班"), &no, &message), SaveResult::Saved)
        << message.toStdString();
    EXPECT_EQ(no, QStringLiteral("RJ20260305-1"));
    Query c;
    ASSERT_TRUE(GetQuery(c, QStringLiteral("select * from tb_DailyClosing where ClosingNO = ?"), {no}));
    ASSERT_EQ(c.recordCount(), 1);
    const auto f = [&c](const char* field) { return c.asString(0, QString::fromLatin1(field)); };
    EXPECT_EQ(f("ClosingDay"), QStringLiteral("2026-03-05"));
    EXPECT_EQ(f("Operator"), QStringLiteral("张三"));
    EXPECT_EQ(f("ClosedBy"), QStringLiteral("张三"));
    EXPECT_EQ(f("ClosedTime"), QStringLiteral("2026-03-05 18:00:00"));
    EXPECT_EQ(f("Receipts"), QStringLiteral("2"));
    EXPECT_EQ(f("Expected"), QStringLiteral("200"));
    EXPECT_EQ(f("Counted"), QStringLiteral("120"));
    EXPECT_EQ(f("Difference"), QStringLiteral("0"));
    EXPECT_EQ(f("FirstNO"), kept);
    EXPECT_EQ(f("LastNO"), changed);
    EXPECT_EQ(GetValueList(
                  QStringLiteral("select Paytype from tb_DailyClosingLine where ClosingNO = ? and Counted is "
                                 "null"),
                  {no}),
              QStringList{QStringLiteral("微信")});
    Query trail;
    ASSERT_TRUE(ReceiptTrail(trail, no));
    ASSERT_EQ(trail.recordCount(), 1);
    EXPECT_EQ(trail.asString(0, QStringLiteral("Action")), LogClosing());
    EXPECT_EQ(trail.asString(0, QStringLiteral("Reason")),
              QStringLiteral("张三 2026-03-05：应交 200.00，实点 120.00，差额 0.00；正常交班"));
    EXPECT_EQ(ReceiptsInClosedDays({kept, changed}), (QStringList{kept, changed}));

    // Changes to the closed day: an ordinary user is refused, an administrator
    // without a reason too; with one it goes through.
    at(18, 30);
    SignInForTest(QStringLiteral("王老师"), false);
    QString why;
    EXPECT_FALSE(SetReceiptStatus(changed, QStringLiteral("作废"), QStringLiteral("收错"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("只有管理员"))) << why.toStdString();
    SignInForTest(QStringLiteral("王主管"));
    EXPECT_FALSE(SetReceiptStatus(changed, QStringLiteral("作废"), QString(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("须填写原因"))) << why.toStdString();
    EXPECT_EQ(MoveReceiptsToBin({changed}, QString(), &why), -1);
    ASSERT_TRUE(SetReceiptStatus(changed, QStringLiteral("作废"), QStringLiteral("重复收费")));
    // A receipt stored later that day needs no reason; it shows on the next slip.
    SignInForTest(QStringLiteral("张三"));
    const QString late = StoreTestReceipt({{"学费", "1", "5"}});

    // The slip computed before a further change is refused at confirmation.
    ClosingSlip next = slip();
    EXPECT_TRUE(next.hasLast);
    EXPECT_EQ(next.lastClosingNo, no);
    EXPECT_EQ(FixedText(next.lastExpected), QStringLiteral("200.00"));
    EXPECT_EQ(FixedText(next.expected()), QStringLiteral("125.00"));
    QStringList changes;
    for (const ClosingChange& ch : next.changes)
        changes << ch.receiptNo + u' ' + ch.action + u' ' + ch.reason;
    EXPECT_EQ(changes,
              (QStringList{changed + QStringLiteral(" 作废 重复收费"), late + QStringLiteral(" 新建 ")}));
    StoreTestReceipt({{"学费", "1", "1"}});
    EXPECT_EQ(ConfirmClosing(next, QString(), &no, &message), SaveResult::Refused);
    EXPECT_TRUE(message.contains(QStringLiteral("重新统计"))) << message.toStdString();
    next = slip();
    ASSERT_EQ(ConfirmClosing(next, QString(), &no, &message), SaveResult::Saved) << message.toStdString();
    EXPECT_EQ(no, QStringLiteral("RJ20260305-2"));
    EXPECT_TRUE(slip().changes.isEmpty());
    EXPECT_EQ(env.reportCount(), 0);
}

// Who may close what: an ordinary user only their own day, nobody a day ahead.
TEST_F(ClosingTest, OnlyAdministratorsCloseForOthers)
{
    StoreTestReceipt({{"学费", "1", "10"}});
    SignInForTest(QStringLiteral("王老师"), false);
    QString no, message;
    EXPECT_EQ(ConfirmClosing(slip(), QString(), &no, &message), SaveResult::Refused);
    EXPECT_TRUE(message.contains(QStringLiteral("只有管理员"))) << message.toStdString();
    EXPECT_EQ(ConfirmClosing(slip(QString()), QString(), &no, &message), SaveResult::Refused);
    EXPECT_EQ(ConfirmClosing(slip(QStringLiteral("王老师")), QString(), &no, &message), SaveResult::Saved);
    EXPECT_EQ(ConfirmClosing(slip(QStringLiteral("王老师"), kDay.addDays(1)), QString(), &no, &message),
              SaveResult::Refused);
    EXPECT_TRUE(message.contains(QStringLiteral("还没有到"))) << message.toStdString();
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_DailyClosing")),
              QStringList{QStringLiteral("1")});
}

// The numbering audit names the days no closing covers, and whose is missing.
TEST_F(ClosingTest, TheAuditShowsDaysNeverClosed)
{
    StoreTestReceipt({{"学费", "1", "10"}});
    SignInForTest(QStringLiteral("李四"));
    StoreTestReceipt({{"学费", "1", "10"}});
    const auto note = [] {
        QList<AuditDay> days;
        EXPECT_TRUE(AuditNumbers(kDay, kDay, &days));
        return days.isEmpty() ? QString() : AuditRows(days).last().last();
    };
    EXPECT_TRUE(note().contains(QStringLiteral("；未日结（张三、李四）"))) << note().toStdString();
    QString no, message;
    SignInForTest(QStringLiteral("张三"));
    ASSERT_EQ(ConfirmClosing(slip(), QString(), &no, &message), SaveResult::Saved);
    EXPECT_TRUE(note().contains(QStringLiteral("；部分未日结（李四）"))) << note().toStdString();
    SignInForTest(QStringLiteral("王主管"));
    ASSERT_EQ(ConfirmClosing(slip(QString()), QString(), &no, &message), SaveResult::Saved);
    EXPECT_TRUE(note().contains(QStringLiteral("；已日结"))) << note().toStdString();
}

} // namespace
