// The delivered receipt templates as they lie in data/Template: where the
// school's side label sits on the thirds form.

#include "core/db/ADOHelper.h"
#include "report/TemplateXml.h"
#include "support/TestEnv.h"

#include <QFontMetricsF>
#include <QRectF>
#include <QTest>

using namespace report;

class DeliveredTemplatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thirdsLabelReadsOnOneLine()
    {
        TestEnv env;
        ReportTemplate t;
        QString error;
        QVERIFY2(LoadTemplate(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/三等分收据.fr3"), &t, &error),
                 qPrintable(error));
        const Page* page = t.findPage(QStringLiteral("Page1"));
        QVERIFY(page);
        const Band* band = nullptr;
        const ReportObject* label = nullptr;
        for (const Band& b : page->bands)
            for (const ReportObject& o : b.objects)
                if (o.name == QStringLiteral("memLabel")) band = &b, label = &o;
        QVERIFY(label);
        QVERIFY(!label->wordWrap);

        // The delivered wording, in the label's font, fits its width: nothing is cut off.
        const QStringList wording = GetValueList(QStringLiteral("select Label from tb_Setting"));
        QCOMPARE(wording.size(), 1);
        constexpr double pxPerMm = 20;
        QFont font(label->fontFamily);
        font.setPixelSize(qRound(label->fontSize * 25.4 / 72 * pxPerMm));
        const double textMm = QFontMetricsF(font).horizontalAdvance(wording.first()) / pxPerMm;
        QVERIFY2(textMm <= label->width, qPrintable(QStringLiteral("%1 mm in %2 mm").arg(textMm).arg(label->width)));
        QVERIFY2(textMm > 30, "the label's font was not found"); // a sanity check of the measurement itself

        // Within the printable width and clear of its neighbours in the band.
        QVERIFY(label->x >= 0 && label->x + label->width <= page->width() - page->leftMargin - page->rightMargin);
        const QRectF box(label->x, label->y, label->width, label->height);
        QVERIFY(label->y + label->height <= band->height);
        for (const ReportObject& o : band->objects)
            if (&o != label) QVERIFY2(!box.intersects(QRectF(o.x, o.y, o.width, o.height)), qPrintable(o.text));
    }
};

QTEST_MAIN(DeliveredTemplatesTest)
#include "delivered_templates_qtest.moc"
