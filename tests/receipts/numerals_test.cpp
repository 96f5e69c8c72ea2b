// Amounts and quantities in capital numerals.

#include "core/receipts/Numerals.h"

#include <gtest/gtest.h>

namespace {

// Runs decimal texts through AmountInWords and QuantityInWords and compares the wording exactly. A
// row holds one input with both expected results, because the two functions part on the fraction:
// 2.5 ends in 伍角 as an amount but is plain 贰 as a quantity. Zero gives an empty text from both,
// and a negative gives a message in place of numerals.
TEST(CapitalNumerals, WorkedExamples)
{
    const struct
    {
        const char* input;
        const char16_t* amount;
        const char16_t* quantity;
    } cases[] = {
        {"0", u"", u""},
        {"0.05", u"伍分", u""},
        {"0.5", u"伍角", u""},
        {"1", u"壹元整", u"壹"},
        {"10", u"壹拾元整", u"壹拾"},
        {"100.5", u"壹佰元伍角", u"壹佰"},
        {"101", u"壹佰零壹元整", u"壹佰零壹"},
        {"1005.07", u"壹仟零伍元零柒分", u"壹仟零伍"},
        {"10000.01", u"壹万元零壹分", u"壹万"},
        {"1000000", u"壹佰万元整", u"壹佰万"},
        {"1001000000", u"壹拾亿零壹佰万元整", u"壹拾亿零壹佰万"},
        {"123456789.12", u"壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分",
         u"壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖"},
        {"2.5", u"贰元伍角", u"贰"},
        {"-3", u"不能为负数", u"不能为负数"},
        // Below half a fen is nothing; an exact half goes to the even cent.
        {"0.004", u"", u""},
        {"0.125", u"壹角贰分", u""},
        {"0.375", u"叁角捌分", u""},
        {"-0.01", u"不能为负数", u"不能为负数"},
        // The largest figures the field holds.
        {"9999999999999.99", u"玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分",
         u"玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖"},
        {"300", u"叁佰元整", u"叁佰"},
        {"20.3", u"贰拾元叁角", u"贰拾"},
    };
    for (const auto& c : cases) {
        const Decimal input = Decimal::parse(QString::fromLatin1(c.input)).value();
        // The input is streamed because all rows fail at these same two lines.
        EXPECT_EQ(AmountInWords(input), QString::fromUtf16(c.amount)) << c.input;
        EXPECT_EQ(QuantityInWords(input), QString::fromUtf16(c.quantity)) << c.input;
    }
}

TEST(CapitalNumerals, AmountsBeyondTheFieldAreRefusedNotMisaligned)
{
    // This is fourteen integer digits, one more than the thirteen of 9999999999999.99 in the table
    // above.
    const Decimal tooLarge = Decimal::fromInt(10'000'000'000'000);
    EXPECT_EQ(AmountInWords(tooLarge), QStringLiteral("超出范围"));
    EXPECT_EQ(QuantityInWords(tooLarge), QStringLiteral("超出范围"));
}

} // namespace
