// The logo and QR-code windows: choosing through the file-dialog seam, storing
// the JPEG bytes, reading them back, removing them, and pictures that cannot be read.

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "windows/settings/LogoFrm.h"
#include "windows/settings/QRCodeFrm.h"
#include "report/ReportEngine.h"
#include "support/WindowTestEnv.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Keeps three outcomes apart: "?" for a failed query, "NULL" for an empty column, otherwise the
// stored bytes. A broken query thus cannot pass for a removed picture.
QByteArray stored(const char* column)
{
    Query q;
    if (!GetQuery(q, QStringLiteral("select %1 from tb_Setting").arg(QString::fromLatin1(column)))) return "?";
    return q.isNull(0, QString::fromLatin1(column)) ? QByteArray("NULL") : q.asBlob(0, QString::fromLatin1(column));
}

// The format is given apart from the name, so a test can write PNG data into a file ending in
// .jpg.
QString writeImage(const QTemporaryDir& dir, const char* name, const char* format, QColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path, format);
    return path;
}
} // namespace

// Lets the enum be a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(PictureColumn)

class PictureTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    // Held as the base class, so the helpers below serve both the logo and the QR-code window.
    std::unique_ptr<TfrmPicture> frm;
    QTemporaryDir files;

    template <class T>
    T* w(const char* name)
    {
        T* found = frm->findChild<T*>(QString::fromLatin1(name));
        // Stops at once with the widget's name, where a null pointer would crash without saying
        // which one was absent.
        if (!found) qFatal("no widget %s", name);
        return found;
    }
    void open(PictureColumn column)
    {
        // An existing window is reused and the column ignored, so a test must reset frm first to
        // get a freshly loaded one.
        if (!frm) {
            if (column == PictureColumn::Logo)
                frm = std::make_unique<TfrmLogo>();
            else
                frm = std::make_unique<TfrmQRCode>();
        }
        frm->show();
        QCoreApplication::processEvents(); // the queued showing steps
    }
    void choose(const QString& path)
    {
        // Must be set before the click, which asks for the file name while it runs.
        Messages::setNextFileName(path);
        w<QPushButton>("btnSelect")->click();
    }
    QString msg() { return w<QLabel>("lblMsg")->text(); }
    // A JPEG padded past what printing accepts.
    QString hugeJpeg()
    {
        const QString path = writeImage(files, "huge.jpg", "JPG", Qt::gray);
        QFile f(path);
        // Starts as a real JPEG and ends one byte over the limit, so size is the reason for
        // refusal. Using the report's own constant keeps the test in step with printing.
        if (!f.open(QIODevice::Append) || !f.resize(report::kMaxPictureBytes + 1)) return {};
        return path;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        SetClock(QDateTime(QDate(2018, 10, 18), QTime(10, 30, 5)));
    }
    void cleanup()
    {
        // The window goes before the environment it works in, the reverse of the order of
        // creation.
        frm.reset();
        SetClock(QDateTime());
        env.reset();
    }

    void storesTheChosenJpegAndShowsItAgain_data()
    {
        // "name" is the column the window writes, and "other" is the one it must leave alone.
        QTest::addColumn<PictureColumn>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other");
        QTest::newRow("logo") << PictureColumn::Logo << "设置 Logo" << "Logo" << "QRCode";
        QTest::newRow("qr code") << PictureColumn::QRCode << "设置二维码" << "QRCode" << "Logo";
    }
    void storesTheChosenJpegAndShowsItAgain()
    {
        QFETCH(PictureColumn, column);
        QFETCH(QString, caption);
        QFETCH(QString, name);
        QFETCH(QString, other);
        open(column);
        QCOMPARE(frm->windowTitle(), caption);
        QVERIFY(frm->picture().isNull());
        const QString path = writeImage(files, "school.jpg", "JPG", Qt::darkGreen);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw file bytes are the yardstick: the column must hold the file as it is, not a
        // picture decoded and encoded again.
        const QByteArray bytes = file.readAll();

        choose(path);
        QCOMPARE(w<QLineEdit>("edtPic")->text(), path);
        QCOMPARE(frm->picture().size(), QSize(64, 48));
        QCOMPARE(stored(name.toLatin1()), QByteArray("NULL")); // choosing stores nothing
        w<QPushButton>("btnSave")->click();
        QCOMPARE(msg(), QStringLiteral("提示: 保存成功 10:30:05"));
        QCOMPARE(stored(name.toLatin1()), bytes);
        QCOMPARE(stored(other.toLatin1()), QByteArray("NULL"));

        // Closed and opened again: the stored picture comes back, and "保存" stores it unchanged.
        frm->hide();
        // Without this, open() would show the old window again and prove nothing about reading
        // from the database.
        frm.reset();
        open(column);
        QCOMPARE(frm->pictureData(), bytes);
        QCOMPARE(frm->picture().size(), QSize(64, 48));
        // Moving the clock tells the second save's message from the first, which ended in
        // 10:30:05.
        SetClock(QDateTime(QDate(2018, 10, 18), QTime(11, 0, 0)));
        w<QPushButton>("btnSave")->click();
        QCOMPARE(msg(), QStringLiteral("提示: 保存成功 11:00:00"));
        // JPEG is lossy, so saving by encoding the shown picture again could change the bytes each
        // time.
        QCOMPARE(stored(name.toLatin1()), bytes);
    }

    void removingAndRefusals()
    {
        open(PictureColumn::Logo);
        // With nothing chosen and nothing stored, saving asks for a picture.
        w<QPushButton>("btnSave")->click();
        QCOMPARE(msg(), QStringLiteral("提示: 请选择图片"));

        const QString jpg = writeImage(files, "logo.jpg", "JPG", Qt::blue);
        choose(jpg);
        w<QPushButton>("btnSave")->click();
        // Taken after a good save; each refusal below must leave these bytes and the path of
        // logo.jpg in place.
        const QByteArray kept = frm->pictureData();
        // A file gone between browsing and confirming, or one that is no JPEG:
        // a message, and the shown picture stays.
        const struct
        {
            QString path;
            QString message;
        } refused[] = {{files.filePath(QStringLiteral("gone.jpg")), QStringLiteral("提示: 图片不存在")},
                       {writeImage(files, "png-inside.jpg", "PNG", Qt::red),
                        QStringLiteral("提示: 图片不是可读取的 JPEG 图片")},
                       // Printing refuses pictures over 20 MB: stored, it would stop every desk's receipts.
                       {hugeJpeg(), QStringLiteral("提示: 图片超过 20 MB，无法用于打印，请选择较小的图片")}};
        for (const auto& r : refused) {
            // The refusal comes on choosing, before save is pressed. The PNG row shows that
            // content decides, not the file ending.
            choose(r.path);
            QCOMPARE(msg(), r.message);
            QCOMPARE(frm->pictureData(), kept);
            QCOMPARE(w<QLineEdit>("edtPic")->text(), jpg);
        }

        // Removing empties the column and the box; removing again still succeeds.
        for (int round = 0; round < 2; ++round) {
            // The second round finds the column already NULL, which must still count as success.
            w<QPushButton>("btnDelete")->click();
            QCOMPARE(msg(), QStringLiteral("提示: 删除成功"));
            QCOMPARE(stored("Logo"), QByteArray("NULL"));
            QVERIFY(frm->picture().isNull());
        }
    }

    void aStoredPictureThatIsNoJpegIsReported()
    {
        // Begins with the two bytes that open a JPEG, but no picture follows. Storing succeeds, so
        // the problem shows up when the window loads it.
        QVERIFY(StorePicture(PictureColumn::QRCode, QByteArray("\xff\xd8 not really a picture", 24)));
        // Drops earlier messages, so the one counted below comes from opening the window.
        Messages::takeShown();
        open(PictureColumn::QRCode);
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.contains(QStringLiteral("JPEG")), qPrintable(shown.first().text));
        QVERIFY(frm->picture().isNull());
        // Nothing readable is shown, so nothing is stored again.
        w<QPushButton>("btnSave")->click();
        QCOMPARE(msg(), QStringLiteral("提示: 请选择图片"));
    }

    void withoutASettingsRowNothingIsStored()
    {
        // With the row gone there is nothing to update, so saving and removing must both report
        // failure instead of claiming success.
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_Setting")));
        open(PictureColumn::Logo);
        // Choosing still works without the row, as it touches the window alone.
        choose(writeImage(files, "logo.jpg", "JPG", Qt::blue));
        w<QPushButton>("btnSave")->click();
        QCOMPARE(msg(), QStringLiteral("提示: 保存失败 10:30:05"));
        w<QPushButton>("btnDelete")->click();
        QCOMPARE(msg(), QStringLiteral("提示: 删除失败"));
        QVERIFY(!frm->picture().isNull()); // the failed removal leaves the box alone
    }
};

QTEST_MAIN(PictureTest)
#include "picture_qtest.moc"
