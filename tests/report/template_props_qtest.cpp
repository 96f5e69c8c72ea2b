// The property table that the template file and the designer share: every
// property survives writing and reading, and the delivered templates print the
// same after a load and a save.

#include "report/ReceiptReport.h"
#include "report/ReportData.h"
#include "report/TemplateProperties.h"
#include "report/TemplateXml.h"
#include "support/TestEnv.h"

#include <QTest>

using namespace report;

namespace {

// A value of each property type that differs from a fresh element's.
QString otherValue(const PropertyDef& def, const QString& current)
{
    // Goes before the switch, because this property takes nothing but a condition; the value made
    // up for its type would be refused when set.
    if (def.key == QLatin1String("visibleIf")) return QStringLiteral("[d.\"PrintCount\"] >= 2");
    switch (def.type) {
    case PropertyType::Text:
    // Appending to the current value makes it different in any case, and the Chinese character
    // shows that the text passes through the file's encoding unharmed.
    case PropertyType::Font: return current + QStringLiteral("x甲");
    case PropertyType::Expression: return current + QStringLiteral("[d.\"Name\"]元");
    // Adding a fraction gives a value that is new whatever the default was, for example 5 becomes
    // 8.25, and that is spoilt if decimals are dropped. NumberText gives it the form in which it
    // is compared later.
    case PropertyType::Mm: return NumberText(current.toDouble() + 3.25);
    case PropertyType::Points: return NumberText(current.toDouble() + 1.5);
    case PropertyType::Flag: return current == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true");
    // Two edges are used where possible, so that the separator is tested as well.
    case PropertyType::Frame: return current == QLatin1String("left,bottom") ? QStringLiteral("top") : QStringLiteral("left,bottom");
    case PropertyType::Format: return QStringLiteral("fixed:3");
    // Takes the first choice that is neither the current one nor empty. An empty value could not
    // be told from an attribute that was not written.
    case PropertyType::Choice:
        for (const auto& [value, caption] : def.choices)
            if (QString::fromLatin1(value) != current && *value) return QString::fromLatin1(value);
        return {};
    }
    return {};
}

// What a print shows: every item's kind, place and text, page by page.
QStringList printed(const PreparedReport& r)
{
    // Turns a prepared report into lines of text, so that two prints can be compared in one step
    // and a difference shows up as a readable line. Font, frame, alignment and bold are included
    // because a template could lose them while its texts and places stay the same.
    QStringList out;
    for (const PreparedPage& p : r.pages) {
        out << QStringLiteral("page %1x%2").arg(p.width).arg(p.height);
        // An item without a style gets an empty last part. The contents of pictures and bars are
        // not compared, just the item's kind, place and text.
        for (const PreparedItem& i : p.items)
            out << QStringLiteral("%1 %2,%3 %4x%5 %6 %7")
                       .arg(int(i.kind))
                       .arg(i.rect.x())
                       .arg(i.rect.y())
                       .arg(i.rect.width())
                       .arg(i.rect.height())
                       .arg(i.text)
                       .arg(i.style ? QStringLiteral("%1 %2 %3 %4 %5 %6")
                                          .arg(i.style->fontFamily, NumberText(i.style->fontSize))
                                          .arg(i.style->frame)
                                          .arg(int(i.style->hAlign))
                                          .arg(int(i.style->vAlign))
                                          .arg(i.style->bold)
                                    : QString());
    }
    return out;
}

} // namespace

class TemplatePropsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each property of each kind of element, set to a value other than its
    // default, comes back from the file as it was set.
    void everyPropertySurvivesTheFile()
    {
        // Objects of all five kinds share one struct, so the element kind under test has to be
        // translated into the kind stored in the object.
        const std::pair<ElementKind, ObjectKind> objectKinds[] = {{ElemText, ObjectKind::Text},
                                                                  {ElemLine, ObjectKind::Line},
                                                                  {ElemRect, ObjectKind::Rect},
                                                                  {ElemPicture, ObjectKind::Picture},
                                                                  {ElemBarcode, ObjectKind::Barcode}};
        for (const ElementKind kind : {ElemReport, ElemPage, ElemBand, ElemText, ElemLine, ElemRect, ElemPicture, ElemBarcode}) {
            const auto defs = PropertiesOf(kind);
            // Guards the loop below: a kind without properties would pass without anything having
            // been tested.
            QVERIFY(!defs.empty());
            for (const PropertyDef* def : defs) {
                // Each property gets a fresh template, so a value set earlier cannot influence or
                // hide the result of another.
                ReportTemplate t;
                t.pages.resize(1);
                Page& page = t.pages[0];
                page.name = QStringLiteral("Page1");
                page.bands.resize(1);
                Band& band = page.bands[0];
                band.type = BandType::ReportTitle;
                band.height = 50;
                // Refers to one element through the pointer that matches its kind; the other
                // pointers stay unset. The same is done for the template read back.
                ElementRef e;
                if (kind == ElemReport) e.report = &t;
                else if (kind == ElemPage) e.page = &page;
                else if (kind == ElemBand) e.band = &band;
                else {
                    ReportObject o;
                    for (const auto& [k, ok] : objectKinds)
                        if (k == kind) o.kind = ok;
                    o.width = o.height = 5;
                    band.objects.push_back(o);
                    // Taken after the push_back, because adding to the list can move the objects
                    // and leave an earlier pointer dangling.
                    e.object = &band.objects[0];
                }
                const QString value = otherValue(*def, PropertyText(*def, e));
                QString error;
                QVERIFY2(SetPropertyText(*def, e, value, &error), qPrintable(error));
                // Setting the band's type may have turned it into a row band, which the reader
                // refuses without a data set. Naming one keeps the file valid and leaves the
                // property under test alone.
                if (kind == ElemBand && band.type == BandType::MasterData && band.dataSet.isEmpty()) band.dataSet = QStringLiteral("d");

                ReportTemplate back;
                // The key goes in front of the message, as the loop would otherwise not tell which
                // property failed.
                QVERIFY2(ReadTemplate(WriteTemplate(t), &back, &error), qPrintable(QString::fromLatin1(def->key) + error));
                ElementRef b;
                if (kind == ElemReport) b.report = &back;
                else if (kind == ElemPage) b.page = &back.pages[0];
                else if (kind == ElemBand) b.band = &back.pages[0].bands[0];
                else b.object = &back.pages[0].bands[0].objects[0];
                // Compared as property text, the same form in which it was set, so one comparison
                // serves all types.
                QCOMPARE(PropertyText(*def, b), value);
            }
        }
    }

    // A value of the wrong form is refused with a message and leaves the element as it was.
    void wrongFormsAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in millimetres") << "x" << "12毫米" << "不是数字";
        QTest::newRow("not a number") << "size" << "nan" << "不是数字";
        QTest::newRow("yes is no flag") << "bold" << "yes" << "true 或 false";
        QTest::newRow("unknown alignment") << "align" << "middle" << "对齐方式无效";
        QTest::newRow("unknown edge") << "frame" << "left,inside" << "边框无效";
        QTest::newRow("unknown format") << "format" << "money" << "显示格式无效";
        QTest::newRow("condition without a number") << "visibleIf" << "[d.\"PrintCount\"] > many" << "显示条件无效";
        QTest::newRow("condition without a field") << "visibleIf" << "PrintCount > 0" << "显示条件无效";
        QTest::newRow("page against a bare word") << "visibleIf" << "[Page] < Pages" << "显示条件无效";
        QTest::newRow("page against a field") << "visibleIf" << "[Page] < [d.\"Num\"]" << "显示条件无效";
        QTest::newRow("page count and more") << "visibleIf" << "[Page] < [Pages] - 1" << "显示条件无效";
        QTest::newRow("no comparison") << "visibleIf" << "[Pages]" << "显示条件无效";
    }
    void wrongFormsAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        ReportObject o;
        o.name = QStringLiteral("Memo1");
        const ReportObject before = o;
        const PropertyDef* def = FindProperty(ElemText, key);
        QVERIFY(def);
        QString error;
        QVERIFY(!SetPropertyText(*def, ElementRef{nullptr, nullptr, nullptr, &o}, value, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(PropertyText(*def, ElementRef{nullptr, nullptr, nullptr, &o}),
                 PropertyText(*def, ElementRef{nullptr, nullptr, nullptr, const_cast<ReportObject*>(&before)}));
    }

    // Loading and saving a delivered template changes nothing a print shows,
    // and a second save writes the same bytes as the first.
    void deliveredTemplatesPrintTheSameAfterASave_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("A5") << QStringLiteral("A5收据.fr3");
        QTest::newRow("thirds") << QStringLiteral("三等分收据.fr3");
    }
    // Goes through a load, a save and a second load, then prepares both templates from the same
    // data, so a difference in print can come from nothing but the save.
    void deliveredTemplatesPrintTheSameAfterASave()
    {
        QFETCH(QString, file);
        TestEnv env;
        ReportTemplate loaded;
        QString error;
        QVERIFY2(LoadTemplate(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + file, &loaded, &error), qPrintable(error));
        const QByteArray saved = WriteTemplate(loaded);
        ReportTemplate again;
        QVERIFY2(ReadTemplate(saved, &again, &error), qPrintable(error));
        // The first save may differ from the delivered file in its layout. From then on the form
        // has to be stable, so that saving without a change leaves the file as it is.
        QCOMPARE(WriteTemplate(again), saved);

        DataSources data;
        LoadSampleReceiptData(&data);
        PreparedReport first, second;
        QVERIFY2(Prepare(loaded, data, &first, &error), qPrintable(error));
        QVERIFY2(Prepare(again, data, &second, &error), qPrintable(error));
        // Two empty prints would also be equal, so the first must have a page with a good number
        // of items before the comparison means anything.
        QVERIFY(!first.pages.empty() && first.pages[0].items.size() > 10);
        QCOMPARE(printed(second), printed(first));
    }

    // A condition compares a field or a page variable with a number or a page
    // variable exactly; an empty field counts as 0.
    void conditionsCompareExactly_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("holds");
        QTest::newRow("reprint") << "[d.\"PrintCount\"] > 0" << "2" << 1 << 1 << true;
        QTest::newRow("first print") << "[d.\"PrintCount\"] > 0" << "0" << 1 << 1 << false;
        QTest::newRow("never printed, empty") << "[d.\"PrintCount\"]>0" << "" << 1 << 1 << false;
        QTest::newRow("decimals") << "[d.\"Actual\"] >= 0.3" << "0.30" << 1 << 1 << true;
        QTest::newRow("just below") << "[d.\"Actual\"] >= 0.3" << "0.299999999" << 1 << 1 << false;
        QTest::newRow("not equal") << "[d.\"Num\"] <> 1" << "1.0" << 1 << 1 << false;
        QTest::newRow("equal") << "[d.\"Num\"] = 1" << "1.0" << 1 << 1 << true;
        QTest::newRow("text is no number") << "[d.\"Num\"] < 5" << "abc" << 1 << 1 << false;
        QTest::newRow("always") << "" << "abc" << 1 << 1 << true;
        QTest::newRow("first of two, not the last") << "[Page] < [Pages]" << "" << 1 << 2 << true;
        QTest::newRow("second of two, the last") << "[Page] < [Pages]" << "" << 2 << 2 << false;
        QTest::newRow("the only page is the last") << "[Page]=[Pages]" << "" << 1 << 1 << true;
        QTest::newRow("the second of three is not") << "[Page] = [Pages]" << "" << 2 << 3 << false;
        QTest::newRow("more than one page") << "[Pages] > 1" << "" << 1 << 1 << false;
        QTest::newRow("after the first page") << "[Page] >= 2" << "" << 3 << 3 << true;
        QTest::newRow("a field against the page") << "[d.\"Num\"] = [Page]" << "2" << 2 << 3 << true;
    }
    void conditionsCompareExactly()
    {
        QFETCH(QString, condition);
        QFETCH(QString, value);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(bool, holds);
        Condition c;
        QString error;
        QVERIFY2(ParseCondition(condition, &c, &error), qPrintable(error));
        QCOMPARE(ConditionHolds(c, value, page, pages), holds);
    }

    // The made-up receipt gives every field the delivered templates print, with
    // totals that agree with its lines.
    void theSampleReceiptFillsTheDeliveredTemplates()
    {
        TestEnv env;
        DataSources data;
        LoadSampleReceiptData(&data);
        // The pointer is checked before use, since a set that is not registered would otherwise
        // end the test program instead of failing the test.
        const Query* d = data.find(QStringLiteral("d"));
        QVERIFY(d);
        QCOMPARE(d->recordCount(), 2);
        QCOMPARE(d->asString(0, QStringLiteral("Actual")), QStringLiteral("1580"));
        QCOMPARE(d->asString(0, QStringLiteral("ActualBig")), QStringLiteral("壹仟伍佰捌拾元整"));
        // The second of the two lines comes to 80, which leaves 1500 of the total of 1580 for the
        // first.
        QCOMPARE(d->asString(1, QStringLiteral("ActualSubTotal")), QStringLiteral("80"));
        // The numbered fields hold one digit each, counted from the right and starting with the
        // fen: 80.00 has 0 in the first place and 8 in the fourth.
        QCOMPARE(d->asString(1, QStringLiteral("ActualSubTotal4")), QStringLiteral("8")); // the tens of 80.00
        QCOMPARE(d->asString(1, QStringLiteral("ActualSubTotal1")), QStringLiteral("0")); // the fen
        // The list of field names, by data set, has to agree with what the templates use; one
        // known field stands for "d" and one for "s", while for "t" it is enough that the list is
        // not empty.
        const QMap<QString, QStringList> fields = ReceiptDataFields();
        QVERIFY(fields.value(QStringLiteral("d")).contains(QStringLiteral("mReceiptNo")));
        QVERIFY(fields.value(QStringLiteral("s")).contains(QStringLiteral("Logo")));
        QVERIFY(!fields.value(QStringLiteral("t")).isEmpty());
    }
};

QTEST_MAIN(TemplatePropsTest)
#include "template_props_qtest.moc"
