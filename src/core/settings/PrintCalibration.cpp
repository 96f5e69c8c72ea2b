#include "core/settings/PrintCalibration.h"

#include <QRegularExpression>
#include <limits>

std::optional<Decimal> ReadMeasuredMm(const QString& text)
{
    // NFKC turns "３１．５" into "31.5".
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    static const QRegularExpression plain(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plain.match(t).hasMatch()) return std::nullopt;
    return Decimal::parse(t);
}

namespace {
std::optional<int> correctedOne(int printedWith, int nominal, Decimal measured)
{
    const Decimal wanted = Decimal::fromInt(printedWith) + -(measured + -Decimal::fromInt(nominal));
    const Decimal::Rep whole = wanted.rounded(0).units() / Decimal::kOne;
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(whole);
}
} // namespace

std::optional<PrintOffsets> CorrectedOffsets(PrintOffsets printedWith, int nominalLeft, int nominalTop,
                                             Decimal measuredLeft, Decimal measuredTop)
{
    const auto left = correctedOne(printedWith.left, nominalLeft, measuredLeft);
    const auto top = correctedOne(printedWith.top, nominalTop, measuredTop);
    if (!left || !top) return std::nullopt;
    return PrintOffsets{*top, *left};
}
