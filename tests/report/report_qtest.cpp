// The report engine on its own: template files, expressions, pagination,
// pictures and barcodes, painting.

#include "report/Barcode.h"
#include "report/ReportEngine.h"
#include "report/ReportPainter.h"
#include "report/TemplateXml.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include "core/base/AppContext.h"

#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

using namespace report;

namespace {

// Builds an opened Query with the given field names and appends the rows cell by cell, each as
// text. Values go in the order of the fields, so a row needs as many cells as there are fields.
// With no rows the result is still an opened query that has fields and zero records, which is a
// different case from the bare Query() in failedQueryReadsEmpty.
Query table(const QStringList& fields, const QList<QStringList>& rows)
{
    Query q;
    q.open(fields);
    for (const QStringList& row : rows) {
        for (const QString& cell : row) {
            // The length passed on is a count of UTF-8 bytes, not characters: a Chinese character
            // takes three. The array is a named local because constData() points into it and must
            // stay valid during the call.
            const QByteArray u = cell.toUtf8();
            q.appendText(u.constData(), static_cast<int>(u.size()));
        }
        q.endRow();
    }
    return q;
}

// A page 100 mm high: margins 10, title 20, header 5, rows of 10, footer 15, page footer 5.
const char* const kListTemplate = R"(<?xml version="1.0"?>
<Report version="1" printDialog="false">
  <Page name="Page1" width="80" height="100" left="5" top="10" right="5" bottom="10">
    <Band type="ReportTitle" height="20"><Text x="0" y="0" width="70" height="10">Title [h."Who"]</Text></Band>
    <Band type="PageHeader" height="5"><Text x="0" y="0" width="70" height="5">Header</Text></Band>
    <Band type="MasterData" height="10" dataset="d"><Text x="2" y="1" width="60" height="8">[d."Name"]</Text></Band>
    <Band type="Footer" height="15"><Text x="0" y="0" width="70" height="5">Sum [h."Who"]</Text></Band>
    <Band type="PageFooter" height="5"><Text x="0" y="0" width="70" height="5">[Page]/[Pages]</Text></Band>
  </Page>
</Report>)";

// Parses the template text afresh on each call, so a test can change its own copy without touching
// the others. The tests reach bands by index: 0 title, 1 page header, 2 rows, 3 footer, 4 page
// footer. Reordering the bands in the text would make them change the wrong one.
ReportTemplate listTemplate()
{
    ReportTemplate t;
    QString error;
    // A helper that returns a value cannot use QVERIFY, which returns from the test function, so a
    // broken template stops the whole program here.
    if (!ReadTemplate(kListTemplate, &t, &error)) qFatal("list template: %s", qPrintable(error));
    return t;
}

// Supplies the two data sets that the list template refers to: "d" with the names N1 to N<rows>,
// and "h" with the single row Ann. Numbering starts at 1 because masterBandPaginates counts the
// printed names from 1. Tests add further sets, or add one under the same name to put it in place
// of the one made here.
DataSources namesData(int rows)
{
    QList<QStringList> names;
    for (int i = 1; i <= rows; ++i) names << QStringList{QStringLiteral("N%1").arg(i)};
    DataSources data;
    data.add(QStringLiteral("d"), table({QStringLiteral("Name")}, names));
    data.add(QStringLiteral("h"), table({QStringLiteral("Who")}, {{QStringLiteral("Ann")}}));
    return data;
}

// Text and top of every text item of a page.
QList<QPair<QString, double>> texts(const PreparedPage& page)
{
    // The order of the page's items is kept, because the pagination test takes the first entry for
    // the title or header and the last for the page footer.
    QList<QPair<QString, double>> out;
    for (const PreparedItem& i : page.items)
        if (i.kind == ObjectKind::Text) out << qMakePair(i.text, i.rect.y());
    return out;
}

// Makes a black picture twice as wide as it is high. In a square box it can fill the whole width
// but just half the height, which lets the painting test tell a kept aspect from a stretched
// picture.
QByteArray pngBytes()
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // A buffer has no file name to take the format from, so it is named here.
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

class ReportEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Changes a template in memory, writes it, reads it into a fresh one and compares the two. The
    // values set here are meant to show that attributes are really carried through the file and
    // not filled in again by the reader.
    void templateSurvivesWriteAndRead()
    {
        ReportTemplate t = listTemplate();
        // The paper itself stays 80 by 100 mm; width() answers 100 after reading because this flag
        // came back.
        t.pages[0].landscape = true;
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.field = QStringLiteral("[s.\"Logo\"]");
        pic.keepAspect = false;
        ReportObject code;
        code.kind = ObjectKind::Barcode;
        code.symbology = QStringLiteral("code128");
        code.text = QStringLiteral("[d.\"Name\"]");
        code.showText = true;
        // Both objects go behind the title text, so they are expected back at index 1 and 2 of the
        // title band: the order of objects must survive as well as their properties.
        t.pages[0].bands[0].objects.push_back(pic);
        t.pages[0].bands[0].objects.push_back(code);
        // Two edges are combined, so that the whole set of edges has to come back and not just one
        // of them.
        t.pages[0].bands[1].objects[0].frame = FrameLeft | FrameBottom;
        t.pages[0].bands[1].objects[0].format = QStringLiteral("fixed:2");

        ReportTemplate back;
        QString error;
        QVERIFY2(ReadTemplate(WriteTemplate(t), &back, &error), qPrintable(error));
        QCOMPARE(back.showPrintDialog, false);
        const Page& p = back.pages.at(0);
        QCOMPARE(p.name, QStringLiteral("Page1"));
        QCOMPARE(p.width(), 100.0); // landscape swaps the sides
        QCOMPARE(p.bottomMargin, 10.0);
        QCOMPARE(p.bands.size(), size_t(5));
        QCOMPARE(p.bands[2].dataSet, QStringLiteral("d"));
        QCOMPARE(p.bands[1].objects[0].frame, FrameLeft | FrameBottom);
        QCOMPARE(p.bands[1].objects[0].format, QStringLiteral("fixed:2"));
        const ReportObject& pic2 = p.bands[0].objects[1];
        QCOMPARE(pic2.kind, ObjectKind::Picture);
        QCOMPARE(pic2.field, pic.field);
        QCOMPARE(pic2.keepAspect, false);
        const ReportObject& code2 = p.bands[0].objects[2];
        QCOMPARE(code2.symbology, QStringLiteral("code128"));
        QCOMPARE(code2.text, code.text);
        QCOMPARE(code2.showText, true);
    }

    void badTemplatesAreReported_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        const QByteArray page = R"(<Page name="Page1" width="80" height="100">)";
        QTest::newRow("broken xml") << QByteArray(R"(<Report version="1"><Page name="Page1">)") << "模板文件不完整";
        QTest::newRow("mismatched tags") << QByteArray(R"(<Report version="1"><Page name="Page1"></Band></Report>)")
                                         << "XML 格式有错";
        QTest::newRow("unknown element") << QByteArray(R"(<Report version="1">)" + page +
                                                       R"(<Band type="Footer" height="5"><Chart/></Band></Page></Report>)")
                                         << "未知元素“Chart”";
        QTest::newRow("unknown attribute") << QByteArray(R"(<Report version="1">)" + page +
                                                         R"(<Band type="Footer" height="5" colour="red"/></Page></Report>)")
                                           << "未知属性“colour”";
        QTest::newRow("newer version") << QByteArray(R"(<Report version="2">)" + page + "</Page></Report>")
                                       << "版本 2";
        QTest::newRow("no version") << QByteArray("<Report>" + page + "</Page></Report>") << "版本号";
        QTest::newRow("letters for a number") << QByteArray(R"(<Report version="1"><Page name="P" width="wide"/></Report>)")
                                              << "不是数字";
        QTest::newRow("band without data set")
            << QByteArray(R"(<Report version="1">)" + page + R"(<Band type="MasterData" height="5"/></Page></Report>)")
            << "没有指定数据集";
        QTest::newRow("negative band height")
            << QByteArray(R"(<Report version="1">)" + page + R"(<Band type="Footer" height="-5"/></Page></Report>)")
            << "不能为负数";
        QTest::newRow("empty file") << QByteArray() << "模板文件不完整";
    }
    void badTemplatesAreReported()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        ReportTemplate t;
        t.name = QStringLiteral("kept");
        QString error;
        QVERIFY(!ReadTemplate(xml, &t, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QCOMPARE(t.name, QStringLiteral("kept"));
        // The parser's own English stays out of the message and goes under 详细信息.
        if (expected.startsWith(QStringLiteral("模板文件"))) {
            const qsizetype mark = error.indexOf(DetailsMark());
            QVERIFY2(mark > 0 && mark + DetailsMark().size() < error.size(), qPrintable(error));
            QVERIFY2(!error.left(mark).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))), qPrintable(error));
        }
    }

    // Each row gives an object's text, its display format and the text expected on the page. The
    // values come from the one record built in expressionsAndFormats.
    void expressionsAndFormats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // Literal text around a reference stays as it is, and the brackets disappear with the
        // reference: "No. " + J01 + "!".
        QTest::newRow("literal and quoted field") << "No. [d.\"No\"]!" << "" << "No. J01!";
        QTest::newRow("bare field name") << "[d.Num]" << "" << "2.5";
        // The format applies to each referenced value by itself and not to the finished string:
        // 2.5 becomes 2.50, the integer 1200 becomes 1200.00, and the " x " between them is kept.
        QTest::newRow("fixed decimals") << "[d.\"Num\"] x [d.\"Price\"]" << "fixed:2" << "2.50 x 1200.00";
        // A numeric format leaves a value alone that is not a number, so one format on a mixed
        // text does no harm to codes such as J01.
        QTest::newRow("text is not reformatted") << "[d.\"No\"]" << "fixed:2" << "J01";
        // The stored text also has a time of day, 09:30:00, which the date format drops.
        QTest::newRow("date from date-time") << "[d.\"When\"]" << "date:yyyy年MM月dd日" << "2026年03月05日";
        // A null must not turn into 0.00 under a numeric format; the angle brackets make the empty
        // result visible.
        QTest::newRow("null reads empty") << "<[d.\"Empty\"]>" << "fixed:2" << "<>";
        // Page variables have no data set prefix. The template makes a single page, so both the
        // number and the total are 1.
        QTest::newRow("page variables") << "[Page]/[Pages]" << "" << "1/1";
    }
    // Prepares a one-object template against one record that holds a text, a float, an integer, a
    // date-time text and a null. The result is read from the first item of the first page, which
    // is the sole object of the title band.
    void expressionsAndFormats()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        Query d;
        d.open({QStringLiteral("No"), QStringLiteral("Num"), QStringLiteral("Price"), QStringLiteral("When"),
                QStringLiteral("Empty")});
        // Values are appended in the order of the names given to open(): No, Num, Price, When,
        // Empty. The number beside a text is its length in bytes, 3 here and 19 for the date-time;
        // a changed text needs a changed length.
        d.appendText("J01", 3);
        d.appendFloat(2.5);
        d.appendInteger(1200);
        d.appendText("2026-03-05 09:30:00", 19);
        d.appendNull();
        d.endRow();
        DataSources data;
        data.add(QStringLiteral("d"), d);
        ReportTemplate t;
        t.pages.emplace_back();
        t.pages[0].name = QStringLiteral("Page1");
        Band b;
        // A title band needs no data set of its own and is printed once, yet its text can still
        // refer to the record in "d".
        b.type = BandType::ReportTitle;
        ReportObject o;
        o.text = text;
        o.format = format;
        b.objects.push_back(o);
        t.pages[0].bands.push_back(b);
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(t, data, &r, &error), qPrintable(error));
        QCOMPARE(r.pages.at(0).items.at(0).text, expected);
    }

    // Mistakes in the template's references, as opposed to missing data: each has to stop Prepare
    // with a message that quotes the faulty part.
    void unreadableReferencesFailPrepare_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown field") << "[d.\"Nope\"]" << "不存在的字段：d.\"Nope\"";
        // No set of this name was registered. A registered set whose query failed is treated
        // differently and reads as empty, see failedQueryReadsEmpty.
        QTest::newRow("unknown data set") << "[x.\"Name\"]" << "不存在的数据集：x";
        QTest::newRow("unclosed bracket") << "[d.\"Name\"" << "缺少“]”";
        QTest::newRow("not a field") << "[Name]" << "无法识别的表达式：[Name]";
    }
    void unreadableReferencesFailPrepare()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        ReportTemplate t = listTemplate();
        // The text goes into the row band, so the reference is one that is printed for each of the
        // two records.
        t.pages[0].bands[2].objects[0].text = text;
        PreparedReport r;
        QString error;
        QVERIFY(!Prepare(t, namesData(2), &r, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        // A refusal leaves no pages behind, so a caller cannot go on to paint part of a report.
        QVERIFY(r.pages.empty());
    }

    // A query that failed must not prevent the rest of the report from printing: its fields read
    // as empty text and Prepare succeeds.
    void failedQueryReadsEmpty()
    {
        DataSources data = namesData(0);
        // Adding under a name already in use replaces the set from namesData, which would have
        // given "Title Ann".
        data.add(QStringLiteral("h"), Query()); // registered, but its query failed
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(listTemplate(), data, &r, &error), qPrintable(error));
        // The literal part is kept with its trailing blank; just the reference is empty.
        QCOMPARE(r.pages.at(0).items.at(0).text, QStringLiteral("Title "));
    }

    // Title 20 + header 5 leave 50 mm above the page footer on page 1 (5 rows);
    // later pages hold 70 mm (7 rows); the footer (15 mm) goes where it fits.
    void masterBandPaginates_data()
    {
        // Three columns: the number of records, the records expected on each page in turn, and the
        // index from 0 of the page that carries the footer.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<int>("footerPage");
        // Without records there is still one page, with title, headers and footer.
        QTest::newRow("none") << 0 << QList<int>{0} << 0;
        QTest::newRow("one") << 1 << QList<int>{1} << 0;
        // Three rows take 30 of the 50 mm and leave 20, enough for the footer's 15.
        QTest::newRow("footer still fits") << 3 << QList<int>{3} << 0;
        // Four rows take 40 mm and leave 10, too little for the 15 mm footer. It opens a second
        // page, which then holds no rows at all, hence the 0 in the list.
        QTest::newRow("footer moves on") << 4 << QList<int>{4, 0} << 1;
        QTest::newRow("page full") << 5 << QList<int>{5, 0} << 1;
        // 5 + 7 + 1 rows. The last page has used 10 of its 70 mm, so the footer follows its one
        // row.
        QTest::newRow("three pages") << 13 << QList<int>{5, 7, 1} << 2;
    }
    // Walks the pages in order and checks for each the first text, the position of the rows, their
    // number, the page footer and the presence of the footer. One counter runs through all pages,
    // so a row that is lost, printed twice or out of order at a page break is noticed.
    void masterBandPaginates()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(int, footerPage);
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(listTemplate(), namesData(rows), &r, &error), qPrintable(error));
        QCOMPARE(int(r.pages.size()), rowsPerPage.size());
        int next = 1;
        for (int p = 0; p < rowsPerPage.size(); ++p) {
            const auto items = texts(r.pages[p]);
            // Top of the first row: 35 mm on the first page, which has margin, title and header
            // above it, and 15 mm on later pages, where the title is not repeated.
            double y = p == 0 ? 10 + 20 + 5 : 10 + 5;
            QCOMPARE(items.first().first, p == 0 ? QStringLiteral("Title Ann") : QStringLiteral("Header"));
            int seen = 0;
            for (const auto& [text, top] : items) {
                // The names from namesData are the texts here that begin with N; title, header,
                // sum and page number all begin differently. A new text in the list template must
                // keep to that.
                if (!text.startsWith(QLatin1Char('N'))) continue;
                QCOMPARE(text, QStringLiteral("N%1").arg(next++));
                // The text sits 1 mm below the top of its band, as its y in the template says.
                // Each row then moves the expected top down by the band height of 10.
                QCOMPARE(top, y + 1);
                y += 10;
                ++seen;
            }
            QCOMPARE(seen, rowsPerPage[p]);
            // The total is already right on the first page, although it is not known until the
            // last page has been laid out.
            QCOMPARE(items.last().first, QStringLiteral("%1/%2").arg(p + 1).arg(rowsPerPage.size()));
            // The page footer stands at 85 mm on each page, directly above the bottom margin,
            // however few rows are above it.
            QCOMPARE(items.last().second, 100.0 - 10 - 5);
            bool hasFooter = false;
            for (const auto& it : items) hasFooter |= it.first == QLatin1String("Sum Ann");
            // Compared on each page, so the footer must be on the expected page and absent from
            // the others.
            QCOMPARE(hasFooter, p == footerPage);
        }
        // The counter stands one past the last name, which shows that no record was left over.
        QCOMPARE(next, rows + 1);
    }

    // Conditions on [Pages] are decided once every page is laid out: "more" on every
    // page but the last, "last" and a mark on each row of the last page only, "first"
    // (on [Page] alone) on page 1; everything else stays where it was.
    void pageConditionsWaitForThePageCount_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 2 << 1;
        QTest::newRow("footer on a page of its own") << 4 << 2;
        QTest::newRow("three pages") << 13 << 3;
    }
    void pageConditionsWaitForThePageCount()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        ReportTemplate t = listTemplate();
        const auto conditional = [](const char* text, const char* condition) {
            ReportObject o;
            o.text = QString::fromLatin1(text);
            o.visibleIf = QString::fromLatin1(condition);
            o.width = 20;
            o.height = 5;
            return o;
        };
        auto& footer = t.pages[0].bands[4].objects;
        footer.insert(footer.begin(),
                      {conditional("more", "[Page] < [Pages]"), conditional("last", "[Page] = [Pages]"),
                       conditional("first", "[Page] = 1")});
        t.pages[0].bands[2].objects.push_back(conditional("tail", "[Page] >= [Pages]"));
        PreparedReport plain, r;
        QString error;
        QVERIFY2(Prepare(listTemplate(), namesData(rows), &plain, &error), qPrintable(error));
        QVERIFY2(Prepare(t, namesData(rows), &r, &error), qPrintable(error));
        QCOMPARE(int(r.pages.size()), pages);
        QCOMPARE(int(plain.pages.size()), pages);
        const QSet<QString> added{QStringLiteral("more"), QStringLiteral("last"), QStringLiteral("first"),
                                  QStringLiteral("tail")};
        for (int p = 0; p < pages; ++p) {
            const bool last = p == pages - 1;
            QStringList footerTexts, others;
            int rowsHere = 0, tails = 0;
            for (const auto& [text, top] : texts(r.pages[p])) {
                if (top >= 100 - 10 - 5)
                    footerTexts << text;
                else if (text == QLatin1String("tail"))
                    ++tails;
                else
                    others << text;
                if (text.startsWith(QLatin1Char('N'))) ++rowsHere;
            }
            QStringList expected;
            if (!last) expected << QStringLiteral("more");
            if (last) expected << QStringLiteral("last");
            if (p == 0) expected << QStringLiteral("first");
            expected << QStringLiteral("%1/%2").arg(p + 1).arg(pages);
            QCOMPARE(footerTexts, expected);
            QCOMPARE(tails, last ? rowsHere : 0);
            QStringList before;
            for (const auto& [text, top] : texts(plain.pages[p]))
                if (top < 100 - 10 - 5) before << text;
            QCOMPARE(others, before);
            for (const QString& text : others)
                QVERIFY(!added.contains(text));
        }
    }

    // A missing or undecodable picture is a matter of data and not a fault of the template, so
    // those rows still expect Prepare to succeed, without an item for the picture.
    void picturesShowOrLeaveTheirPlaceBlank_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<bool>("shown");
        QTest::newRow("png") << pngBytes() << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not a picture") << QByteArray("JFIF? no, just text") << false;
    }
    // Puts a 10 by 10 mm picture into the title band and checks twice: the prepared page has a
    // picture item just when the bytes can be decoded, and the painted page shows it in the right
    // place.
    void picturesShowOrLeaveTheirPlaceBlank()
    {
        QFETCH(QByteArray, blob);
        QFETCH(bool, shown);
        ReportTemplate t = listTemplate();
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.field = QStringLiteral("[s.\"Logo\"]");
        // Positions are relative to the band's area inside the margins: 50 + 5 mm left margin puts
        // the box at 55 mm, and y 0 puts it at the top margin of 10 mm.
        pic.x = 50;
        pic.width = pic.height = 10;
        t.pages[0].bands[0].objects.push_back(pic);
        Query s;
        s.open({QStringLiteral("Logo")});
        // The empty row of the table is stored as a null field, the form in which a record without
        // a logo arrives.
        if (blob.isEmpty()) s.appendNull();
        else s.appendBlob(blob.constData(), static_cast<int>(blob.size()));
        s.endRow();
        DataSources data = namesData(1);
        data.add(QStringLiteral("s"), s);
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(t, data, &r, &error), qPrintable(error));
        int pictures = 0;
        for (const PreparedItem& i : r.pages[0].items)
            if (i.kind == ObjectKind::Picture) {
                ++pictures;
                // The image is kept at its own size in pixels; fitting it into the box is left to
                // the painter.
                QCOMPARE(i.image->size(), QSize(8, 4));
            }
        QCOMPARE(pictures, shown ? 1 : 0);
        // Painted with the aspect kept: 10 x 5 mm in the middle of the box at (55, 10) mm.
        const QImage img = RenderPageImage(r.pages[0], 254);
        // At 254 dots per inch a millimetre is 10 pixels, so this point is (60, 15) mm, the middle
        // of the box. It must be dark when the picture is shown and light when it is left out.
        QCOMPARE(img.pixelColor(600, 150).value() < 50, shown);
        // This point is at 11 mm, inside the box, while a picture 5 mm high and centred starts at
        // 12.5 mm. A picture stretched over the box would darken it.
        QVERIFY(img.pixelColor(600, 110).value() > 200); // above the picture stays white
    }

    // A value that the symbology cannot encode leaves the barcode out and lets the report print;
    // an unknown symbology, as in unknownSymbologyFailsPrepare, stops it.
    void barcodesEncodeOrAreLeftOut_data()
    {
        QTest::addColumn<QString>("symbology");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("qr with chinese") << "qr" << "收据 SJ0001" << true;
        QTest::newRow("code128") << "code128" << "SJ202603050001" << true;
        // EAN-13 encodes digits, so letters cannot be drawn.
        QTest::newRow("ean13 refuses letters") << "ean13" << "ABC" << false;
        QTest::newRow("empty value") << "qr" << "" << false;
    }
    // The barcode stands in the row band and takes its value from the field Name, so a single
    // record yields at most one barcode item on the page.
    void barcodesEncodeOrAreLeftOut()
    {
        QFETCH(QString, symbology);
        QFETCH(QString, data);
        QFETCH(bool, drawn);
        ReportTemplate t = listTemplate();
        ReportObject code;
        code.kind = ObjectKind::Barcode;
        code.symbology = symbology;
        code.text = QStringLiteral("[d.\"Name\"]");
        code.width = code.height = 20;
        t.pages[0].bands[2].objects.push_back(code);
        DataSources sources = namesData(0);
        // Replaces the empty "d" from namesData by a set with one record. Without a record the row
        // band would not print, and no barcode could appear.
        sources.add(QStringLiteral("d"), table({QStringLiteral("Name")}, {{data}}));
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(t, sources, &r, &error), qPrintable(error));
        // Points into the prepared page, so the report must not be changed while it is used.
        const PreparedItem* found = nullptr;
        for (const PreparedItem& i : r.pages[0].items)
            if (i.kind == ObjectKind::Barcode) found = &i;
        QCOMPARE(found != nullptr, drawn);
        if (found) {
            QVERIFY(found->barcode->bars.size() > 10);
            // The item keeps the encoded value as its text beside the bars.
            QCOMPARE(found->text, data);
        }
    }

    // The object has no text set, and an empty value alone would just leave the barcode out.
    // Prepare must fail all the same, because the fault lies in the template and does not depend
    // on the data.
    void unknownSymbologyFailsPrepare()
    {
        ReportTemplate t = listTemplate();
        ReportObject code;
        code.kind = ObjectKind::Barcode;
        code.symbology = QStringLiteral("morse");
        t.pages[0].bands[0].objects.push_back(code);
        PreparedReport r;
        QString error;
        QVERIFY(!Prepare(t, namesData(1), &r, &error));
        QVERIFY2(error.contains(QStringLiteral("morse")), qPrintable(error));
    }

    // A template's numbers must be finite and within what a sheet of at most 2 m
    // can use, and its counts sane; each refusal names the page, band or object.
    void templatesOutsideSaneBoundsAreRefused_data()
    {
        // The rows check two different refusals. Values such as nan and inf are turned away as not
        // being numbers, while finite values that are too large or negative get a message about
        // the size, position or margin concerned.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        // These three helpers nest: report wraps pages, page wraps bands, band wraps objects. Each
        // row spells out just the level it is about, and the fixed names Page1 and Band1 are what
        // the messages are expected to quote.
        const auto report = [](const QByteArray& version, const QByteArray& pages) {
            return "<Report version=\"" + version + "\">" + pages + "</Report>";
        };
        const auto page = [&](const QByteArray& attrs, const QByteArray& body = {}) {
            return report("1", R"(<Page name="Page1" )" + attrs + ">" + body + "</Page>");
        };
        const auto band = [&](const QByteArray& objects) {
            return page(R"(width="80" height="100")",
                        R"(<Band type="ReportTitle" name="Band1" height="20">)" + objects + "</Band>");
        };
        // A valid paper size for rows whose fault lies elsewhere, so that the paper is not what
        // gets refused.
        const QByteArray sized = R"(width="80" height="100")";
        // 1e6 mm is a well-formed finite number, so it passes as a number and has to be caught by
        // the bound.
        QTest::newRow("paper a kilometre wide") << page(R"(width="1e6" height="100")") << "页面“Page1”的纸张尺寸无效";
        QTest::newRow("paper of NaN") << page(R"(width="80" height="nan")") << "页面“Page1”的属性“height”不是数字";
        QTest::newRow("paper of infinity") << page(R"(width="inf" height="100")") << "页面“Page1”的属性“width”不是数字";
        QTest::newRow("margin past any paper") << page(sized + R"( top="5000")") << "页面“Page1”的页边距无效";
        QTest::newRow("negative margin") << page(sized + R"( left="-1")") << "页面“Page1”的页边距无效";
        QTest::newRow("band a kilometre high")
            << page(sized, R"(<Band type="Footer" name="Band1" height="1e6"/>)") << "区域“Band1”的高度超出范围";
        QTest::newRow("band of NaN height")
            << page(sized, R"(<Band type="Footer" name="Band1" height="NaN"/>)") << "区域“Band1”的属性“height”不是数字";
        QTest::newRow("object far away") << band(R"(<Text name="Memo1" x="1e9" y="0" width="10" height="5"/>)")
                                         << "对象“Memo1”的位置超出范围";
        QTest::newRow("object of infinite width") << band(R"(<Text name="Memo1" x="0" y="0" width="inf" height="5"/>)")
                                                  << "对象“Memo1”的属性“width”不是数字";
        QTest::newRow("object taller than any sheet")
            << band(R"(<Rect name="Shape1" x="0" y="0" width="10" height="3000"/>)") << "对象“Shape1”的宽度或高度超出范围";
        // A line may run to the left or upwards, so a negative width is no fault in itself: -2000
        // loads in numbersAtTheBoundsLoad. It is the length of 3000 mm that is refused here.
        QTest::newRow("line longer than any sheet")
            << band(R"(<Line name="Line1" x="0" y="0" width="-3000" height="0"/>)") << "对象“Line1”的宽度或高度超出范围";
        QTest::newRow("huge font") << band(R"(<Text name="Memo1" x="0" y="0" width="10" height="5" size="1e6"/>)")
                                   << "对象“Memo1”的字号无效";
        QTest::newRow("font size NaN") << band(R"(<Text name="Memo1" x="0" y="0" width="10" height="5" size="nan"/>)")
                                       << "对象“Memo1”的属性“size”不是数字";
        QTest::newRow("negative line width")
            << band(R"(<Line name="Line1" x="0" y="0" width="10" height="0" lineWidth="-1"/>)") << "对象“Line1”的线宽无效";
        // The value is a finite double but far beyond the range of an int, so it has to be refused
        // before any conversion; the message repeats the version as it was written.
        QTest::newRow("version 1e308") << report("1e308", R"(<Page name="Page1"/>)") << "模板格式版本号无效：1e308";
        QTest::newRow("version -1e308") << report("-1e308", R"(<Page name="Page1"/>)") << "模板格式版本号无效：-1e308";
        QTest::newRow("fractional version") << report("1.5", R"(<Page name="Page1"/>)") << "模板格式版本号无效：1.5";
        // The counts are exceeded by plain repetition of an otherwise acceptable element, which
        // keeps the number the sole reason for refusal.
        QTest::newRow("101 pages") << report("1", QByteArray(R"(<Page name="P"/>)").repeated(101)) << "模板的页面过多";
        QTest::newRow("1001 bands") << page(sized, QByteArray(R"(<Band type="Footer" height="1"/>)").repeated(1001))
                                    << "页面“Page1”的区域过多";
        // The limit applies to the objects of one band, so the message names the band and not an
        // object.
        QTest::newRow("10001 objects")
            << band(QByteArray(R"(<Rect x="0" y="0" width="1" height="1"/>)").repeated(10001)) << "区域“Band1”的对象过多";
    }
    // All of these are refused while reading, before Prepare or the painter could have to deal
    // with such numbers.
    void templatesOutsideSaneBoundsAreRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        ReportTemplate t;
        QString error;
        QVERIFY(!ReadTemplate(xml, &t, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    // The counterpart of the refusals above: values exactly on a bound must load, so the
    // comparisons have to include it. Sides, margin, band height and offsets stand at 2000 mm in
    // size, some of them negative, the font at 1000 points, and zero is allowed for a height and a
    // line width.
    void numbersAtTheBoundsLoad()
    {
        const QByteArray xml = R"(<Report version="1"><Page name="Page1" width="2000" height="2000" left="0" top="2000">
            <Band type="ReportTitle" name="Band1" height="2000">
              <Text name="Memo1" x="-2000" y="2000" width="2000" height="0" size="1000" lineWidth="50"/>
              <Line name="Line1" x="0" y="0" width="-2000" height="2000" lineWidth="0"/>
            </Band></Page></Report>)";
        ReportTemplate t;
        QString error;
        QVERIFY2(ReadTemplate(xml, &t, &error), qPrintable(error));
        QCOMPARE(t.pages.at(0).bands.at(0).objects.at(0).fontSize, 1000.0);
    }

    // Files named by a template are read only when they are regular files of at most
    // 20 MB: a device, a pipe or a folder is refused at once, naming the object.
    void pictureFilesMustBeRegularAndSmall_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected"); // empty: prepared, with the place left blank
        // Only pictures of the template's own folder: any other path names a file
        // the desk can read but the template has no business printing.
        QTest::newRow("endless device") << "/dev/zero" << "图片对象“Picture1”的文件 /dev/zero 不在模板目录中";
        // The file exists one level above the template folder, so it is refused for its place and
        // not for being missing.
        QTest::newRow("up and out") << "../outside.png" << "不在模板目录中";
        // A placeholder: the absolute path depends on the temporary folder, which is created when
        // the test runs, so the test puts it in there.
        QTest::newRow("absolute, outside") << "@outside" << "不在模板目录中";
        // The link itself lies in the template folder, but its target does not. The place is
        // judged by where the path really leads.
        QTest::newRow("a link out") << "link.png" << "不在模板目录中";
        QTest::newRow("named pipe") << "pipe" << "不是普通文件";
        QTest::newRow("folder") << "folder" << "不是普通文件";
        // One byte above the limit, paired with the next row, which is exactly at it.
        QTest::newRow("over 20 MB") << "big.png" << "图片对象“Picture1”的图片超过 20 MB";
        // Passes the size check, but holds no image data. It is then treated like an undecodable
        // field: the report prints and the place stays blank.
        QTest::newRow("20 MB of no picture") << "limit.png" << "";
        QTest::newRow("missing") << "missing.png" << "";
    }
    // Sets up a folder Template inside a temporary root, with one entry for each case, and the
    // outside file beside it. All entries are made for each row, so that rows differ in nothing
    // but the name the picture refers to.
    void pictureFilesMustBeRegularAndSmall()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("Template")));
        const QDir dir(root.filePath(QStringLiteral("Template")));
        // Opening a pipe for reading normally waits until someone writes to it. Nobody does here,
        // so the kind of file has to be found out before it is opened in that way.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QFile big(dir.filePath(QStringLiteral("big.png")));
        // Setting the length is enough, as the size is to be judged without reading the content;
        // no 20 MB have to be written.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(kMaxPictureBytes + 1));
        QFile limit(dir.filePath(QStringLiteral("limit.png")));
        QVERIFY(limit.open(QIODevice::WriteOnly) && limit.resize(kMaxPictureBytes));
        QFile outside(root.filePath(QStringLiteral("outside.png")));
        QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write("x") == 1);
        QVERIFY(QFile::link(outside.fileName(), dir.filePath(QStringLiteral("link.png"))));
        if (file == u"@outside") file = outside.fileName();
        ReportTemplate t = listTemplate();
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.name = QStringLiteral("Picture1");
        pic.file = file;
        pic.width = pic.height = 10;
        t.pages[0].bands[0].objects.push_back(pic);
        PreparedReport r;
        QString error;
        QElapsedTimer timer;
        timer.start();
        // The last argument is the template's folder, against which relative picture names are
        // resolved and outside of which files are refused.
        const bool prepared = Prepare(t, namesData(1), &r, &error, dir.path());
        // Generous for a slow machine, yet it catches an attempt to read on through a device or a
        // very large file.
        QVERIFY(timer.elapsed() < 5000);
        // An empty expected message stands for success.
        QCOMPARE(prepared, expected.isEmpty());
        if (prepared) {
            for (const PreparedItem& i : r.pages.at(0).items) QVERIFY(i.kind != ObjectKind::Picture);
        } else {
            QVERIFY2(error.contains(expected), qPrintable(error));
        }
    }

    // The size limit holds for pictures from a field too. It is a refusal and not a blank place,
    // unlike a small blob that cannot be decoded.
    void oversizedPictureFieldIsRefused()
    {
        ReportTemplate t = listTemplate();
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.name = QStringLiteral("Logo1");
        pic.field = QStringLiteral("[s.\"Logo\"]");
        t.pages[0].bands[0].objects.push_back(pic);
        // One byte over the limit.
        const QByteArray blob(kMaxPictureBytes + 1, '\0');
        Query s;
        s.open({QStringLiteral("Logo")});
        s.appendBlob(blob.constData(), static_cast<int>(blob.size()));
        s.endRow();
        DataSources data = namesData(1);
        data.add(QStringLiteral("s"), s);
        PreparedReport r;
        QString error;
        QVERIFY(!Prepare(t, data, &r, &error));
        QVERIFY2(error.contains(QStringLiteral("图片对象“Logo1”的图片超过 20 MB")), qPrintable(error));
    }

    // LoadTemplate applies the same care to the template file itself: a device or pipe is refused
    // without waiting, and so is a file one byte larger than 16 MB.
    void templateFileMustBeRegularAndSmall()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe.fr3"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString big = dir.filePath(QStringLiteral("big.fr3"));
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(16) * 1024 * 1024 + 1));
        f.close();
        const QList<QPair<QString, QString>> cases{{QStringLiteral("/dev/zero"), QStringLiteral("不是普通文件")},
                                                   {pipe, QStringLiteral("不是普通文件")},
                                                   {big, QStringLiteral("过大")}};
        for (const auto& [path, expected] : cases) {
            ReportTemplate t;
            QString error;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!LoadTemplate(path, &t, &error));
            QVERIFY(timer.elapsed() < 5000);
            // The message has to give the path as well as the reason, so the user knows which file
            // is meant.
            QVERIFY2(error.contains(path) && error.contains(expected), qPrintable(error));
        }
    }

    // The list template holds 5 rows on its first page and 7 on later ones, and its
    // footer needs a page of its own after a full one: 69,990 rows make exactly
    // 10,000 pages, 69,998 rows would make 10,001.
    void preparingStopsAtTenThousandPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("prepared");
        // Page 1 takes 5 rows and 9,997 full pages take 69,979, which leaves 6 rows for the next
        // page. These use 60 of 70 mm, the footer does not fit into the remaining 10, and it opens
        // the last page: 1 + 9,997 + 1 + 1 = 10,000.
        QTest::newRow("at the limit") << 69990 << true;
        // After the first 5 rows the remaining 69,993 fill exactly 9,999 pages, so the rows alone
        // reach 10,000 and the footer needs one more.
        QTest::newRow("one page more") << 69998 << false;
    }
    // Tests the limit from both sides. Beyond it the report is refused as a whole, and the pages
    // already laid out are discarded instead of being handed over as a shortened report.
    void preparingStopsAtTenThousandPages()
    {
        QFETCH(int, rows);
        QFETCH(bool, prepared);
        const DataSources data = namesData(rows);
        PreparedReport r;
        QString error;
        QCOMPARE(Prepare(listTemplate(), data, &r, &error), prepared);
        if (prepared) {
            QCOMPARE(int(r.pages.size()), 10000);
        } else {
            QVERIFY2(error.contains(QStringLiteral("报表超过 10000 页")), qPrintable(error));
            QVERIFY(r.pages.empty());
        }
    }

    // Paints one text box with a left edge and one line, then looks at single pixels on and beside
    // them. Positions in the template are relative to the margins, so 5 mm have to be added in
    // both directions.
    void framesAndLinesLandOnTheirMillimetres()
    {
        ReportTemplate t;
        t.pages.emplace_back();
        Page& p = t.pages[0];
        p.name = QStringLiteral("Page1");
        p.paperWidth = 50;
        p.paperHeight = 30;
        p.leftMargin = 5;
        p.topMargin = 5;
        Band b;
        b.type = BandType::ReportTitle;
        ReportObject box;
        box.kind = ObjectKind::Text;
        box.frame = FrameLeft;
        box.x = 10;
        box.width = box.height = 10;
        ReportObject line;
        line.kind = ObjectKind::Line;
        line.y = 20;
        // The line has no height set, so it runs level from 5 to 45 mm across the page.
        line.width = 40;
        b.objects = {box, line};
        p.bands.push_back(b);
        PreparedReport r;
        QString error;
        // Nothing in this template refers to data, so an empty collection of sources is enough.
        QVERIFY2(Prepare(t, DataSources(), &r, &error), qPrintable(error));
        const QImage img = RenderPageImage(r.pages[0], 254); // 10 dots per mm
        QCOMPARE(img.size(), QSize(500, 300));
        // The box starts at 10 + 5 = 15 mm and reaches from 5 to 15 mm down the page; pixel (150,
        // 100) is halfway down its left edge.
        QVERIFY(img.pixelColor(150, 100).value() < 100); // left edge of the frame at x 15 mm
        // The right side of the box is at 25 mm. The frame asked for the left edge alone, so it
        // stays white there.
        QVERIFY(img.pixelColor(250, 100).value() > 200); // no right edge
        QVERIFY(img.pixelColor(300, 250).value() < 100); // the line at y 25 mm
        // One millimetre above the line is white, which also bounds its thickness.
        QVERIFY(img.pixelColor(300, 240).value() > 200);
    }
};

QTEST_MAIN(ReportEngineTest)
#include "report_qtest.moc"
