#pragma once
// Lining up the printer: from where a mark of the calibration sheet landed on
// paper to the print offsets (tb_Setting TopMargin / LeftMargin) that put it
// back on its place.

#include "core/base/Decimal.h"

#include <QString>
#include <optional>

struct PrintOffsets
{
    int top = 0, left = 0; // whole millimetres, may be negative

    friend bool operator==(const PrintOffsets&, const PrintOffsets&) = default;
};

// A distance typed by the operator: millimetres, digits with at most one point
// ("31.5"); full-width digits from a Chinese input method count as digits.
// Nothing else reads: no sign, no letters, no exponent.
std::optional<Decimal> ReadMeasuredMm(const QString& text);

// The mark was drawn at nominal + printedWith (mm from the paper's left and top
// edges) and landed at measured. The printer shifts everything by the same
// amount, so the offsets that bring the mark back are
//     new = printedWith − (measured − nominal),
// each rounded half away from zero to whole millimetres (the columns hold whole
// mm). Nothing when the result does not fit an int.
std::optional<PrintOffsets> CorrectedOffsets(PrintOffsets printedWith, int nominalLeft, int nominalTop,
                                             Decimal measuredLeft, Decimal measuredTop);
