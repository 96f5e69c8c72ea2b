// Lining up the printer: the distances the operator types, and the offsets
// that bring the calibration sheet's cross back onto its place.

#include "core/settings/PrintCalibration.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

Decimal dec(const char* text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

TEST(PrintCalibration, ReadsMillimetresAndNothingElse)
{
    const struct
    {
        const char* text;
        const char* value; // nullptr: refused
    } cases[] = {
        {"31.5", "31.5"},     {" 30 ", "30"},    {"30.", "30"},     {".5", "0.5"},       {"0", "0"},
        {"３１．５", "31.5"}, // full-width, as a Chinese input method types it
        {"abc", nullptr},     {"3l.5", nullptr}, {"31,5", nullptr}, {"31.5.2", nullptr}, {"-2", nullptr},
        {"+2", nullptr},      {"1e3", nullptr},  {"", nullptr},     {"30 mm", nullptr},  {".", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = ReadMeasuredMm(QString::fromUtf8(c.text));
        if (!c.value) {
            EXPECT_FALSE(got.has_value()) << c.text;
        } else {
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(*got, dec(c.value)) << c.text;
        }
    }
}

// The sheet was printed with the old offsets; the printer moved everything by
// its own shift, so the cross landed at nominal + old + shift. The new offsets
// must cancel the shift: printed again, the cross lands within half a
// millimetre of its place.
TEST(PrintCalibration, NewOffsetsCancelThePrinterShift)
{
    constexpr int kNominalLeft = 30, kNominalTop = 30;
    const struct
    {
        PrintOffsets old;
        const char *shiftTop, *shiftLeft; // what the printer does, mm
        PrintOffsets expected;
    } cases[] = {
        {{0, 0}, "0", "0", {0, 0}}, // a printer that is right stays alone
        {{0, 0}, "2", "-3", {-2, 3}},
        {{3, -2}, "-3", "2", {3, -2}},     // offsets that already cancel the shift are kept
        {{3, -2}, "0", "0", {0, 0}},       // offsets a right printer does not need go back to 0
        {{3, -2}, "1.5", "-1.5", {-2, 2}}, // halves round away from zero
        {{-4, 5}, "-1.2", "0.8", {1, -1}},
        {{0, 0}, "0.4", "-0.4", {0, 0}}, // less than half a millimetre: nothing to move
        {{10, -10}, "2.6", "-2.6", {-3, 3}},
        {{-2, -2}, "-2.5", "-0.5", {3, 1}}, // the old offsets play no part in what cancels
    };
    for (const auto& c : cases) {
        const Decimal shiftTop = dec(c.shiftTop), shiftLeft = dec(c.shiftLeft);
        const Decimal measuredTop = Decimal::fromInt(kNominalTop + c.old.top) + shiftTop;
        const Decimal measuredLeft = Decimal::fromInt(kNominalLeft + c.old.left) + shiftLeft;
        const auto got = CorrectedOffsets(c.old, kNominalLeft, kNominalTop, measuredLeft, measuredTop);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->top, c.expected.top) << c.shiftTop << " from " << c.old.top;
        EXPECT_EQ(got->left, c.expected.left) << c.shiftLeft << " from " << c.old.left;
        // Printed again with the new offsets, the cross is back on its place.
        const Decimal residualTop = Decimal::fromInt(got->top) + shiftTop;
        const Decimal residualLeft = Decimal::fromInt(got->left) + shiftLeft;
        EXPECT_LE(residualTop, dec("0.5"));
        EXPECT_GE(residualTop, dec("-0.5"));
        EXPECT_LE(residualLeft, dec("0.5"));
        EXPECT_GE(residualLeft, dec("-0.5"));
    }
}

TEST(PrintCalibration, NominalPlacesOtherThanThirty)
{
    // Cross B of a 241 × 93 form: 220 mm from the left, 70 mm from the top.
    const auto got = CorrectedOffsets({1, 1}, 220, 70, dec("219.4"), dec("72"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (PrintOffsets{-1, 2}));
}

TEST(PrintCalibration, OffsetsThatDoNotFitAreRefused)
{
    EXPECT_FALSE(
        CorrectedOffsets({0, std::numeric_limits<int>::min()}, 30, 30, dec("100"), dec("30")).has_value());
    EXPECT_TRUE(CorrectedOffsets({0, std::numeric_limits<int>::min() + 100}, 30, 30, dec("100"), dec("30"))
                    .has_value());
}

} // namespace
