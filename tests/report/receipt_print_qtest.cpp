// Printing a stored receipt: the delivered templates rendered to PDF and to
// images, the print offsets, the detail rows, and the history list's print
// and preview with the after-print update.

#include "app/MainFrm.h"
#include "widgets/Messages.h"
#include "widgets/ProgressDialog.h"
#include "widgets/WindowRegistry.h"
#include "app/Windows.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/base/SearchFileHelper.h"
#include "core/settings/TemplateList.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridModel.h"
#include "windows/history/ListFrm.h"
#include "windows/receipts/EditFrm.h"
#include "windows/report/PreviewFrm.h"
#include "report/ReceiptReport.h"
#include "report/ReportPainter.h"
#include "support/WindowParts.h"
#include "support/WindowTestEnv.h"
#include "SampleReceipt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace report;

namespace {

// The names serve as file names too: templatePath() adds ".fr3" to them, and the template menu
// shows them as its entry texts.
const QString kThirds = QStringLiteral("三等分收据");
const QString kA5 = QStringLiteral("A5收据");

// Name, quantity and price of each line. The amounts are 1 x 3000, 2 x 130 and 1 x 0.5, so the
// receipt comes to 3260.5, the total the template test expects in words.
const QList<SampleLine> kThreeLines{{QStringLiteral("学费"), 1, 3000},
                                    {QStringLiteral("教材费"), 2, 130},
                                    {QStringLiteral("资料费"), 1, 0.5}};

// Runs a command line tool and hands back its output. A tool that does not start, takes longer
// than 30 seconds or exits with an error gives an empty string, so the caller's own comparison
// fails instead of this helper.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The wait comes first because the exit code means something only once the process has
    // finished.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page size of the first page in millimetres, as the PDF states it.
QSizeF pdfPageSize(const QString& path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    if (!m.hasMatch()) return {};
    // PDF sizes are in points, 72 to the inch of 25.4 mm: 683.15 pts is 241 mm. Without a match
    // the function returns an invalid size of -1 x -1, which no expected size comes near.
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

// The PDF's text as pdftotext reads it: the characters printed, as a search finds them.
QString pdfText(const QString& path)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}
QString pdfTextWithoutSpaces(const QString& path)
{
    return pdfText(path).remove(QRegularExpression(QStringLiteral("\\s")));
}

// Bounding box of everything drawn (not white).
QRect inkBox(const QImage& img)
{
    // Starts as a null rectangle, which takes on the first dark pixel's place when united with it.
    // A page without dark pixels leaves it empty. Pixels with a grey value of 160 or more are left
    // out, so pale edges do not widen the box.
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        // Reading the line as QRgb needs an image with 32 bits per pixel.
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 160) box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Counts items by the expression in their template object, not by the text that was printed. An
// item whose field came out blank is therefore counted too, which the receipt without lines relies
// on.
int countItems(const PreparedReport& r, const QString& expression)
{
    int n = 0;
    for (const PreparedPage& p : r.pages)
        for (const PreparedItem& i : p.items)
            if (i.style->text == expression) ++n;
    return n;
}

// Reads the counter from the database, not from the list, so it shows what was really stored after
// a print.
qint64 printCount(const QString& receiptNo)
{
    Query q;
    GetQuery(q, QStringLiteral("select PrintCount from tb_ReceiptMain where ReceiptNO = ?"), {receiptNo});
    return q.asInteger(0, 0);
}

} // namespace

class ReceiptPrintTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    QString templatePath(const QString& name) const { return env->dataDir() + "Template/" + name + ".fr3"; }

    // Loads the receipt and lays it out without any window. A failure is only logged, and the
    // report is returned as it stands, so tests must check the pages before they index them. Note
    // the order of the offsets: top first, then left, in millimetres.
    PreparedReport prepare(const QString& name, const QString& receiptNo, int top = 0, int left = 0)
    {
        DataSources data;
        LoadReceiptData(receiptNo, &data);
        PreparedReport r;
        QString message;
        const auto result = PrepareReceiptReport(templatePath(name), data, top, left, &r, &message);
        if (result != ReceiptReportResult::Prepared) qWarning("%s", qPrintable(message));
        return r;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        // The settings are static and outlive the environment. Without this reset, the margins one
        // test sets would shift the printout of the next.
        AppState::Setting = TSetting();
        AppState::Setting.MoneySymbols = QStringLiteral("¥");
        // The tests work on copies because some of them add or delete template files.
        // QFile::copy() does not overwrite, so the new data folder must not hold these files yet.
        for (const QString& name : {kThirds, kA5})
            QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + name + ".fr3", templatePath(name)));
        QVERIFY(StoreSampleReceipt(QStringLiteral("SJ001"), kThreeLines));
        QVERIFY(StoreSampleReceipt(QStringLiteral("SJ002"), {}));
    }
    void cleanup()
    {
        // The print functions installed by the tests capture local variables by reference.
        // Removing them here keeps a later print from calling into a test that has already
        // returned.
        SetPrintFunction({});
        SetClock(QDateTime());
        env.reset();
    }

    void deliveredTemplatesPrintTheReceipt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QStringList>("amounts");
        // 3000.00, 260.00 and 0.50 in the digit boxes 拾万 … 分, the money symbol in front.
        QTest::newRow("thirds") << kThirds << QSizeF(241, 93) << QStringList{"拾万万仟佰拾元角分", "¥300000", "¥26000", "¥050"};
        QTest::newRow("A5") << kA5 << QSizeF(148, 210) << QStringList{"3000.00", "260.00", "¥3260.50"};
    }
    void deliveredTemplatesPrintTheReceipt()
    {
        QFETCH(QString, name);
        QFETCH(QSizeF, size);
        QFETCH(QStringList, amounts);
        const PreparedReport r = prepare(name, QStringLiteral("SJ001"));
        QCOMPARE(int(r.pages.size()), 1);

        const QString pdf = env->dir() + "out.pdf";
        QString error;
        QVERIFY2(WritePdf(r, pdf, &error), qPrintable(error));
        const QSizeF pdfSize = pdfPageSize(pdf);
        QVERIFY2(qAbs(pdfSize.width() - size.width()) < 0.2 && qAbs(pdfSize.height() - size.height()) < 0.2,
                 qPrintable(QStringLiteral("%1 x %2").arg(pdfSize.width()).arg(pdfSize.height())));

        const QString text = pdfTextWithoutSpaces(pdf);
        const Decimal total = Decimal::parse(QStringLiteral("3260.5")).value();
        QVERIFY2(text.contains(AmountInWords(total)), qPrintable(text));
        QVERIFY(AmountInWords(total).startsWith(QStringLiteral("叁仟贰佰陆拾")));
        for (const QString& a : amounts) QVERIFY2(text.contains(a), qPrintable(a + " in " + text));
        // The school's wordings from "t" with the receipt's values from "d".
        QVERIFY2(text.contains(QStringLiteral("学生姓名：张小明")), qPrintable(text));
        // Every character is the one printed: no radical stands in for an ideograph,
        // and each digit of the receipt number is there.
        QVERIFY2(text.contains(QStringLiteral("SJ001")), qPrintable(text));
        for (const QChar c : text) QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("收款收据")));
        const qsizetype a = text.indexOf(QStringLiteral("学费")), b = text.indexOf(QStringLiteral("教材费")),
                        c = text.indexOf(QStringLiteral("资料费"));
        QVERIFY(a >= 0 && a < b && b < c);

        const QImage img = RenderPageImage(r.pages[0], 254);
        QCOMPARE(img.size(), QSize(qRound(size.width() * 10), qRound(size.height() * 10)));
        QVERIFY(!inkBox(img).isEmpty());
    }

    void previewShowsEveryPageZoomsAndExports()
    {
        // Forty lines are more than one A5 page holds, which forces a page break. The count of
        // "Name" items over all pages then shows that no line was lost or repeated at the break.
        QList<SampleLine> many;
        for (int i = 1; i <= 40; ++i) many.append({QStringLiteral("课时%1").arg(i), 1, 150});
        QVERIFY(StoreSampleReceipt(QStringLiteral("SJ040"), many));
        const PreparedReport r = prepare(kA5, QStringLiteral("SJ040"));
        QVERIFY(r.pages.size() >= 2);
        QCOMPARE(countItems(r, QStringLiteral("[d.\"Name\"]")), 40);

        TfrmPreview dlg(r);
        dlg.show();
        auto* pages = dlg.findChild<QPrintPreviewWidget*>(QStringLiteral("pvPages"));
        // The preview widget may lay out its pages only after events have run, so the comparison
        // is retried until it holds or times out.
        QTRY_COMPARE(pages->pageCount(), int(r.pages.size()));
        const qreal before = pages->zoomFactor();
        dlg.findChild<QPushButton*>(QStringLiteral("btnZoomIn"))->click();
        QVERIFY(pages->zoomFactor() > before);

        const QString pdf = env->dir() + QStringLiteral("导出.pdf");
        // Queues the answer to the file name question, so it has to be set before the button is
        // clicked.
        Messages::setNextFileName(pdf);
        dlg.findChild<QPushButton*>(QStringLiteral("btnExportPdf"))->click();
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("完成"));
        const auto pagesLine = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
        // If pdfinfo fails, the captured text is empty and reads as 0, which cannot equal the page
        // count. The last line's name below shows that the final page has its content too.
        QCOMPARE(pagesLine.captured(1).toInt(), int(r.pages.size()));
        QVERIFY(pdfTextWithoutSpaces(pdf).contains(QStringLiteral("课时40")));
    }

    void offsetsMoveThePrintedContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("thirds") << kThirds;
        QTest::newRow("A5") << kA5;
    }
    // Prepares the same receipt with and without offsets and compares them twice: item by item in
    // the layout, then by the ink on the rendered page.
    void offsetsMoveThePrintedContent()
    {
        QFETCH(QString, name);
        const PreparedReport plain = prepare(name, QStringLiteral("SJ001"));
        const PreparedReport moved = prepare(name, QStringLiteral("SJ001"), 3, -2);
        QCOMPARE(moved.pages.size(), plain.pages.size());
        const auto& a = plain.pages[0].items;
        const auto& b = moved.pages[0].items;
        QCOMPARE(b.size(), a.size());
        // Holds addresses of objects inside plain's own template, so it has to be searched with
        // a[i].style and not with the style of the moved report.
        QSet<const ReportObject*> pageFooter;
        for (const Band& band : plain.source->findPage(QStringLiteral("Page1"))->bands)
            if (band.type == BandType::PageFooter)
                for (const ReportObject& o : band.objects) pageFooter.insert(&o);
        for (size_t i = 0; i < a.size(); ++i) {
            // Items tied to the bottom (page footer) move with the left offset only.
            const bool bottom = pageFooter.contains(a[i].style);
            QCOMPARE(b[i].rect.x(), a[i].rect.x() - 2);
            // The height of page footer items is left unchecked; only their sideways shift is
            // compared.
            if (!bottom) QCOMPARE(b[i].rect.y(), a[i].rect.y() + 3);
        }
        // On paper: 10 dots per millimetre.
        const QRect inkA = inkBox(RenderPageImage(plain.pages[0], 254));
        // 3 mm down is 30 dots more at the top and 2 mm to the left is 20 dots less, so both
        // differences below should come to about 0. One dot is allowed for rounding.
        const QRect inkB = inkBox(RenderPageImage(moved.pages[0], 254));
        QVERIFY2(qAbs(inkB.top() - inkA.top() - 30) <= 1, qPrintable(QString::number(inkB.top() - inkA.top())));
        QVERIFY2(qAbs(inkB.left() - inkA.left() + 20) <= 1, qPrintable(QString::number(inkB.left() - inkA.left())));
    }

    void linesBecomeDetailRows_data()
    {
        QTest::addColumn<QString>("receiptNo");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("three lines") << "SJ001" << QStringList{"1", "2", "3"};
        // A receipt without lines still gives one row, with a blank index. The main data is read
        // from that row, so the form prints its header even then.
        QTest::newRow("no lines") << "SJ002" << QStringList{""};
    }
    void linesBecomeDetailRows()
    {
        QFETCH(QString, receiptNo);
        QFETCH(QStringList, indexes);
        DataSources data;
        LoadReceiptData(receiptNo, &data);
        const Query* d = data.find(QStringLiteral("d"));
        QStringList seen;
        // The receipt number and the student must be repeated in every row, since the templates
        // take these values from the same source as the lines.
        for (int r = 0; r < d->recordCount(); ++r) {
            seen << d->asString(r, QStringLiteral("index"));
            QCOMPARE(d->asString(r, QStringLiteral("mReceiptNo")), receiptNo);
            QCOMPARE(d->asString(r, QStringLiteral("StudentName")), QStringLiteral("张小明"));
        }
        QCOMPARE(seen, indexes);
        for (const QString& name : {kThirds, kA5})
            QCOMPARE(countItems(prepare(name, receiptNo), QStringLiteral("[d.\"Name\"]")), int(indexes.size()));
    }

    // The history list: every real print counts once, a preview alone never.
    void printsCountAndPreviewsDoNot_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("printerAccepts");
        QTest::addColumn<int>("counted");
        QTest::newRow("direct print") << false << 1 << true << 1;
        QTest::newRow("print dialog cancelled") << false << 1 << false << 0;
        QTest::newRow("preview closed") << true << 0 << true << 0;
        QTest::newRow("printed twice from the preview") << true << 2 << true << 2;
    }
    void printsCountAndPreviewsDoNot()
    {
        QFETCH(bool, preview);
        QFETCH(int, presses);
        QFETCH(bool, printerAccepts);
        QFETCH(int, counted);
        SetClock(QDateTime(QDate(2026, 3, 6), QTime(10, 11, 12)));
        AppState::Setting.TopMargin = 3;
        AppState::Setting.LeftMargin = -2;
        QList<double> tops, lefts;
        SetPrintFunction([&](const PreparedReport& r, QWidget*) {
            // The title's place: designed at (8, 5) mm on the thirds form (first in the list).
            for (const PreparedItem& i : r.pages[0].items)
                if (i.style->name == QLatin1String("memTitle")) {
                    tops << i.rect.y();
                    lefts << i.rect.x() - i.style->x;
                }
            return printerAccepts && WritePdf(r, env->dir() + "printed.pdf");
        });
        AppState::TemplateName = kThirds;
        TfrmList list;
        list.BindReceiptMain();
        AppState::ReceiptMain.ReceiptNo = QStringLiteral(" SJ001 ");
        bool previewSeen = false;
        if (preview)
            whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
                previewSeen = true;
                for (int i = 0; i < presses; ++i) dlg->findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
                dlg->reject();
            });
        list.PrintReport(preview);
        if (!preview) list.PrintReport(preview); // a second print: same margins, counted again
        QCOMPARE(previewSeen, preview);

        const int expected = preview ? counted : counted * 2;
        QCOMPARE(printCount(QStringLiteral("SJ001")), qint64(expected));
        QCOMPARE(printCount(QStringLiteral("SJ002")), qint64(0));
        Query q;
        GetQuery(q, QStringLiteral("select LastPrintMan, LastPrintTime from tb_ReceiptMain where ReceiptNO = 'SJ001'"));
        QCOMPARE(q.asString(0, 0), expected ? QStringLiteral("王主管") : QString());
        QCOMPARE(q.asString(0, 1), expected ? QStringLiteral("2026-03-06 10:11:12") : QString());
        // The list shows the new count.
        const Query& shown = list.grid()->model()->query();
        for (int r = 0; r < shown.recordCount(); ++r)
            if (shown.asString(r, QStringLiteral("ReceiptNo")) == QLatin1String("SJ001"))
                QCOMPARE(shown.asInteger(r, QStringLiteral("PrintCount")), qint64(expected));
        // Offsets added once to the designed margins (top 5, left 8), print after print.
        for (double t : tops) QCOMPARE(t, 5.0 + 3);
        for (double l : lefts) QCOMPARE(l, 8.0 - 2);
        QCOMPARE(tops.size(), preview ? presses : 2);
        QVERIFY(Messages::takeShown().isEmpty());
    }

    // The first print is the original; every later one carries 副本 and its number,
    // also a second print from the same preview; a preview alone changes nothing.
    void reprintsAreMarked_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::newRow("thirds") << kThirds;
        QTest::newRow("A5") << kA5;
    }
    void reprintsAreMarked()
    {
        QFETCH(QString, templateName);
        const auto mark = [](const PreparedReport& r) {
            QStringList found;
            for (const PreparedItem& i : r.pages[0].items)
                if (i.style->name == QLatin1String("memReprint")) found << i.text.simplified();
            return found.join(QLatin1Char('|'));
        };
        QStringList printed;
        SetPrintFunction([&](const PreparedReport& r, QWidget*) {
            printed << mark(r);
            return true;
        });
        AppState::TemplateName = templateName;
        TfrmList list;
        list.BindReceiptMain();
        AppState::ReceiptMain.ReceiptNo = QStringLiteral("SJ001");

        // A preview before any print shows what the first print will carry: no mark.
        QString previewed;
        whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
            previewed = dlg->findChild<QPushButton*>(QStringLiteral("btnPrint")) ? QStringLiteral("shown") : QString();
            dlg->reject();
        });
        list.PrintReport(true);
        QCOMPARE(previewed, QStringLiteral("shown"));
        QCOMPARE(printCount(QStringLiteral("SJ001")), qint64(0));
        QCOMPARE(mark(prepare(templateName, QStringLiteral("SJ001"))), QString());

        list.PrintReport(false); // the original
        whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
            auto* print = dlg->findChild<QPushButton*>(QStringLiteral("btnPrint"));
            print->click(); // the second print
            print->click(); // the third, from the same preview
            dlg->reject();
        });
        list.PrintReport(true);
        QCOMPARE(printed, (QStringList{QString(), QStringLiteral("副本 第2次打印"), QStringLiteral("副本 第3次打印")}));
        QCOMPARE(printCount(QStringLiteral("SJ001")), qint64(3));
        // What the next print will carry.
        QCOMPARE(mark(prepare(templateName, QStringLiteral("SJ001"))), QStringLiteral("副本 第4次打印"));
    }

    // 打印所选收据 cancelled in its progress: while the receipts are prepared no
    // preview appears; while the pages go to the printer the job is aborted.
    // Either way no counter goes up and the trail gets no row.
    void cancelledBatchPrintCountsNothing()
    {
        for (int i = 3; i <= 60; ++i)
            QVERIFY(StoreSampleReceipt(QStringLiteral("SJ%1").arg(i, 3, 10, QLatin1Char('0')), kThreeLines));
        const QString pdf = env->dir() + QStringLiteral("job.pdf");
        int jobs = 0;
        SetPrintFunction([&](const PreparedReport& r, QWidget* parent) {
            ++jobs;
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return report::PrintOnPrinter(r, &printer, parent);
        });
        const auto trailRows = [] { return GetValueList(QStringLiteral("select count(*) from tb_ReceiptLog")); };
        const QStringList trailBefore = trailRows();
        AppState::TemplateName = kA5;
        TfrmList list;
        list.BindReceiptMain();
        QCOMPARE(list.ShownReceipts().size(), 60);

        ProgressDialogs::setCancelAt(30, QStringLiteral("正在准备"));
        bool previewSeen = false;
        whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
            previewSeen = true;
            dlg->findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
            dlg->reject();
        });
        Messages::setNextAnswer(true); // all the list shows
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Cancelled);
        QTest::qWait(30);
        QVERIFY(!previewSeen);
        QCOMPARE(jobs, 0);
        QCOMPARE(ProgressDialogs::takeJobs(), QStringList{QStringLiteral("正在准备 60 张收据…")});

        // The hook above is still waiting: it presses 打印 in this preview.
        ProgressDialogs::setCancelAt(30, QStringLiteral("正在打印"));
        Messages::setNextAnswer(true);
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Cancelled);
        QVERIFY(previewSeen);
        QCOMPARE(jobs, 1);
        QCOMPARE(ProgressDialogs::takeJobs(),
                 (QStringList{QStringLiteral("正在准备 60 张收据…"), QStringLiteral("正在打印 60 页…")}));
        QVERIFY(Messages::takeShown().size() == 2); // the two questions, no error box
        QCOMPARE(GetValueList(QStringLiteral("select max(PrintCount) from tb_ReceiptMain")), QStringList{"0"});
        QCOMPARE(trailRows(), trailBefore);

        // Left to finish, the same job counts every receipt once.
        ProgressDialogs::setCancelAt(-1);
        whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
            dlg->findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
            dlg->reject();
        });
        Messages::setNextAnswer(true);
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Printed);
        QCOMPARE(GetValueList(QStringLiteral("select min(PrintCount), max(PrintCount) from tb_ReceiptMain")),
                 QStringList{"1"});
        QVERIFY(QFileInfo(pdf).size() > 0);
    }

    // 打印所选收据: the ticked receipts, or all the list shows, in one preview and
    // one printer job; each counter goes up once, and only when the job was sent.
    void selectedReceiptsPrintAsOneJob()
    {
        for (int i = 3; i <= 200; ++i)
            QVERIFY(StoreSampleReceipt(QStringLiteral("SJ%1").arg(i, 3, 10, QLatin1Char('0')), kThreeLines));
        QList<int> jobs; // pages a job held
        QStringList numbers;
        bool accept = true;
        SetPrintFunction([&](const PreparedReport& r, QWidget*) {
            jobs << int(r.pages.size());
            for (const PreparedPage& p : r.pages)
                for (const PreparedItem& i : p.items)
                    if (i.style->text.contains(QLatin1String("[d.\"mReceiptNo\"]"))) numbers << i.text;
            return accept;
        });
        AppState::TemplateName = kA5;
        TfrmList list;
        list.BindReceiptMain();
        const QStringList shown = list.ShownReceipts();
        QCOMPARE(shown.size(), 200);
        QVERIFY(shown.contains(QStringLiteral("SJ001")) && shown.contains(QStringLiteral("SJ200")));
        const auto printFromPreview = [&] {
            whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
                dlg->findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
                dlg->reject();
            });
            return list.PrintSelected();
        };

        // Nothing ticked: the operator is asked, and declining prints nothing.
        Messages::setNextAnswer(false);
        QCOMPARE(list.PrintSelected(), TfrmList::PrintOutcome::Refused);
        QVERIFY(Messages::takeShown().value(0).text.contains(QStringLiteral("全部 200 张")));
        QVERIFY(jobs.isEmpty());

        // A job the printer refused counts nothing.
        accept = false;
        Messages::setNextAnswer(true);
        printFromPreview();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(printCount(QStringLiteral("SJ100")), qint64(0));

        accept = true;
        Messages::setNextAnswer(true);
        QCOMPARE(printFromPreview(), TfrmList::PrintOutcome::Printed);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.last(), 200); // one A5 page a receipt, all in one job
        Query counts;
        GetQuery(counts, QStringLiteral("select min(PrintCount), max(PrintCount), count(*) from tb_ReceiptMain"));
        QCOMPARE(counts.asInteger(0, 0), qint64(1));
        QCOMPARE(counts.asInteger(0, 1), qint64(1));
        QCOMPARE(counts.asInteger(0, 2), qint64(200));

        // Two ticked receipts: only they print, in the list's order, and count again.
        GridModel* m = list.grid()->model();
        const int selected = m->columnIndex(QStringLiteral("Selected"));
        const int key = m->columnIndex(QStringLiteral("ReceiptNo"));
        QStringList ticked;
        for (int r = 0; r < m->recordCount(); ++r) {
            const QString no = m->recordText(r, key);
            if (no == QLatin1String("SJ007") || no == QLatin1String("SJ150")) {
                m->setRecordValue(r, selected, 1);
                ticked << no;
            }
        }
        numbers.clear();
        QCOMPARE(printFromPreview(), TfrmList::PrintOutcome::Printed);
        QCOMPARE(jobs.last(), 2);
        QVERIFY(!numbers.isEmpty());
        for (const QString& n : numbers) // no other receipt, the first ticked first
            QVERIFY2(n.contains(ticked[0]) || n.contains(ticked[1]), qPrintable(n));
        QVERIFY(numbers.first().contains(ticked[0]) && numbers.last().contains(ticked[1]));
        QCOMPARE(printCount(QStringLiteral("SJ007")), qint64(2));
        QCOMPARE(printCount(QStringLiteral("SJ150")), qint64(2));
        QCOMPARE(printCount(QStringLiteral("SJ100")), qint64(1));
    }

    // "保存并打印" prints the receipt it has just saved, whatever row the list had highlighted.
    void entryWindowPrintsTheReceiptJustSaved()
    {
        // The window classes must be registered before the registry is asked for them by name
        // below.
        RegisterWindows();
        QTabWidget host;
        WindowRegistry::setOwner(&host);
        auto* list = WindowRegistry::get<TfrmList>(QStringLiteral("frmList"));
        auto* edit = WindowRegistry::get<TfrmEdit>(QStringLiteral("frmEdit"));
        host.addTab(list, QStringLiteral("历史记录"));
        host.addTab(edit, QStringLiteral("新增单据"));
        host.setCurrentWidget(edit);
        host.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        AppState::ReceiptMain.ReceiptNo = QStringLiteral("SJ001"); // the row highlighted in the list
        // Read before saving, so the expected number does not depend on what the field shows once
        // the receipt is stored.
        const QString saved = edit->findChild<QLineEdit*>(QStringLiteral("edtReceiptNo"))->text();
        QVERIFY(!saved.isEmpty());

        auto* lines = edit->findChild<QTableWidget*>(QStringLiteral("sgAdd"));
        for (const auto& [column, text] : {std::pair{2, QStringLiteral("学费")}, std::pair{4, QStringLiteral("2")},
                                           std::pair{5, QStringLiteral("150")}}) {
            lines->setCurrentCell(0, column);
            lines->editItem(lines->item(0, column));
            // The open cell editor is either a combo box or a plain line edit, depending on the
            // column. Both lead to a line edit that can be typed into.
            QWidget* editor = lines->indexWidget(lines->model()->index(0, column));
            auto* box = qobject_cast<QComboBox*>(editor);
            QLineEdit* line = box ? box->lineEdit() : qobject_cast<QLineEdit*>(editor);
            QVERIFY(line);
            line->setText(text);
            // Setting the text changes only the editor. The Return key closes it and passes the
            // value on to the table, which is what gets saved.
            QTest::keyClick(line, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        QStringList printed;
        SetPrintFunction([&](const PreparedReport& r, QWidget*) {
            for (const PreparedItem& i : r.pages[0].items)
                if (i.style->text.contains(QLatin1String("mReceiptNo"))) printed << i.text;
            return true;
        });
        edit->findChild<QPushButton*>(QStringLiteral("btnSave_Print"))->click();
        QVERIFY(!printed.isEmpty()); // the number as text (and as a barcode on the A5 form)
        // The printed text may have a label in front of the number, so only its end is compared.
        for (const QString& no : printed) QVERIFY2(no.endsWith(saved), qPrintable(no));
        QCOMPARE(printCount(saved), qint64(1));
        QCOMPARE(printCount(QStringLiteral("SJ001")), qint64(0));
        // The registry is emptied and its owner cleared while "host" still exists. It is a local
        // variable, and the registry would otherwise keep a pointer to a destroyed widget.
        WindowRegistry::reset();
        WindowRegistry::setOwner(nullptr);
    }

    // The receipt prints through the template checked in the menu, whatever files
    // come into the template folder meanwhile; a checked file that went is named.
    void printUsesTheCheckedTemplate()
    {
        // The page width tells which template was used: the thirds form is 241 mm wide, the A5
        // form 148 mm. The next line makes sure the two really differ, as the whole test rests on
        // it.
        const double thirdsWidth = prepare(kThirds, QStringLiteral("SJ001")).pages.at(0).width;
        QVERIFY(thirdsWidth != prepare(kA5, QStringLiteral("SJ001")).pages.at(0).width);
        QList<double> printedWidths;
        SetPrintFunction([&](const PreparedReport& r, QWidget*) {
            printedWidths << r.pages.at(0).width;
            return true;
        });
        {
            TfrmMain main;
            // Menu entries are counted from 0 and looked up by name on each call, because
            // refreshing the menu can change which template stands at a position.
            const auto entry = [&main](int i) {
                return main.findChild<QAction*>(QStringLiteral("mniTemplate%1").arg(i));
            };
            QCOMPARE(entry(1)->text(), kThirds);
            // At first A5 is entry 0 and the thirds form entry 1. The file added next sorts to the
            // front and moves the thirds form to position 2, so a print that went by the old
            // position 1 would pick an A5 form.
            entry(1)->trigger();
            // The A5 form under a name that sorts before every other.
            QVERIFY(QFile::copy(templatePath(kA5), templatePath(QStringLiteral("0副本"))));
            auto* list = qobject_cast<TfrmList*>(WindowRegistry::existing(QStringLiteral("frmList")));
            QVERIFY(list);
            AppState::ReceiptMain.ReceiptNo = QStringLiteral("SJ001");
            list->PrintReport(false);
            // Refreshing the menu keeps the choice where its file now sorts.
            main.findChild<QAction*>(QStringLiteral("N6"))->trigger();
            QCOMPARE(entry(2)->text(), kThirds);
            QVERIFY(entry(2)->isChecked());
            // The stored index has to follow the template to its new position, or the next start
            // would check a different one.
            QCOMPARE(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), -1, CONFIG_INI),
                     2);
            list->PrintReport(false);
            QCOMPARE(printedWidths, (QList<double>{thirdsWidth, thirdsWidth}));
            QVERIFY(Messages::takeShown().isEmpty());

            QVERIFY(QFile::remove(templatePath(kThirds)));
            list->PrintReport(false);
            const auto shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].caption, QStringLiteral("错误"));
            QCOMPARE(shown[0].text,
                     QStringLiteral("找不到当前模板文件：%1，请在【模板管理】中刷新模板列表并重新选择模板")
                         .arg(TemplateFolder() + kThirds + QStringLiteral(".fr3")));
            // Still two prints: with its file gone, the checked template is reported and no other
            // one is used in its place.
            QCOMPARE(printedWidths.size(), 2);
        }
        // Done after the inner block, so the main window is already destroyed when the registry is
        // emptied.
        WindowRegistry::reset();
        WindowRegistry::setOwner(nullptr);
    }

    void printingProblemsGiveAMessage_data()
    {
        QTest::addColumn<QString>("receiptNo");
        QTest::addColumn<QByteArray>("templateText"); // "-" = an empty template folder
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        const QByteArray page = R"(<Page name="%1" width="80" height="50"><Band type="ReportTitle" height="10">)"
                                R"(<Text x="0" y="0" width="50" height="5">%2</Text></Band></Page>)";
        const auto tpl = [&](const char* pageName, const char* text) {
            return "<Report version=\"1\">" + QString::fromUtf8(page).arg(QLatin1String(pageName), QString::fromUtf8(text)).toUtf8() +
                   "</Report>";
        };
        QTest::newRow("no current receipt") << "  " << tpl("Page1", "x") << "提示" << "请先选择要打印的单据";
        QTest::newRow("empty template folder") << "SJ001" << QByteArray("-") << "提示" << "模板目录中没有模板文件";
        QTest::newRow("no Page1") << "SJ001" << tpl("Sheet", "x") << "提示" << "没有名为“Page1”的页面";
        QTest::newRow("broken xml") << "SJ001" << QByteArray("<Report version=\"1\"><Page") << "错误" << "模板文件不完整";
        QTest::newRow("unknown field") << "SJ001" << tpl("Page1", "[d.&quot;Nope&quot;]") << "错误"
                                       << "不存在的字段：d.\"Nope\"";
    }
    void printingProblemsGiveAMessage()
    {
        QFETCH(QString, receiptNo);
        QFETCH(QByteArray, templateText);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        QDir templates(env->dataDir() + "Template");
        for (const QString& f : templates.entryList(QDir::Files)) QVERIFY(templates.remove(f));
        if (templateText != "-") {
            QFile f(templates.filePath(QStringLiteral("坏模板.fr3")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(templateText);
        }
        int printed = 0;
        SetPrintFunction([&](const PreparedReport&, QWidget*) { return ++printed > 0; });
        TfrmList list;
        AppState::ReceiptMain.ReceiptNo = receiptNo;
        for (bool preview : {false, true}) {
            list.PrintReport(preview);
            const auto shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].caption, caption);
            QVERIFY2(shown[0].text.contains(message), qPrintable(shown[0].text));
        }
        QCOMPARE(printed, 0);
        QCOMPARE(printCount(QStringLiteral("SJ001")), qint64(0));
    }
};

// The class is declared in a .cpp file, so the code generated for its Q_OBJECT macro has to be
// included here, after the declaration.
QTEST_MAIN(ReceiptPrintTest)
#include "receipt_print_qtest.moc"
