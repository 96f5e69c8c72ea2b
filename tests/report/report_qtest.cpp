// The report engine on its own: template files, expressions, pagination,
// pictures and barcodes, painting.

#include "report/Barcode.h"
#include "report/ReportEngine.h"
#include "report/ReportPainter.h"
#include "report/TemplateXml.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace report;

namespace {

Query table(const QStringList& fields, const QList<QStringList>& rows)
{
    Query q;
    q.open(fields);
    for (const QStringList& row : rows) {
        for (const QString& cell : row) {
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

ReportTemplate listTemplate()
{
    ReportTemplate t;
    QString error;
    if (!ReadTemplate(kListTemplate, &t, &error)) qFatal("list template: %s", qPrintable(error));
    return t;
}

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
    QList<QPair<QString, double>> out;
    for (const PreparedItem& i : page.items)
        if (i.kind == ObjectKind::Text) out << qMakePair(i.text, i.rect.y());
    return out;
}

QByteArray pngBytes()
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

class ReportEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void templateSurvivesWriteAndRead()
    {
        ReportTemplate t = listTemplate();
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
        t.pages[0].bands[0].objects.push_back(pic);
        t.pages[0].bands[0].objects.push_back(code);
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
        QTest::newRow("broken xml") << QByteArray(R"(<Report version="1"><Page name="Page1">)") << "XML 格式错误";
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
        QTest::newRow("empty file") << QByteArray() << "XML 格式错误";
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
    }

    void expressionsAndFormats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("literal and quoted field") << "No. [d.\"No\"]!" << "" << "No. J01!";
        QTest::newRow("bare field name") << "[d.Num]" << "" << "2.5";
        QTest::newRow("fixed decimals") << "[d.\"Num\"] x [d.\"Price\"]" << "fixed:2" << "2.50 x 1200.00";
        QTest::newRow("text is not reformatted") << "[d.\"No\"]" << "fixed:2" << "J01";
        QTest::newRow("date from date-time") << "[d.\"When\"]" << "date:yyyy年MM月dd日" << "2026年03月05日";
        QTest::newRow("null reads empty") << "<[d.\"Empty\"]>" << "fixed:2" << "<>";
        QTest::newRow("page variables") << "[Page]/[Pages]" << "" << "1/1";
    }
    void expressionsAndFormats()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        Query d;
        d.open({QStringLiteral("No"), QStringLiteral("Num"), QStringLiteral("Price"), QStringLiteral("When"),
                QStringLiteral("Empty")});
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

    void unreadableReferencesFailPrepare_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown field") << "[d.\"Nope\"]" << "不存在的字段：d.\"Nope\"";
        QTest::newRow("unknown data set") << "[x.\"Name\"]" << "不存在的数据集：x";
        QTest::newRow("unclosed bracket") << "[d.\"Name\"" << "缺少“]”";
        QTest::newRow("not a field") << "[Name]" << "无法识别的表达式：[Name]";
    }
    void unreadableReferencesFailPrepare()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        ReportTemplate t = listTemplate();
        t.pages[0].bands[2].objects[0].text = text;
        PreparedReport r;
        QString error;
        QVERIFY(!Prepare(t, namesData(2), &r, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(r.pages.empty());
    }

    void failedQueryReadsEmpty()
    {
        DataSources data = namesData(0);
        data.add(QStringLiteral("h"), Query()); // registered, but its query failed
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(listTemplate(), data, &r, &error), qPrintable(error));
        QCOMPARE(r.pages.at(0).items.at(0).text, QStringLiteral("Title "));
    }

    // Title 20 + header 5 leave 50 mm above the page footer on page 1 (5 rows);
    // later pages hold 70 mm (7 rows); the footer (15 mm) goes where it fits.
    void masterBandPaginates_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<int>("footerPage");
        QTest::newRow("none") << 0 << QList<int>{0} << 0;
        QTest::newRow("one") << 1 << QList<int>{1} << 0;
        QTest::newRow("footer still fits") << 3 << QList<int>{3} << 0;
        QTest::newRow("footer moves on") << 4 << QList<int>{4, 0} << 1;
        QTest::newRow("page full") << 5 << QList<int>{5, 0} << 1;
        QTest::newRow("three pages") << 13 << QList<int>{5, 7, 1} << 2;
    }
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
            double y = p == 0 ? 10 + 20 + 5 : 10 + 5;
            QCOMPARE(items.first().first, p == 0 ? QStringLiteral("Title Ann") : QStringLiteral("Header"));
            int seen = 0;
            for (const auto& [text, top] : items) {
                if (!text.startsWith(QLatin1Char('N'))) continue;
                QCOMPARE(text, QStringLiteral("N%1").arg(next++));
                QCOMPARE(top, y + 1);
                y += 10;
                ++seen;
            }
            QCOMPARE(seen, rowsPerPage[p]);
            QCOMPARE(items.last().first, QStringLiteral("%1/%2").arg(p + 1).arg(rowsPerPage.size()));
            QCOMPARE(items.last().second, 100.0 - 10 - 5);
            bool hasFooter = false;
            for (const auto& it : items) hasFooter |= it.first == QLatin1String("Sum Ann");
            QCOMPARE(hasFooter, p == footerPage);
        }
        QCOMPARE(next, rows + 1);
    }

    void picturesShowOrLeaveTheirPlaceBlank_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<bool>("shown");
        QTest::newRow("png") << pngBytes() << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not a picture") << QByteArray("JFIF? no, just text") << false;
    }
    void picturesShowOrLeaveTheirPlaceBlank()
    {
        QFETCH(QByteArray, blob);
        QFETCH(bool, shown);
        ReportTemplate t = listTemplate();
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.field = QStringLiteral("[s.\"Logo\"]");
        pic.x = 50;
        pic.width = pic.height = 10;
        t.pages[0].bands[0].objects.push_back(pic);
        Query s;
        s.open({QStringLiteral("Logo")});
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
                QCOMPARE(i.image->size(), QSize(8, 4));
            }
        QCOMPARE(pictures, shown ? 1 : 0);
        // Painted with the aspect kept: 10 x 5 mm in the middle of the box at (55, 10) mm.
        const QImage img = RenderPageImage(r.pages[0], 254);
        QCOMPARE(img.pixelColor(600, 150).value() < 50, shown);
        QVERIFY(img.pixelColor(600, 110).value() > 200); // above the picture stays white
    }

    void barcodesEncodeOrAreLeftOut_data()
    {
        QTest::addColumn<QString>("symbology");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("qr with chinese") << "qr" << "收据 SJ0001" << true;
        QTest::newRow("code128") << "code128" << "SJ202603050001" << true;
        QTest::newRow("ean13 refuses letters") << "ean13" << "ABC" << false;
        QTest::newRow("empty value") << "qr" << "" << false;
    }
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
        sources.add(QStringLiteral("d"), table({QStringLiteral("Name")}, {{data}}));
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(t, sources, &r, &error), qPrintable(error));
        const PreparedItem* found = nullptr;
        for (const PreparedItem& i : r.pages[0].items)
            if (i.kind == ObjectKind::Barcode) found = &i;
        QCOMPARE(found != nullptr, drawn);
        if (found) {
            QVERIFY(found->barcode->bars.size() > 10);
            QCOMPARE(found->text, data);
        }
    }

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
        line.width = 40;
        b.objects = {box, line};
        p.bands.push_back(b);
        PreparedReport r;
        QString error;
        QVERIFY2(Prepare(t, DataSources(), &r, &error), qPrintable(error));
        const QImage img = RenderPageImage(r.pages[0], 254); // 10 dots per mm
        QCOMPARE(img.size(), QSize(500, 300));
        QVERIFY(img.pixelColor(150, 100).value() < 100); // left edge of the frame at x 15 mm
        QVERIFY(img.pixelColor(250, 100).value() > 200); // no right edge
        QVERIFY(img.pixelColor(300, 250).value() < 100); // the line at y 25 mm
        QVERIFY(img.pixelColor(300, 240).value() > 200);
    }
};

QTEST_MAIN(ReportEngineTest)
#include "report_qtest.moc"
