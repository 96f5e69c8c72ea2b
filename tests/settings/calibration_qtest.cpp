// Lining up the printer from the settings window: 打印校准页 prints the sheet
// on the current template's paper with the stored offsets, the distances
// measured on it become new offsets in tb_Setting and in the window's boxes,
// and what is not a distance is refused with nothing changed.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/settings/PrintSettings.h"
#include "report/ReportEngine.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "windows/report/PreviewFrm.h"
#include "windows/settings/CalibrateFrm.h"
#include "windows/settings/SettingFrm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace report;

namespace {

// Base names of the .fr3 templates. init() builds both the source and the target path from them,
// so they must match the file names in the source tree.
const QString kThirds = QStringLiteral("三等分收据");
const QString kA5 = QStringLiteral("A5收据");

QStringList storedOffsets()
{
    Query q;
    // A failed query or a missing row gives an empty list, which cannot equal the two-element
    // lists the tests expect.
    if (!GetQuery(q, QStringLiteral("select TopMargin, LeftMargin from tb_Setting where id = 1")) ||
        q.recordCount() != 1)
        return {};
    return {q.asString(0, 0), q.asString(0, 1)};
}


QString text(QWidget* w, const char* name)
{
    // Line edits are tried first, then labels, so the name must belong to one of the two inside w.
    if (auto* e = child<QLineEdit>(w, name)) return e->text();
    return child<QLabel>(w, name)->text();
}

} // namespace

