// 首次使用 driven offscreen: what 确定 stores and where the program then reads
// it (the printed title, the sign-in, the numbers, the current form), that Esc,
// 跳过 and closing keep the defaults, that mismatched passwords are refused,
// that the calibration sheet comes on the chosen form's paper, and that the
// window comes before the sign-in once and never again.

#include "app/MainFrm.h"
#include "app/Program.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/settings/DesktopShortcut.h"
#include "core/settings/TemplateList.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/SchoolSetup.h"
#include "core/users/Accounts.h"
#include "report/ReceiptReport.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"
#include "widgets/Messages.h"
#include "windows/report/PreviewFrm.h"
#include "windows/settings/CalibrateFrm.h"
#include "windows/settings/FirstStartFrm.h"
#include "windows/users/LoginFrm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {
const QString kAdmin = QStringLiteral("超级管理员");


void fill(TfrmFirstStart* w, const QString& school, const QString& pw, const QString& pw2, const QString& prefix)
{
    // Chinese comes from an input method, as a whole text.
    child<QLineEdit>(w, "edtSchoolName")->insert(school);
    QTest::keyClicks(child<QLineEdit>(w, "edtPassword"), pw);
    QTest::keyClicks(child<QLineEdit>(w, "edtPassword2"), pw2);
    auto* prefixBox = child<QLineEdit>(w, "edtReceiptPrefix");
    prefixBox->selectAll();
    QTest::keyClicks(prefixBox, prefix);
}

QString storedTitle() { return GetValueList(QStringLiteral("select Title from tb_Setting where id = 1")).value(0); }
QString storedPrefix() { return GetValueList(QStringLiteral("select CustomText from tb_ReceiptNO")).value(0); }

// The title a receipt prints through the current template.
QString printedTitle()
{
    report::DataSources data;
    report::LoadSampleReceiptData(&data);
    report::PreparedReport prepared;
    QString message;
    if (report::PrepareReceiptReport(CurrentTemplatePath(), data, 0, 0, &prepared, &message) !=
        report::ReceiptReportResult::Prepared)
        return message;
    for (const report::PreparedItem& item : prepared.pages.at(0).items)
        if (item.style && item.style->name == QLatin1String("memTitle")) return item.text;
    return {};
}
} // namespace

class FirstStartTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    // Whether the window came up, acting on it if it did.
    bool showIfDue(std::function<void(TfrmFirstStart*)> act)
    {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* w = qobject_cast<TfrmFirstStart*>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = true;
                act(w);
            }
        });
        poll.start(10);
        const bool shown = ShowFirstStartIfDue();
        if (!shown) QTest::qWait(30);
        return shown && seen;
    }

    void expectDefaults()
    {
        QCOMPARE(storedTitle(), QStringLiteral("收款收据"));
        QVERIFY(CheckLogin(kAdmin, QString()));
        QCOMPARE(storedPrefix(), QStringLiteral("SJ"));
        QCOMPARE(CurrentTemplatePath(), env->dataDir() + "Template/A5收据.fr3");
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        for (const QString& name : {TemplateNameA5(), TemplateNameThirds()})
            QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + name + ".fr3",
                                env->dataDir() + "Template/" + name + ".fr3"));
        SetClock(QDateTime(QDate(2026, 3, 6), QTime(9, 41, 7)));
    }
    void cleanup()
    {
        report::SetPrintFunction({});
        SetClock(QDateTime());
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void filledAndConfirmedIsStoredAndNotShownAgain()
    {
        QString titleShown, numberShown;
        bool a5Chosen = false;
        QVERIFY(showIfDue([&](TfrmFirstStart* w) {
            // The defaults as stored: the A5 form is the current template.
            QCOMPARE(child<QLineEdit>(w, "edtReceiptPrefix")->text(), QStringLiteral("SJ"));
            a5Chosen = child<QRadioButton>(w, "rbA5")->isChecked();
            QCOMPARE(child<QLineEdit>(w, "edtPassword")->echoMode(), QLineEdit::Password);
            QCOMPARE(child<QLineEdit>(w, "edtPassword2")->echoMode(), QLineEdit::Password);
            // Small letters become capitals, other characters never reach the box.
            fill(w, QStringLiteral("阳光实验学校"), QStringLiteral("pw-2026"), QStringLiteral("pw-2026"),
                 QStringLiteral("yg-1"));
            titleShown = child<QLabel>(w, "lblTitlePreview")->text();
            numberShown = child<QLabel>(w, "lblNumberPreview")->text();
            child<QRadioButton>(w, "rbThirds")->click();
            child<QPushButton>(w, "btnOk")->click();
        }));
        QVERIFY(a5Chosen);
        QCOMPARE(titleShown, QStringLiteral("收据标题：阳光实验学校收款收据"));
        QCOMPARE(numberShown, QStringLiteral("第一张收据的编号：YG1202603060001"));
        QVERIFY(Messages::takeShown().isEmpty());

        QCOMPARE(storedTitle(), QStringLiteral("阳光实验学校收款收据"));
        QVERIFY(CheckLogin(kAdmin, QStringLiteral("pw-2026")));
        QVERIFY(!CheckLogin(kAdmin, QString()));
        QCOMPARE(NewReceiptNo(), QStringLiteral("YG1202603060001"));
        QCOMPARE(CurrentTemplatePath(), env->dataDir() + "Template/三等分收据.fr3");
        // The main window's template menu ticks the chosen form.
        env->signIn(WindowTestEnv::SuperAdmin);
        {
            TfrmMain main;
            const QList<QAction*> ticked = main.findChildren<QAction*>(QRegularExpression("^mniTemplate\\d+$"));
            QStringList checked;
            for (QAction* a : ticked)
                if (a->isChecked()) checked << a->text();
            QCOMPARE(checked, QStringList{TemplateNameThirds()});
        }
        QCOMPARE(printedTitle(), QStringLiteral("阳光实验学校收款收据"));

        // The next start goes straight on.
        QVERIFY(!showIfDue([](TfrmFirstStart* w) { w->reject(); }));
    }

    void leftWithTheDefaults_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("跳过") << "skip";
        QTest::newRow("the close button") << "close";
    }
    void leftWithTheDefaults()
    {
        QFETCH(QString, how);
        QVERIFY(showIfDue([&](TfrmFirstStart* w) {
            // What was typed before leaving is not stored.
            fill(w, QStringLiteral("阳光实验学校"), QStringLiteral("pw"), QStringLiteral("pw"), QStringLiteral("YG"));
            child<QRadioButton>(w, "rbThirds")->click();
            if (how == QLatin1String("esc"))
                QTest::keyClick(child<QLineEdit>(w, "edtSchoolName"), Qt::Key_Escape);
            else if (how == QLatin1String("skip"))
                child<QPushButton>(w, "btnSkip")->click();
            else
                w->close();
        }));
        QVERIFY(Messages::takeShown().isEmpty());
        expectDefaults();
        QCOMPARE(printedTitle(), QStringLiteral("收款收据"));
        QVERIFY(!showIfDue([](TfrmFirstStart* w) { w->reject(); }));
    }

    void mismatchedPasswordsAreRefused()
    {
        QList<Messages::Shown> shown;
        bool stayedOpen = false;
        QString afterRefusal;
        QVERIFY(showIfDue([&](TfrmFirstStart* w) {
            fill(w, QStringLiteral("阳光实验学校"), QStringLiteral("pw-2026"), QStringLiteral("pw-2062"),
                 QStringLiteral("YG"));
            child<QPushButton>(w, "btnOk")->click();
            shown = Messages::takeShown();
            stayedOpen = w->isVisible();
            afterRefusal = child<QLineEdit>(w, "edtPassword")->text() + child<QLineEdit>(w, "edtPassword2")->text();
            // Nothing was stored by the refused attempt.
            QCOMPARE(storedTitle(), QStringLiteral("收款收据"));
            QVERIFY(CheckLogin(kAdmin, QString()));
            QCOMPARE(storedPrefix(), QStringLiteral("SJ"));
            // Typed again the same, it goes through.
            QTest::keyClicks(child<QLineEdit>(w, "edtPassword"), QStringLiteral("pw-2026"));
            QTest::keyClicks(child<QLineEdit>(w, "edtPassword2"), QStringLiteral("pw-2026"));
            child<QPushButton>(w, "btnOk")->click();
        }));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(shown[0].text, QStringLiteral("两次输入的密码不相同，请重新输入"));
        QVERIFY(stayedOpen);
        QCOMPARE(afterRefusal, QString());
        QVERIFY(CheckLogin(kAdmin, QStringLiteral("pw-2026")));
        QCOMPARE(storedTitle(), QStringLiteral("阳光实验学校收款收据"));
    }

    // The sheet comes on the paper of the form chosen in the window, with the
    // stored offsets, and what was measured on it is stored.
    void calibrationSheetOnTheChosenForm()
    {
        QSizeF paper;
        report::SetPrintFunction([&](const report::PreparedReport& r, QWidget*) {
            paper = QSizeF(r.pages.at(0).width, r.pages.at(0).height);
            return true;
        });
        QList<Messages::Shown> shown;
        QVERIFY(showIfDue([&](TfrmFirstStart* w) {
            child<QRadioButton>(w, "rbThirds")->click();
            whenShown<TfrmPreview>(w, [](TfrmPreview* dlg) { child<QPushButton>(dlg, "btnPrint")->click(); });
            whenShown<TfrmCalibrate>(w, [](TfrmCalibrate* dlg) {
                child<QLineEdit>(dlg, "edtMeasuredLeft")->setText(QStringLiteral("31"));
                child<QLineEdit>(dlg, "edtMeasuredTop")->setText(QStringLiteral("28"));
                child<QPushButton>(dlg, "btnSave")->click();
            });
            child<QPushButton>(w, "btnCalibration")->click();
            shown = Messages::takeShown();
            w->reject();
        }));
        QCOMPARE(paper, QSizeF(241, 93));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("打印偏移量已保存：上边距 2 mm，左边距 -1 mm"));
        QCOMPARE(GetValueList(QStringLiteral("select TopMargin from tb_Setting where id = 1")), QStringList{"2"});
        QCOMPARE(GetValueList(QStringLiteral("select LeftMargin from tb_Setting where id = 1")), QStringList{"-1"});
        // Leaving the window kept the form as it was.
        QCOMPARE(CurrentTemplatePath(), env->dataDir() + "Template/A5收据.fr3");
    }

    // The start asks before the sign-in, once; with the password set there the
    // sign-in takes it and asks for no new one.
    void comesBeforeTheSignInOnce()
    {
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        SetDesktopFolder(home.path() + QStringLiteral("/Desktop"));
        QStringList order;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* w = qobject_cast<TfrmFirstStart*>(modal)) {
                order << QStringLiteral("首次使用");
                fill(w, QStringLiteral("阳光实验学校"), QStringLiteral("pw-2026"), QStringLiteral("pw-2026"),
                     QStringLiteral("YG"));
                child<QPushButton>(w, "btnOk")->click();
            } else if (auto* login = qobject_cast<TfrmLogin*>(modal)) {
                order << QStringLiteral("登录");
                if (order.size() > 2) { // the second start: left at the sign-in
                    login->reject();
                    return;
                }
                // The hint that no password is needed is gone with the password.
                QVERIFY(!child<QLabel>(login, "lblTips")->isVisible());
                QTest::keyClicks(child<QLineEdit>(login, "edtPassword"), QStringLiteral("pw-2026"));
                child<QPushButton>(login, "btnLogin")->click();
            }
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<TfrmMain*>(top); m && m->isVisible()) {
                    order << QStringLiteral("主窗口");
                    m->close();
                }
        });
        poll.start(20);
        QCOMPARE(RunProgram(*qApp, QString()), 0);
        QCOMPARE(order, (QStringList{QStringLiteral("首次使用"), QStringLiteral("登录"), QStringLiteral("主窗口")}));
        QVERIFY(Messages::takeShown().isEmpty()); // no box asked for a new password
        QCOMPARE(RunProgram(*qApp, QString()), 0);
        QCOMPARE(order.mid(3), QStringList{QStringLiteral("登录")});
        SetDesktopFolder(QString());
    }
};

QTEST_MAIN(FirstStartTest)
#include "firststart_qtest.moc"
