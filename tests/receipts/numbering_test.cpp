// Receipt numbers: patterns, daily restart, width growth and the probe.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/ReceiptNumbering.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// Rewrites the rule without a where clause, so it counts on tb_ReceiptNO holding one row. True is
// stored as -1. A failed assertion leaves just this helper, not the calling test.
void setRule(const QString& prefix, const QString& pattern, int numLong, bool overAgain, int currDay, int currNum)
{
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptNO set CustomText = ?, FormatDate = ?, NumLong = ?, "
                                         "OverAgain = ?, CurrDay = ?, CurrNum = ?"),
                          {prefix, pattern, numLong, overAgain ? -1 : 0, currDay, currNum}));
}

struct Stored
{
    int numLong, currDay, currNum;
};
Stored stored()
{
    Query q;
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
    // result.
    EXPECT_TRUE(GetQuery(q, QStringLiteral("select NumLong, CurrDay, CurrNum from tb_ReceiptNO")));
    return {int(q.asInteger(0, QStringLiteral("NumLong"))), int(q.asInteger(0, QStringLiteral("CurrDay"))),
            int(q.asInteger(0, QStringLiteral("CurrNum")))};
}

// Marks a number as used by storing a receipt with it; the probe in NewReceiptNo looks there.
void take(const QString& no)
{
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, Status) values (?, '正常')"), {no}));
}

TEST(ReceiptNumbers, PatternLetters)
{
    const QDateTime moment = at("2018-01-01 09:05:07.123");
    // Separators, blanks and letters without a meaning pass through. Blanks are treated
    // differently in BuildReceiptNo below, where a pattern of nothing else adds no date part.
    const struct
    {
        const char* pattern;
        const char* text;
    } cases[] = {{"yyMMdd", "180101"},
                 {"yyyyMMdd", "20180101"},
                 {"yyyyMMddHH", "2018010109"},
                 {"yyyyMMddHHmm", "201801010905"},
                 {"yyyyMMddHHmmss", "20180101090507"},
                 {"yyyyMMddHHmmssZZZ", "20180101090507123"},
                 {"yyyy-MM-dd/", "2018-01-01/"},
                 {" yyMM ", " 1801 "},
                 {"Q", "Q"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTimePattern(moment, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.text)) << c.pattern;

    TReceiptNo rule;
    rule.CustomText = QStringLiteral("SJ");
    rule.FormatDate = QStringLiteral("   ");
    rule.NumLong = 4;
    rule.CurrNum = 7;
    EXPECT_EQ(BuildReceiptNo(rule, moment), QStringLiteral("SJ0007")); // a blank-only pattern: no date part
    rule.CurrNum = 123456;
    // NumLong is a least width: 7 is padded to 0007, while 123456 keeps its six digits.
    EXPECT_EQ(BuildReceiptNo(rule, moment), QStringLiteral("SJ123456")); // never cut
}

TEST(ReceiptNumbers, DailyRestartAcrossMidnightAndTheProbe)
{
    TestEnv env;
    // The stored day equals the clock's day, so 57 is offered as it stands. After midnight the day
    // is newer than CurrDay and the counter restarts at 1; the draw writes both back, though the
    // number is not used yet.
    setRule(QString(), QStringLiteral("yyyyMMdd"), 4, true, 20171231, 57);
    SetClock(at("2017-12-31 23:59:58.000"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("201712310057"));

    SetClock(at("2018-01-01 00:00:01.000"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("201801010001"));
    EXPECT_EQ(stored().currDay, 20180101);
    EXPECT_EQ(stored().currNum, 1);
    // Not saved: offered again.
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("201801010001"));
    take(QStringLiteral("201801010001"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("201801010002"));
    EXPECT_EQ(stored().currNum, 2);

    // A clock that went backwards restarts nothing.
    SetClock(at("2017-12-30 10:00:00.000"));
    // 20171230 is below the stored 20180101, so the counter stays at 2; the date part still
    // follows the clock.
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("201712300002"));
    EXPECT_EQ(env.reportCount(), 0);
}

TEST(ReceiptNumbers, WithoutDailyRestartTheCounterMovesOnlyWhenTheTextIsTaken)
{
    TestEnv env;
    // 12 is taken, so the probe moves on to 13. The next day changes the text, R180102013 is free,
    // and the counter stays at 13.
    setRule(QStringLiteral("R"), QStringLiteral("yyMMdd"), 3, false, 20180101, 12);
    SetClock(at("2018-01-01 12:00:00.000"));
    take(QStringLiteral("R180101012"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("R180101013"));
    SetClock(at("2018-01-02 08:00:00.000"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("R180102013"));
}

TEST(ReceiptNumbers, WidthGrowsOnTheDrawAfterTheCounterOutgrewIt)
{
    TestEnv env;
    SetClock(at("2018-03-01 09:00:00.000"));
    // Width 4 with 9999 taken: the first draw gives 10000 and leaves NumLong at 4. The second
    // finds that the stored counter has five digits and raises it to 5. After the daily restart, 1
    // is padded to that width, 00001.
    setRule(QStringLiteral("A"), QString(), 4, true, 20180301, 9999);
    take(QStringLiteral("A9999"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("A10000"));
    EXPECT_EQ(stored().numLong, 4);
    EXPECT_EQ(stored().currNum, 10000);

    EXPECT_EQ(NewReceiptNo(), QStringLiteral("A10000"));
    EXPECT_EQ(stored().numLong, 5);
    SetClock(at("2018-03-02 09:00:00.000"));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("A00001"));
}

TEST(ReceiptNumbers, ApostropheRecycleBinAndRemovalForGood)
{
    TestEnv env;
    SetClock(at("2018-05-05 09:00:00.000"));
    setRule(QStringLiteral("O'K-"), QStringLiteral(" "), 2, false, 20180505, 1);
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("O'K-01"));
    take(QStringLiteral("O'K-01"));
    EXPECT_TRUE(ExistsReceiptNo(QStringLiteral("O'K-01")));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("O'K-02"));

    // In the recycle bin the number stays taken; removed for good it is free again.
    ASSERT_TRUE(UpdateSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 1")));
    // Setting the counter back to 1 makes the probe test 01 again; otherwise it would start from 2
    // and the outcome would say nothing about the deleted receipt.
    setRule(QStringLiteral("O'K-"), QStringLiteral(" "), 2, false, 20180505, 1);
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("O'K-02"));
    ASSERT_TRUE(DeleteSQL(QStringLiteral("delete from tb_ReceiptMain where ReceiptNO = ?"), {QStringLiteral("O'K-01")}));
    setRule(QStringLiteral("O'K-"), QStringLiteral(" "), 2, false, 20180505, 1);
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("O'K-01"));
    EXPECT_EQ(env.reportCount(), 0);
}

TEST(ReceiptNumbers, WithoutARuleRowThereIsNoNumber)
{
    TestEnv env;
    ASSERT_TRUE(DeleteSQL(QStringLiteral("delete from tb_ReceiptNO")));
    EXPECT_EQ(NewReceiptNo(), QString());
}

TEST(ReceiptNumbers, AFailingProbeEndsTheDrawWithItsCandidate)
{
    TestEnv env;
    setRule(QStringLiteral("X"), QString(), 3, false, 0, 5);
    // With the receipts table gone every probe fails and answers "not used".
    ASSERT_GE(TestEnv::asOwner(QStringLiteral("alter table tb_ReceiptMain rename to tb_Old; "
                                              "insert into tb_Old (ReceiptNO) values ('X005');")),
              0);
    // X005 is in the renamed table, but the probe cannot see it there. One report means the draw
    // stopped after a single failed probe instead of counting on.
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("X005"));
    EXPECT_EQ(env.reportCount(), 1);
    EXPECT_EQ(stored().currNum, 5);
}

