// Time to print a receipt through the delivered templates: loading the template
// and the three data sets and laying out the pages (what the preview waits for),
// then writing the PDF. A one-page receipt and a 500-line receipt. Figures only.
//
//   report_bench [--png DIR]   with --png, also writes a PNG of each delivered
//                              template holding the sample receipt into DIR,
//                              and of a refund and a daily closing slip.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/DailyClosing.h"
#include "core/receipts/Refunds.h"
#include "report/Barcode.h"
#include "report/ClosingReport.h"
#include "report/ReceiptReport.h"
#include "report/ReportPainter.h"
#include "SampleReceipt.h"
#include "BenchData.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 30;
// Applies to prepare plus first page of the one-page receipt only. The result line and its
// verdicts spell out 150 as text, so changing this value means changing those strings too.
constexpr double kPreviewTargetMs = 150;

const QList<SampleLine> kOnePage{{QStringLiteral("春季学期学费"), 1, 3000},
                                 {QStringLiteral("教材费"), 2, 130},
                                 {QStringLiteral("资料费"), 1, 80},
                                 {QStringLiteral("考试报名费"), 1, 120}};

// QBuffer writes straight into the byte array, so the image is encoded in memory and no temporary
// file is needed. The quality of 95 is passed for either format.
QByteArray encoded(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The pictures window stores JPEG; PNG when this Qt has no JPEG writer.
    const bool jpeg = QImageWriter::supportedImageFormats().contains("jpeg");
    img.save(&buf, jpeg ? "JPEG" : "PNG", 95);
    return bytes;
}

// A sample logo and a QR code of the school's address, so the pictures show.
void storeSamplePictures()
{
    // A new QImage holds uninitialised pixels, hence the fill before painting.
    QImage logo(480, 240, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x7d, 0x32));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(20, 20, 200, 200));
    // The white strokes stay inside the green disc, which spans 20 to 220 both ways: a stem on its
    // centre line x = 120 and two branches leaving it at y = 120 and y = 100.
    p.setPen(QPen(Qt::white, 16));
    p.drawLine(QPointF(120, 190), QPointF(120, 60));
    p.drawLine(QPointF(120, 120), QPointF(70, 80));
    p.drawLine(QPointF(120, 100), QPointF(170, 60));
    // Text is drawn with the pen, not the brush, so the green has to be set again after the white
    // strokes or the character would vanish into the background.
    p.setPen(QColor(0x2e, 0x7d, 0x32));
    QFont f(report::DefaultFontFamily());
    f.setPixelSize(90);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(230, 20, 250, 200), Qt::AlignCenter, QStringLiteral("蕨"));
    p.end();

    report::BarcodeShape qr;
    report::EncodeBarcode(QStringLiteral("qr"), QStringLiteral("https://www.tallyfern.cn"), false, &qr, nullptr);
    // One factor serves both directions, which keeps the modules square. A shape 75 units wide
    // would give k = 4, so a bar at x = 10 starts at pixel 40.
    const double k = 300 / qr.width;
    QImage code(300, qRound(qr.height * k), QImage::Format_RGB32);
    code.fill(Qt::white);
    QPainter q(&code);
    for (const QRectF& r : qr.bars)
        q.fillRect(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k), Qt::black);
    q.end();

    const QByteArray logoBytes = encoded(logo);
    // An update changes an existing row and never inserts one, so the settings row with id 1 has
    // to be there before this runs.
    UpdateSQL(QStringLiteral("update tb_Setting set Logo = :Logo where id = 1"), QStringLiteral(":Logo"), &logoBytes);
    const QByteArray qrBytes = encoded(code);
    UpdateSQL(QStringLiteral("update tb_Setting set QRCode = :QRCode where id = 1"), QStringLiteral(":QRCode"), &qrBytes);
}

// Takes a copy, so sorting leaves the caller's samples in run order. With an even count it returns
// the upper of the two middle values: 30 samples give index 15, the 16th smallest. The vector must
// not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timing
{
    // Times are in milliseconds. The zeros are also what measure returns when a template can't be
    // prepared.
    double prepare = 0, firstPage = 0, pdf = 0;
    int pages = 0;
};

