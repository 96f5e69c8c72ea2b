// The verification code on printed receipts: the delivered A5 form prints a QR
// symbol that scans back (zbarimg) to a code that verifies, with the short code
// under it; the thirds form prints it only when asked, in place of the school's
// own QR picture; the designer's made-up receipt shows a code that never verifies.

#include "SampleReceipt.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/receipts/ReceiptSeal.h"
#include "core/settings/PictureStore.h"
#include "report/ReceiptReport.h"
#include "report/ReportPainter.h"
#include "support/WindowTestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace report;

namespace {

const QString kThirds = QStringLiteral("三等分收据");
const QString kA5 = QStringLiteral("A5收据");

// What a QR reader sees on the page at the given resolution.
QString scanned(const PreparedPage& page, int dpi, const QString& dir)
{
    const QString png = dir + QStringLiteral("scan.png");
    if (!RenderPageImage(page, dpi).save(png)) return {};
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                        QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), png});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The printed items of the objects of that name, on every page.
QStringList printed(const PreparedReport& r, const char* objectName)
{
    QStringList out;
    for (const PreparedPage& p : r.pages)
        for (const PreparedItem& i : p.items)
            if (i.style->name == QLatin1String(objectName)) out << i.text;
    return out;
}

QString field(const DataSources& data, const char* set, const char* name)
{
    const Query* q = data.find(QString::fromLatin1(set));
    return q ? q->asString(0, QString::fromLatin1(name)) : QString();
}

} // namespace

class VerifyPrintTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    PreparedReport prepare(const QString& name, const DataSources& data)
    {
        PreparedReport r;
        QString message;
        const QString path = env->dataDir() + "Template/" + name + ".fr3";
        if (PrepareReceiptReport(path, data, 0, 0, &r, &message) != ReceiptReportResult::Prepared)
            qWarning("%s", qPrintable(message));
        return r;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        for (const QString& name : {kThirds, kA5})
            QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + name + ".fr3",
                                env->dataDir() + "Template/" + name + ".fr3"));
        QList<SampleLine> lines;
        for (int i = 1; i <= 12; ++i)
            lines.append({QStringLiteral("课时%1").arg(i), 1, 150});
        QVERIFY(StoreSampleReceipt(QStringLiteral("SJ202603050001"), lines));
    }
    void cleanup() { env.reset(); }

    // Every page of a long receipt carries the code; each scans back to it, and it verifies.
    void theA5FormPrintsACodeThatScansAndVerifies_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("300 dpi") << 300;
        QTest::newRow("203 dpi (thermal)") << 203;
    }
    void theA5FormPrintsACodeThatScansAndVerifies()
    {
        QFETCH(int, dpi);
        DataSources data;
        LoadReceiptData(QStringLiteral("SJ202603050001"), &data);
        const QString code = field(data, "d", "VerifyCode");
        QVERIFY(code.startsWith(QStringLiteral("TF1:SJ202603050001:20260305:1800.00:")));
        const PreparedReport r = prepare(kA5, data);
        QVERIFY(r.pages.size() >= 2);
        QCOMPARE(printed(r, "barVerify"), QStringList(int(r.pages.size()), code));
        QCOMPARE(printed(r, "memVerify"), QStringList(int(r.pages.size()), field(data, "d", "VerifyText")));

        for (const PreparedPage& page : r.pages)
            QCOMPARE(scanned(page, dpi, env->dir()), code);
        const SealCheck check = CheckSeal(scanned(r.pages.back(), dpi, env->dir()));
        QCOMPARE(check.verdict, SealVerdict::Genuine);
        QCOMPARE(check.stored.receiptNo, QStringLiteral("SJ202603050001"));
        QCOMPARE(CheckSeal(field(data, "d", "VerifyText")).verdict, SealVerdict::Genuine);
    }

    // The thirds form: the school's QR picture as before, unless PrintVerifyCode=1.
    void theThirdsFormPrintsTheCodeWhenAsked_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("code");
        QTest::newRow("not set") << QString() << false;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
    }
    void theThirdsFormPrintsTheCodeWhenAsked()
    {
        QFETCH(QString, setting);
        QFETCH(bool, code);
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(picture.save(&buffer, "JPEG"));
        QVERIFY(StorePicture(PictureColumn::QRCode, jpeg));
        if (!setting.isEmpty())
            QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("PrintVerifyCode"), setting,
                                   CONFIG_INI));

        DataSources data;
        LoadReceiptData(QStringLiteral("SJ202603050001"), &data);
        const PreparedReport r = prepare(kThirds, data);
        // Every form of the receipt carries the header, and with it the one or the other.
        const int pages = int(r.pages.size());
        QVERIFY(pages >= 2);
        QCOMPARE(printed(r, "picQRCode").size(), code ? 0 : pages);
        QCOMPARE(printed(r, "barVerify"),
                 code ? QStringList(pages, field(data, "d", "VerifyCode")) : QStringList());
        QCOMPARE(printed(r, "memVerify"),
                 code ? QStringList(pages, field(data, "d", "VerifyText")) : QStringList());
        if (code) QCOMPARE(scanned(r.pages.front(), 300, env->dir()), field(data, "d", "VerifyCode"));
    }

    // The designer's fields and its made-up receipt: a code that looks real and
    // never verifies; listing fields makes no secret.
    void theDesignerSampleShowsACodeThatNeverVerifies()
    {
        const QMap<QString, QStringList> fields = ReceiptDataFields();
        QVERIFY(fields.value(QStringLiteral("d")).contains(QStringLiteral("VerifyCode")));
        QVERIFY(fields.value(QStringLiteral("d")).contains(QStringLiteral("VerifyText")));
        QVERIFY(fields.value(QStringLiteral("s")).contains(QStringLiteral("PrintVerifyCode")));
        QVERIFY(ReceiptSealKey().isEmpty());

        // With a secret in place (on the server the administrator's tool made it)
        // the sample's code is checked and found forged, not unsigned.
        if (!TestEnv::sharedStore()) QVERIFY(!EnsureReceiptSealKey().isEmpty());
        DataSources data;
        LoadSampleReceiptData(&data);
        const QString code = field(data, "d", "VerifyCode");
        QVERIFY(code.startsWith(QStringLiteral("TF1:示例0001:")));
        QCOMPARE(CheckSeal(code).verdict, SealVerdict::Forged);
        QCOMPARE(printed(prepare(kA5, data), "barVerify"), QStringList{code});
    }
};

QTEST_MAIN(VerifyPrintTest)
#include "verify_print_qtest.moc"