// The numbering window's save: the rule as given, the day of the last draw
// kept; a database that lost its rule row gets it back.
TEST(ReceiptNumbers, SavingTheRuleKeepsTheDayOfTheLastDraw)
{
    TestEnv env;
    setRule(QStringLiteral("A"), QStringLiteral("yyyy"), 4, false, 20180101, 7);
    TReceiptNo rule;
    rule.CustomText = QStringLiteral("SF-");
    rule.FormatDate = QStringLiteral("yyMMdd");
    rule.NumLong = 6;
    rule.OverAgain = true;
    rule.CurrDay = 20990101; // not the window's to change
    rule.CurrNum = 42;
    ASSERT_TRUE(SaveReceiptNoRule(rule));
    std::optional<TReceiptNo> s = StoredReceiptNoRule();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CustomText, QStringLiteral("SF-"));
    EXPECT_EQ(s->FormatDate, QStringLiteral("yyMMdd"));
    EXPECT_EQ(s->NumLong, 6);
    EXPECT_TRUE(s->OverAgain);
    EXPECT_EQ(s->CurrDay, 20180101);
    EXPECT_EQ(s->CurrNum, 42);

    ASSERT_TRUE(DeleteSQL(QStringLiteral("delete from tb_ReceiptNO")));
    ASSERT_TRUE(SaveReceiptNoRule(rule));
    s = StoredReceiptNoRule();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CustomText, QStringLiteral("SF-"));
    EXPECT_EQ(s->CurrDay, 0);
    EXPECT_EQ(s->CurrNum, 42);
    EXPECT_EQ(GetValueList(QStringLiteral("select CurrNum from tb_ReceiptNO")).size(), 1);
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
