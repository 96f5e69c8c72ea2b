// Receipts longer than one form, through the delivered templates to PDF and read
// back with pdftotext: every page carries the header and "第 N 页 / 共 M 页", the
// totals come on the last page only and the pages before say 接下页, every line
// prints once and in order; in a batch each receipt counts its own pages.

#include "SampleReceipt.h"
#include "report/ReceiptReport.h"
#include "report/ReportPainter.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using namespace report;

namespace {

const QString kThirds = QStringLiteral("三等分收据");
const QString kA5 = QStringLiteral("A5收据");

QString templatePath(const QString& name)
{
    return QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + name + ".fr3";
}

// Names that are no part of one another ("项目1号" is not in "项目11号").
QList<SampleLine> numberedLines(int count)
{
    QList<SampleLine> lines;
    for (int i = 1; i <= count; ++i)
        lines.append({QStringLiteral("项目%1号").arg(i), 1, 100.5 + i});
    return lines;
}

QString totalInWords(const QList<SampleLine>& lines)
{
    double total = 0;
    for (const SampleLine& l : lines)
        total += l.num * l.price;
    return AmountInWords(Decimal::parse(QString::number(total, 'f', 2)).value());
}

// The text of each page of the PDF, without blanks: the characters a search finds.
QStringList pdfPages(const PreparedReport& r, const QString& path)
{
    QString error;
    if (!WritePdf(r, path, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString& page : pages)
        page.remove(QRegularExpression(QStringLiteral("\\s")));
    return pages;
}

// What every page of a receipt shows at its head and foot.
void checkHeaderAndNumber(const QString& page, const QString& receiptNo, int n, int of)
{
    for (const QString& expected :
         {QStringLiteral("单据编号：") + receiptNo, QStringLiteral("制单日期：2026年03月05日"),
          QStringLiteral("学生姓名：张小明"), QStringLiteral("学校信息：实验小学"),
          QStringLiteral("第%1页/共%2页").arg(n).arg(of)})
        QVERIFY2(page.contains(expected),
                 qPrintable(QStringLiteral("%1 on page %2: %3").arg(expected).arg(n).arg(page)));
}

} // namespace

class ReceiptPagesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void everyPageCarriesTheHeaderAndTheLastTheTotals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        // The thirds form holds 5 lines with the totals, 7 without; A5 8 and 16.
        QTest::newRow("thirds, 3 lines") << kThirds << 3 << 1;
        QTest::newRow("thirds, 5 lines") << kThirds << 5 << 1;
        QTest::newRow("thirds, 7 lines") << kThirds << 7 << 2;
        QTest::newRow("thirds, 12 lines") << kThirds << 12 << 2;
        QTest::newRow("thirds, 15 lines") << kThirds << 15 << 3;
        QTest::newRow("A5, 3 lines") << kA5 << 3 << 1;
        QTest::newRow("A5, 7 lines") << kA5 << 7 << 1;
        QTest::newRow("A5, 12 lines") << kA5 << 12 << 2;
        QTest::newRow("A5, 20 lines") << kA5 << 20 << 2;
    }
    void everyPageCarriesTheHeaderAndTheLastTheTotals()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(int, pages);
        const QString no = QStringLiteral("SJ0%1").arg(lines, 2, 10, QLatin1Char('0'));
        const QList<SampleLine> content = numberedLines(lines);
        QVERIFY(StoreSampleReceipt(no, content));
        DataSources data;
        LoadReceiptData(no, &data);
        PreparedReport r;
        QString message;
        QCOMPARE(PrepareReceiptReport(templatePath(name), data, 0, 0, &r, &message),
                 ReceiptReportResult::Prepared);
        const QStringList text = pdfPages(r, env->dir() + QStringLiteral("long.pdf"));
        QCOMPARE(text.size(), pages);

        const QString inWords = totalInWords(content);
        for (int p = 0; p < pages; ++p) {
            checkHeaderAndNumber(text[p], no, p + 1, pages);
            const bool last = p == pages - 1;
            QCOMPARE(text[p].contains(inWords), last);
            QCOMPARE(text[p].contains(QStringLiteral("实收金额（大写）")), last);
            QCOMPARE(text[p].contains(QStringLiteral("付款方式：微信")), last);
            QCOMPARE(text[p].contains(QStringLiteral("制单人：王老师")), last);
            QCOMPARE(text[p].contains(QStringLiteral("接下页")), !last);
        }
        // Each line once, in the order of the receipt, across the pages.
        const QString all = text.join(QString());
        qsizetype previous = -1;
        for (const SampleLine& l : content) {
            QCOMPARE(all.count(l.name), qsizetype(1));
            const qsizetype at = all.indexOf(l.name);
            QVERIFY2(at > previous, qPrintable(l.name));
            previous = at;
        }
    }

    // 打印所选收据 prepares each receipt on its own pages: the numbers count that
    // receipt's pages, and 接下页 and the totals follow each receipt's own end.
    void aBatchNumbersThePagesOfEachReceipt()
    {
        const QStringList receipts{QStringLiteral("SJ107"), QStringLiteral("SJ103"), QStringLiteral("SJ112")};
        for (const QString& no : receipts)
            QVERIFY(StoreSampleReceipt(no, numberedLines(no.right(2).toInt())));
        PreparedReport all;
        QString message;
        QCOMPARE(PrepareReceipts(templatePath(kThirds), receipts, 0, 0, &all, &message),
                 ReceiptReportResult::Prepared);
        const QStringList text = pdfPages(all, env->dir() + QStringLiteral("batch.pdf"));
        const QList<std::pair<QString, int>> expected{{receipts[0], 2}, {receipts[1], 1}, {receipts[2], 2}};
        QCOMPARE(text.size(), 5);
        int page = 0;
        for (const auto& [no, of] : expected)
            for (int n = 1; n <= of; ++n, ++page) {
                checkHeaderAndNumber(text[page], no, n, of);
                QCOMPARE(text[page].contains(QStringLiteral("接下页")), n < of);
                QCOMPARE(text[page].contains(QStringLiteral("实收金额（大写）")), n == of);
            }
    }
};

QTEST_MAIN(ReceiptPagesTest)
#include "receipt_pages_qtest.moc"