Timing measure(const QString& templatePath, const QString& receiptNo, const QString& pdfPath)
{
    std::vector<double> prepare, firstPage, pdf;
    int pages = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        // Data and report are created anew in each run, so loading the receipt and the template is
        // part of every prepare sample.
        report::DataSources data;
        report::LoadReceiptData(receiptNo, &data);
        report::PreparedReport r;
        QString message;
        if (report::PrepareReceiptReport(templatePath, data, 0, 0, &r, &message) != report::ReceiptReportResult::Prepared) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            return {};
        }
        // Nanoseconds to milliseconds: 2,500,000 ns becomes 2.5. Restarting the timer after each
        // push keeps the three phases apart.
        prepare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // The preview's first sheet at screen resolution.
        report::RenderPageImage(r.pages.front(), 96);
        firstPage.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Every run writes to the same path, so the temporary directory holds one PDF however many
        // runs there are.
        report::WritePdf(r, pdfPath);
        pdf.push_back(t.nsecsElapsed() / 1e6);
        pages = int(r.pages.size());
    }
    // Each phase gets its own median, so the three figures may come from different runs, and the
    // ready time in main is a sum of medians rather than the median of the sums.
    return {median(prepare), median(firstPage), median(pdf), pages};
}

// The README's pictures of a refund and of a day's closing slip, on a Data
// folder of their own: a morning of receipts paid in cash, by WeChat, by
// Alipay and one both ways, one voided; 8 of 20 lessons given back from one of
// them through the A5 template; the day's slip with the cash drawer 10 yuan
// short and the WeChat terminal as expected.
void writeRefundAndClosingPictures(const QString& pngDir, const QString& templates)
{
    QTemporaryDir fresh;
    CloseConnection();
    if (PrepareBenchData(fresh).isEmpty()) return;
    storeSamplePictures();
    AppState::CurrentUser.Realname = QStringLiteral("王老师");
    AppState::CurrentUser.Power = QStringLiteral("管理员");
    const struct
    {
        const char* paytype;
        QList<SampleLine> lines;
    } day[] = {{"现金", {{QStringLiteral("钢琴课"), 20, 150}, {QStringLiteral("教材费"), 1, 80}}},
               {"微信", {{QStringLiteral("春季学期学费"), 1, 3000}}},
               {"微信", {{QStringLiteral("美术课"), 10, 120}}},
               {"支付宝", {{QStringLiteral("舞蹈课"), 12, 100}}},
               {"现金", {{QStringLiteral("资料费"), 1, 35.5}}},
               {"现金、微信", {{QStringLiteral("夏令营"), 1, 1800}}},
               {"现金", {{QStringLiteral("考试报名费"), 1, 120}}}};
    QStringList numbers;
    for (const auto& d : day) {
        numbers << QStringLiteral("SJ20260305%1").arg(numbers.size() + 1, 4, 10, QLatin1Char('0'));
        if (!StoreSampleReceipt(numbers.last(), d.lines)) return;
        UpdateSQL(QStringLiteral("update tb_ReceiptMain set Paytype = ?, Creater = ? where ReceiptNO = ?"),
                  {QString::fromUtf8(d.paytype), AppState::CurrentUser.Realname, numbers.last()});
    }
    UpdateSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废' where ReceiptNO = ?"),
              {numbers.last()});
    SetClock(QDateTime(QDate(2026, 3, 5), QTime(16, 20)));
    RefundRequest r;
    r.originalNo = numbers.first();
    r.asks = {{1, QStringLiteral("8"), QString()}};
    r.reason = QStringLiteral("学生转学，退未上的 8 节课");
    QString message;
    if (StoreRefund(r, &message) != SaveResult::Saved) {
        std::printf("refund not stored: %s\n", qPrintable(message));
        return;
    }
    const auto save = [&](const report::PreparedReport& pages, const char* file) {
        const QString out = QDir(pngDir).filePath(QString::fromLatin1(file));
        if (!pages.pages.empty() && report::RenderPageImage(pages.pages.front(), 150).save(out))
            std::printf("wrote %s\n", qPrintable(out));
    };
    report::DataSources data;
    report::PreparedReport pages;
    report::LoadReceiptData(r.refundNo, &data);
    report::PrepareReceiptReport(templates + QStringLiteral("/A5收据.fr3"), data, 0, 0, &pages, &message);
    save(pages, "refund-a5.png");
    pages = report::PreparedReport();
    report::PrepareReceiptReport(templates + QStringLiteral("/三等分收据.fr3"), data, 0, 0, &pages, &message);
    save(pages, "refund-thirds.png");

    SetClock(QDateTime(QDate(2026, 3, 5), QTime(18, 0)));
    ClosingSlip slip;
    ComputeClosingSlip(QDate(2026, 3, 5), AppState::CurrentUser.Realname, &slip);
    for (int i = 0; i < slip.lines.size(); ++i) {
        const ClosingPayLine& l = slip.lines.at(i);
        if (l.paytype == QStringLiteral("现金"))
            SetCountedAmount(&slip, i, FixedText(l.expected() + -Decimal::fromInt(10)));
        if (l.paytype == QStringLiteral("微信")) SetCountedAmount(&slip, i, FixedText(l.expected()));
    }
    QString no;
    ConfirmClosing(slip, QString(), &no, &message);
    report::LoadClosingData(slip, no, &data);
    pages = report::PreparedReport();
    if (report::PrepareClosingReport(templates + QStringLiteral("/日结/日结单.fr3"), data, &pages,
                                     &message) != report::ReceiptReportResult::Prepared)
        std::printf("closing slip not prepared: %s\n", qPrintable(message));
    save(pages, "closing-slip.png");
    SetClock(QDateTime());
    CloseConnection();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype pngArg = args.indexOf(QStringLiteral("--png"));
    const QString pngDir = pngArg >= 0 && pngArg + 1 < args.size() ? args.at(pngArg + 1) : QString();

    QTemporaryDir dir;
    const QString db = PrepareBenchData(dir);
    if (db.isEmpty()) return 1;
    AppState::Setting.MoneySymbols = QStringLiteral("¥");

    QList<SampleLine> many;
    for (int i = 1; i <= 500; ++i) many.append({QStringLiteral("课时费 第%1节").arg(i), 1, 150});
    if (!StoreSampleReceipt(QStringLiteral("SJ202603050001"), kOnePage) ||
        !StoreSampleReceipt(QStringLiteral("SJ202603050002"), many))
        return 1;
    storeSamplePictures();

    const QString templates = QStringLiteral(TF_TEMPLATE_DIR);
    std::printf("ms, median of %d runs. prepare = load template + three data sets + lay out pages; "
                "sheet 1 = painting the first page at 96 dpi; ready = prepare + sheet 1 (what the preview "
                "waits for); pdf = writing every page.\n",
                kRuns);
    std::printf("%-10s %-10s %6s %9s %9s %9s %9s\n", "template", "receipt", "pages", "prepare", "sheet 1", "ready", "pdf");
    for (const QString& name : QDir(templates).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name)) {
        const QString path = templates + QLatin1Char('/') + name;
        for (const auto& [no, label] : {std::pair{QStringLiteral("SJ202603050001"), "1 page"},
                                        std::pair{QStringLiteral("SJ202603050002"), "500 lines"}}) {
            const Timing t = measure(path, no, dir.filePath(QStringLiteral("out.pdf")));
            const double ready = t.prepare + t.firstPage;
            std::printf("%-10s %-10s %6d %9.2f %9.2f %9.2f %9.2f%s\n", name.startsWith(QLatin1String("A5")) ? "A5" : "thirds",
                        label, t.pages, t.prepare, t.firstPage, ready, t.pdf,
                        no.endsWith(QLatin1Char('1')) ? (ready <= kPreviewTargetMs ? "  (ready target <= 150 ms: met)"
                                                                                  : "  (ready target <= 150 ms: MISSED)")
                                                      : "");
        }
        if (!pngDir.isEmpty()) {
            report::DataSources data;
            report::LoadReceiptData(QStringLiteral("SJ202603050001"), &data);
            report::PreparedReport r;
            QString message;
            report::PrepareReceiptReport(path, data, 0, 0, &r, &message);
            // ASCII names for the README's pictures.
            const QString base = QFileInfo(name).completeBaseName();
            const QString file = base == QStringLiteral("三等分收据") ? QStringLiteral("receipt-thirds")
                                 : base == QStringLiteral("A5收据")   ? QStringLiteral("receipt-a5")
                                                                      : base;
            const QString out = QDir(pngDir).filePath(file + QStringLiteral(".png"));
            if (!r.pages.empty() && report::RenderPageImage(r.pages.front(), 150).save(out))
                std::printf("wrote %s\n", qPrintable(out));
        }
    }
    // A day's receipts at once (打印所选收据): 200 one-page receipts ready for the preview.
    QStringList day;
    for (int i = 1; i <= 200; ++i) {
        day << QStringLiteral("SJ20260306%1").arg(i, 4, 10, QLatin1Char('0'));
        if (!StoreSampleReceipt(day.last(), kOnePage)) return 1;
    }
    for (const QString& name : QDir(templates).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name)) {
        std::vector<double> runs;
        int pages = 0;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            report::PreparedReport all;
            QString message;
            report::PrepareReceipts(templates + QLatin1Char('/') + name, day, 0, 0, &all, &message);
            if (!all.pages.empty()) report::RenderPageImage(all.pages.front(), 96);
            runs.push_back(t.nsecsElapsed() / 1e6);
            pages = int(all.pages.size());
        }
        std::sort(runs.begin(), runs.end());
        std::printf("200 receipts at once, %s: %d pages ready for the preview in %.0f ms (median of 3; target <= 2000 ms)\n",
                    name.startsWith(QLatin1String("A5")) ? "A5" : "thirds", pages, runs[1]);
    }
    if (!pngDir.isEmpty()) writeRefundAndClosingPictures(pngDir, templates);
    return 0;
}