// Each test starts from top 2 and left -1 on A5 paper, and the expected numbers follow from that.
// Offsets are checked in three places that must agree: the tb_Setting row, AppState::Setting and
// the boxes of the settings window.
class CalibrationTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    TfrmSetting* openSettings()
    {
        auto* w = WindowRegistry::get<TfrmSetting>(QStringLiteral("frmSetting"));
        w->show();
        return w;
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no row sees offsets saved by an earlier one.
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        for (const QString& name : {kThirds, kA5})
            QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + name + ".fr3",
                                env->dataDir() + "Template/" + name + ".fr3"));
        // The current template is the A5 one, so the sheet must come out A5.
        AppState::TemplateName = kA5;
        // Must be stored before openSettings(), as the tests expect the window's boxes to show
        // these values.
        QVERIFY(UpdateSQL(
            QStringLiteral("update tb_Setting set TopMargin = '2', LeftMargin = '-1' where id = 1")));
        // A fixed time makes the status text exact: the save message ends in 09:41:07.
        SetClock(QDateTime(QDate(2026, 3, 6), QTime(9, 41, 7)));
    }
    void cleanup()
    {
        // The installed function captures locals of the test by reference, so it must not outlive
        // the test.
        SetPrintFunction({});
        SetClock(QDateTime());
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void printedSheetAndMeasuredDistancesSetTheOffsets()
    {
        TfrmSetting* w = openSettings();
        QCOMPARE(text(w, "edtTopMargin"), QStringLiteral("2"));

        // What reaches the printer: the paper, and where cross A was drawn.
        QSizeF paper;
        QPointF crossA;
        bool printDialog = false;
        // Takes the place of the printer and records what it is given; the checks wait until the
        // click below has returned.
        SetPrintFunction([&](const PreparedReport& r, QWidget*) {
            paper = QSizeF(r.pages.at(0).width, r.pages.at(0).height);
            printDialog = r.showPrintDialog;
            for (const PreparedItem& i : r.pages[0].items)
                if (i.style->name == QLatin1String("cross")) {
                    // A cross is two lines: the one of zero width gives x, the one of zero height
                    // gives y. A coordinate still at 0 counts as unset, so the first cross on the
                    // page wins and later ones are ignored.
                    if (i.rect.width() == 0 && crossA.x() == 0) crossA.setX(i.rect.x());
                    if (i.rect.height() == 0 && crossA.y() == 0) crossA.setY(i.rect.y());
                }
            return true;
        });
        bool previewSeen = false;
        whenShown<TfrmPreview>(this, [&](TfrmPreview* dlg) {
            previewSeen = true;
            child<QPushButton>(dlg, "btnPrint")->click();
        });
        // The printer moved everything 2.5 mm right and 1.2 mm up: cross A, drawn at
        // (30 − 1, 30 + 2), landed 31.5 mm from the left edge and 30.8 mm from the top.
        QString oldShown, newShown, newWhileTyping;
        whenShown<TfrmCalibrate>(this, [&](TfrmCalibrate* dlg) {
            oldShown = text(dlg, "lblOld");
            // Typed key by key, so the new-value label is updated as it would be for a user.
            QTest::keyClicks(child<QLineEdit>(dlg, "edtMeasuredLeft"), QStringLiteral("31.5"));
            newWhileTyping = text(dlg, "lblNew");
            QTest::keyClicks(child<QLineEdit>(dlg, "edtMeasuredTop"), QStringLiteral("30.8"));
            newShown = text(dlg, "lblNew");
            child<QPushButton>(dlg, "btnSave")->click();
        });
        // One click leads through preview, printing and the calibration dialog. Both waiters must
        // be armed by now.
        QTest::mouseClick(child<QPushButton>(w, "btnPrintCalibration"), Qt::LeftButton);

        QVERIFY(previewSeen);
        QCOMPARE(paper, QSizeF(148, 210));
        QVERIFY(printDialog); // the A5 template asks for the printer first
        // The left offset moves x and the top offset moves y; mixing them up would give (32, 29).
        QCOMPARE(crossA, QPointF(29, 32));
        QCOMPARE(oldShown, QStringLiteral("原值：上边距 2 mm，左边距 -1 mm"));
        QCOMPARE(newWhileTyping, QStringLiteral("新值：填入两个距离后显示"));
        // −1 − 1.5 = −2.5 rounds away from zero; 2 − 0.8 = 1.2.
        QCOMPARE(newShown, QStringLiteral("新值：上边距 1 mm，左边距 -3 mm"));

        // Stored as whole millimetres, although the measured distances have decimals.
        QCOMPARE(storedOffsets(), (QStringList{"1", "-3"}));
        QCOMPARE(AppState::Setting.TopMargin, 1);
        QCOMPARE(AppState::Setting.LeftMargin, -3);
        QCOMPARE(text(w, "edtTopMargin"), QStringLiteral("1"));
        QCOMPARE(text(w, "edtLeftMargin"), QStringLiteral("-3"));
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("提示: 打印偏移量已保存 09:41:07"));
        // Success is told in the status label, with no message box.
        QCOMPARE(Messages::takeShown().size(), 0);

        // The next round starts from the offsets just stored; cancelling keeps them.
        whenShown<TfrmCalibrate>(this, [&](TfrmCalibrate* dlg) {
            oldShown = text(dlg, "lblOld");
            // If wrongly saved, these would give -3 - 10 = -13 and 1 - 10 = -9, so a cancel that
            // stores something is noticed.
            child<QLineEdit>(dlg, "edtMeasuredLeft")->setText(QStringLiteral("40"));
            child<QLineEdit>(dlg, "edtMeasuredTop")->setText(QStringLiteral("40"));
            child<QPushButton>(dlg, "btnCancel")->click();
        });
        // This button opens the calibration dialog without printing, so no preview waiter is
        // needed.
        QTest::mouseClick(child<QPushButton>(w, "btnCalibrate"), Qt::LeftButton);
        QCOMPARE(oldShown, QStringLiteral("原值：上边距 1 mm，左边距 -3 mm"));
        QCOMPARE(storedOffsets(), (QStringList{"1", "-3"}));
        QCOMPARE(text(w, "edtLeftMargin"), QStringLiteral("-3"));
    }

    void whatIsNoDistanceIsRefused_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << "3l.5"
                                 << "30"
                                 << "“3l.5”不是距离：请只填数字（毫米），例如 31.5";
        QTest::newRow("a word") << "30"
                                << "abc"
                                << "“abc”不是距离：请只填数字（毫米），例如 31.5";
        // A minus sign is refused as not being a plain number, before the range matters.
        QTest::newRow("a sign") << "-2"
                                << "30"
                                << "“-2”不是距离：请只填数字（毫米），例如 31.5";
        QTest::newRow("empty") << ""
                               << "30"
                               << "请填入十字 A 中心到纸张左边缘的距离（毫米）";
        QTest::newRow("zero") << "0"
                              << "30"
                              << "十字 A 到纸张左边缘的距离应大于 0、小于 148 mm，请重新测量";
        // The limits are exclusive and differ by axis: 210 equals the A5 height and is refused,
        // while the left distance is held against the width of 148.
        QTest::newRow("off the paper") << "30"
                                       << "210"
                                       << "十字 A 到纸张上边缘的距离应大于 0、小于 210 mm，请重新测量";
    }
    void whatIsNoDistanceIsRefused()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QString, message);
        TfrmSetting* w = openSettings();
        QList<Messages::Shown> shown;
        bool stayedOpen = false;
        QString newShown;
        whenShown<TfrmCalibrate>(this, [&](TfrmCalibrate* dlg) {
            child<QLineEdit>(dlg, "edtMeasuredLeft")->setText(left);
            child<QLineEdit>(dlg, "edtMeasuredTop")->setText(top);
            newShown = text(dlg, "lblNew");
            child<QPushButton>(dlg, "btnSave")->click();
            // Taken while the dialog is still open, which ties the message to the click on save.
            shown = Messages::takeShown();
            stayedOpen = dlg->isVisible();
            // The refused save leaves the dialog open, so it must be closed here or the click that
            // opened it would never return.
            dlg->reject();
        });
        QTest::mouseClick(child<QPushButton>(w, "btnCalibrate"), Qt::LeftButton);

        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QVERIFY(stayedOpen);
        // A dash or the prompt to fill in both pass; what matters is that no new offset is offered
        // for unusable input.
        QVERIFY2(newShown.startsWith(QStringLiteral("新值：—")) || newShown.contains(QStringLiteral("填入")),
                 qPrintable(newShown));
        QCOMPARE(storedOffsets(), (QStringList{"2", "-1"}));
        QCOMPARE(AppState::Setting.TopMargin, 2);
        QCOMPARE(AppState::Setting.LeftMargin, -1);
        QCOMPARE(text(w, "edtTopMargin"), QStringLiteral("2"));
        QCOMPARE(text(w, "edtLeftMargin"), QStringLiteral("-1"));
        // The bare label shows that no save was reported.
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("提示"));
    }

    void unsavedOffsetsAreSavedFirst()
    {
        TfrmSetting* w = openSettings();
        // Changes the box alone; the stored left offset stays -1.
        child<QLineEdit>(w, "edtLeftMargin")->setText(QStringLiteral("4"));
        bool dialogSeen = false;
        // Waits for QDialog itself, so a dialog of either button would be caught, and closed so
        // that the test cannot hang.
        whenShown<QDialog>(this, [&](QDialog* dlg) {
            dialogSeen = true;
            dlg->reject();
        });
        for (const char* button : {"btnPrintCalibration", "btnCalibrate"}) {
            QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
            const auto shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(
                shown[0].text,
                QStringLiteral("打印偏移量改过但还没有保存：请先点【保存】，校准页按保存后的偏移量打印"));
        }
        // Gives the 10 ms timer time to fire, so a dialog opened late is noticed too.
        QTest::qWait(30);
        QVERIFY(!dialogSeen);
        QCOMPARE(storedOffsets(), (QStringList{"2", "-1"}));
    }
};

QTEST_MAIN(CalibrationTest)
#include "calibration_qtest.moc"
