// The calibration sheet: written to PDF, rendered by poppler's pdftoppm at
// 10 pixels a millimetre, its crosses found where the sheet says they are
// (their places plus the print offsets) and its rulers measuring from the
// paper's edges; the sheet for a template takes Page1's paper.

#include "report/CalibrationSheet.h"
#include "report/ReportPainter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace report;

namespace {

constexpr int kDpi = 254; // 10 pixels a millimetre
constexpr double kPxPerMm = kDpi / 25.4;

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's first page as pdftoppm renders it, in grey.
QImage renderPdf(const QString& pdf, const QString& stem)
{
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

QSizeF pdfPageSizeMm(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    if (!m.hasMatch()) return {};
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

bool ink(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}

// The ink-weighted middle of the strongest lines in a profile (the pixels of
// a line 0.2 mm wide and its antialiased edges).
std::optional<double> strongest(const std::vector<int>& profile, int minimum)
{
    const int top = *std::max_element(profile.begin(), profile.end());
    if (top < minimum) return std::nullopt;
    double sum = 0, weight = 0;
    for (size_t i = 0; i < profile.size(); ++i)
        if (profile[i] * 2 >= top) {
            sum += double(i) * profile[i];
            weight += profile[i];
        }
    return sum / weight;
}

// The centre (mm) of the cross drawn near `around`: the column and the row
// holding most ink within 9 mm of it. Nothing when there is no line long
// enough to be a cross's arm.
std::optional<QPointF> crossCentre(const QImage& img, QPointF around)
{
    const QRect window = QRect(int((around.x() - 9) * kPxPerMm), int((around.y() - 9) * kPxPerMm),
                               int(18 * kPxPerMm), int(18 * kPxPerMm))
                             .intersected(img.rect());
    std::vector<int> columns(window.width()), rows(window.height());
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (ink(img, window.x() + x, window.y() + y)) {
                ++columns[x];
                ++rows[y];
            }
    const int armPixels = int(kCrossArmMm * 1.5 * kPxPerMm); // three quarters of a whole line
    const auto x = strongest(columns, armPixels), y = strongest(rows, armPixels);
    if (!x || !y) return std::nullopt;
    // Pixel i covers i … i+1.
    return QPointF((window.x() + *x + 0.5) / kPxPerMm, (window.y() + *y + 0.5) / kPxPerMm);
}

// Middles (mm) of the inked runs along a row (horizontal) or a column, from `from` mm on.
QList<double> runsAlong(const QImage& img, bool horizontal, double atMm, double fromMm)
{
    QList<double> middles;
    const int fixed = int(atMm * kPxPerMm);
    const int length = horizontal ? img.width() : img.height();
    int start = -1;
    for (int i = int(fromMm * kPxPerMm); i <= length; ++i) {
        const bool on = i < length && (horizontal ? ink(img, i, fixed) : ink(img, fixed, i));
        if (on && start < 0) start = i;
        if (!on && start >= 0) {
            middles << (start + i) / 2.0 / kPxPerMm;
            start = -1;
        }
    }
    return middles;
}

} // namespace

class CalibrationSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crossesAndRulersLandWhereTheSheetSays_data()
    {
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<QPoint>("crossA");
        QTest::addColumn<QPoint>("crossB"); // (0, 0): none
        QTest::newRow("A5") << QSizeF(148, 210) << 0 << 0 << QPoint(30, 30) << QPoint(120, 190);
        QTest::newRow("A5 shifted") << QSizeF(148, 210) << 3 << -2 << QPoint(30, 30) << QPoint(120, 190);
        QTest::newRow("thirds form shifted")
            << QSizeF(241, 93) << -4 << 5 << QPoint(30, 30) << QPoint(220, 70);
        QTest::newRow("a small label") << QSizeF(100, 50.5) << 2 << 3 << QPoint(30, 25) << QPoint();
    }
    void crossesAndRulersLandWhereTheSheetSays()
    {
        QFETCH(QSizeF, paper);
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(QPoint, crossA);
        QFETCH(QPoint, crossB);

        const CalibrationSheet sheet = MakeCalibrationSheet(paper.width(), paper.height(), top, left);
        QCOMPARE(sheet.crossA, crossA);
        QCOMPARE(sheet.crossB.value_or(QPoint()), crossB);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        QString error;
        QVERIFY2(WritePdf(PrepareCalibrationSheet(sheet), pdf, &error), qPrintable(error));
        // The PDF states its page in whole points (0.35 mm): within half of one.
        const QSizeF size = pdfPageSizeMm(pdf);
        QVERIFY2(std::abs(size.width() - paper.width()) < 0.18 &&
                     std::abs(size.height() - paper.height()) < 0.18,
                 qPrintable(QStringLiteral("page %1 x %2 mm").arg(size.width()).arg(size.height())));
        const QImage img = renderPdf(pdf, dir.filePath(QStringLiteral("sheet")));
        QVERIFY(!img.isNull());

        // Each cross where a receipt's content would be: its place plus the offsets.
        QList<QPoint> places{crossA};
        if (!crossB.isNull()) places << crossB;
        for (const QPoint& place : places) {
            const QPointF expected(place.x() + left, place.y() + top);
            const auto found = crossCentre(img, expected);
            QVERIFY2(
                found,
                qPrintable(QStringLiteral("no cross near (%1, %2)").arg(expected.x()).arg(expected.y())));
            QVERIFY2(std::abs(found->x() - expected.x()) <= 0.5 && std::abs(found->y() - expected.y()) <= 0.5,
                     qPrintable(QStringLiteral("cross at (%1, %2) mm, expected (%3, %4)")
                                    .arg(found->x())
                                    .arg(found->y())
                                    .arg(expected.x())
                                    .arg(expected.y())));
        }

        // The rulers ignore the offsets: 4.5 mm in from an edge only the 10 mm ticks
        // reach, at 10, 20, … mm from the other edge.
        const auto checkTicks = [](const QList<double>& middles, double firstMm, double extent,
                                   const char* which) {
            QList<double> expected;
            for (double at = firstMm; at < extent; at += 10)
                expected << at;
            QVERIFY2(middles.size() == expected.size(),
                     qPrintable(QStringLiteral("%1 ruler: %2 long ticks, expected %3")
                                    .arg(QLatin1String(which))
                                    .arg(middles.size())
                                    .arg(expected.size())));
            for (int i = 0; i < middles.size(); ++i)
                QVERIFY2(std::abs(middles[i] - expected[i]) <= 0.3,
                         qPrintable(QStringLiteral("%1 ruler tick at %2 mm, expected %3")
                                        .arg(QLatin1String(which))
                                        .arg(middles[i])
                                        .arg(expected[i])));
        };
        checkTicks(runsAlong(img, true, 4.5, 0), 10, paper.width(), "top");
        checkTicks(runsAlong(img, false, 4.5, 9.5), 10, paper.height(), "left");
    }

    void sheetTakesPage1OfTheTemplate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("连续纸.fr3"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Fed sideways: 93 × 241 in portrait, laid out 241 wide.
        f.write(R"(<?xml version="1.0"?>
<Report version="1" name="连续纸" printDialog="false">
  <Page name="Cover" width="210" height="297" left="0" top="0" right="0" bottom="0"/>
  <Page name="Page1" width="93" height="241" orientation="landscape" left="8" top="5" right="3" bottom="3"/>
</Report>)");
        f.close();
        CalibrationSheet sheet;
        QString message;
        QVERIFY2(CalibrationSheetForTemplate(path, 3, -2, &sheet, &message), qPrintable(message));
        QCOMPARE(sheet.templateName, QStringLiteral("连续纸"));
        QCOMPARE(sheet.width, 241.0);
        QCOMPARE(sheet.height, 93.0);
        QVERIFY(sheet.landscape);
        QVERIFY(!sheet.showPrintDialog);
        QCOMPARE(sheet.topOffset, 3);
        QCOMPARE(sheet.leftOffset, -2);

        // The prepared page keeps the paper and how it is fed, for the printer.
        const PreparedReport r = PrepareCalibrationSheet(sheet);
        QCOMPARE(r.pages.size(), size_t(1));
        QCOMPARE(r.pages[0].width, 241.0);
        QCOMPARE(r.pages[0].height, 93.0);
        QVERIFY(r.pages[0].landscape);
        QVERIFY(!r.showPrintDialog);

        // The instruction names what to measure and the offsets the sheet was printed with.
        QString note;
        for (const PreparedItem& i : r.pages[0].items)
            if (i.text.size() > note.size()) note = i.text;
        QVERIFY2(note.contains(QStringLiteral("距左边 30 mm、距上边 30 mm")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("上边距 3 mm，左边距 -2 mm")), qPrintable(note));

        // Without Page1 the sheet is refused, as printing refuses it.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            R"(<?xml version="1.0"?><Report version="1"><Page name="Cover" width="80" height="80"/></Report>)");
        f.close();
        QVERIFY(!CalibrationSheetForTemplate(path, 0, 0, &sheet, &message));
        QVERIFY2(message.contains(QStringLiteral("Page1")), qPrintable(message));
    }
};

QTEST_MAIN(CalibrationSheetTest)
#include "calibration_sheet_qtest.moc"
