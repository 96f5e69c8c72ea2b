// The guide that comes with the program: where it is found, that every window
// has its section in it, what F1 and 使用帮助 open, and the page that keeps the
// section when the desktop opens a local file.

#include "app/MainFrm.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/settings/Guide.h"
#include "report/ReportEngine.h"
#include "report/CalibrationSheet.h"
#include "support/WindowTestEnv.h"
#include "widgets/GuideHelp.h"
#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "widgets/WindowRegistry.h"
#include "windows/designer/DesignerFrm.h"
#include "windows/masterdata/ImportProductFrm.h"
#include "windows/masterdata/ImportStudentFrm.h"
#include "windows/report/PreviewFrm.h"
#include "windows/settings/CalibrateFrm.h"
#include "windows/settings/FirstStartFrm.h"
#include "windows/users/LoginFrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The ids and the pictures of the delivered guide.
QSet<QString> guideMatches(const QString& pattern)
{
    QSet<QString> found;
    const QString page = readText(QStringLiteral(TF_GUIDE_SOURCE_DIR "/index.html"));
    auto it = QRegularExpression(pattern).globalMatch(page);
    while (it.hasNext()) found << it.next().captured(1);
    return found;
}

// A guide beside the program: a copy of the delivered page.
void placeGuide(const QString& programDir)
{
    QVERIFY(QDir().mkpath(programDir + QStringLiteral("guide")));
    QVERIFY(QFile::copy(QStringLiteral(TF_GUIDE_SOURCE_DIR "/index.html"), programDir + QStringLiteral("guide/index.html")));
}

// The section address the opener gets for an anchor, from the guide beside the program.
QString besideProgram(const QString& programDir, const QString& anchor)
{
    QUrl url = QUrl::fromLocalFile(QDir::cleanPath(programDir + QStringLiteral("guide/index.html")));
    url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
}
} // namespace

class GuideTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    QStringList opened;

    // F1 pressed on the widget; what was opened for it.
    QString f1On(QWidget* window, QWidget* focus)
    {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 3000))
            return QStringLiteral("window not active");
        focus->setFocus();
        opened.clear();
        QTest::keyClick(focus, Qt::Key_F1);
        return opened.value(0);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::SuperAdmin);
        opened.clear();
        SetShellOpener([this](const QString& target) { opened << target; });
    }
    void cleanup()
    {
        SetShellOpener(nullptr);
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    // Each window of the program has a section of its own, and the guide has it;
    // every picture the page shows is delivered beside it.
    void everyWindowHasItsSectionInTheGuide()
    {
        const QSet<QString> ids = guideMatches(QStringLiteral("id=\"([a-z-]+)\""));
        QVERIFY(ids.size() > 20);
        const QStringList keys{
            "frmList", "frmEdit", "frmDeleted", "frmStat", "frmStudent", "frmProduct", "frmSetting", "frmLogo",
            "frmQRCode", "frmTranslate", "frmReceiptNo", "frmUser", "frmEditPassword", "frmAudit", "frmReceiptLog",
            "frmVerify", "frmDeveloper", "BaseData:tb_School", "BaseData:tb_Grade", "BaseData:tb_Major",
            "BaseData:tb_Teacher", "BaseData:tb_Classtime", "BaseData:tb_Classroom", "BaseData:tb_Paytype",
            "BaseData:tb_Accountant", "BaseData:tb_Cashier", "BaseData:tb_Remark", "BaseData:tb_Status",
            "BaseData:tb_Discount"};
        QStringList names;
        for (const QString& key : keys) {
            QWidget* w = WindowRegistry::instance(key);
            QVERIFY2(w, qPrintable(key));
            names << w->objectName();
        }
        TfrmMain main;
        TfrmLogin login;
        TfrmFirstStart firstStart;
        TfrmDesigner designer;
        TfrmImportStudent importStudents([] {}, nullptr);
        TfrmImportProduct importProducts([] {}, nullptr);
        const report::PreparedReport pages = report::PrepareCalibrationSheet(report::MakeCalibrationSheet(148, 210, 0, 0));
        TfrmPreview preview(pages);
        TfrmCalibrate calibrate(report::MakeCalibrationSheet(148, 210, 0, 0));
        for (QWidget* w : std::initializer_list<QWidget*>{&main, &login, &firstStart, &designer, &importStudents,
                                                          &importProducts, &preview, &calibrate})
            names << w->objectName();
        for (const QString& name : names) {
            const QString anchor = GuideAnchor(name);
            QVERIFY2(!anchor.isEmpty(), qPrintable(name + QStringLiteral(" has no section")));
            QVERIFY2(ids.contains(anchor), qPrintable(name + QStringLiteral(": no id ") + anchor));
        }
        QCOMPARE(GuideAnchor(QStringLiteral("frmNoSuchWindow")), QString());

        const QSet<QString> pictures = guideMatches(QStringLiteral("<img src=\"([^\"]+)\""));
        QVERIFY(!pictures.isEmpty());
        for (const QString& picture : pictures) {
            QVERIFY2(!picture.contains(u':') && !picture.contains(u'/'), qPrintable(picture)); // nothing from outside
            QVERIFY2(QFile::exists(QStringLiteral(TF_GUIDE_SOURCE_DIR "/") + picture), qPrintable(picture));
        }
    }

    // F1 opens the guide beside the program at the section of what has the focus:
    // the tab in front of the main window, a dialog, the preview.
    void f1OpensTheSectionOfTheWindowInFront()
    {
        placeGuide(env->dir());
        TfrmMain main;
        auto* tabs = main.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        QWidget* entry = main.findChild<QWidget*>(QStringLiteral("frmEdit"));
        QWidget* list = main.findChild<QWidget*>(QStringLiteral("frmList"));
        tabs->setCurrentWidget(main.findChild<QWidget*>(QStringLiteral("TabSheetEdit")));
        QCOMPARE(f1On(&main, entry->findChild<QLineEdit*>(QStringLiteral("edtReceiptNo"))),
                 besideProgram(env->dir(), QStringLiteral("entry")));
        tabs->setCurrentWidget(main.findChild<QWidget*>(QStringLiteral("TabSheetList")));
        QCOMPARE(f1On(&main, list->findChild<QLineEdit*>()), besideProgram(env->dir(), QStringLiteral("history")));
        // Focus outside both tabs: the main window's own section.
        QCOMPARE(f1On(&main, tabs->tabBar()), besideProgram(env->dir(), QStringLiteral("main-window")));

        auto* settings = WindowRegistry::instance(QStringLiteral("frmSetting"));
        QCOMPARE(f1On(settings, settings->findChild<QLineEdit*>(QStringLiteral("edtTitle"))),
                 besideProgram(env->dir(), QStringLiteral("settings")));
        settings->hide();
        const report::PreparedReport pages = report::PrepareCalibrationSheet(report::MakeCalibrationSheet(148, 210, 0, 0));
        TfrmPreview preview(pages, &main);
        QCOMPARE(f1On(&preview, &preview), besideProgram(env->dir(), QStringLiteral("print")));
        QVERIFY(Messages::takeShown().isEmpty());

        // 使用帮助 opens the guide at its top.
        main.findChild<QAction*>(QStringLiteral("mniHelp"))->trigger();
        QCOMPARE(opened.last(), besideProgram(env->dir(), QString()).remove(u'#'));
    }

    // A school's or support's page set as HelpUrl takes the place of the guide;
    // F1 adds the section to it.
    void helpUrlSendsHelpElsewhere()
    {
        placeGuide(env->dir());
        QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("HelpUrl"),
                               QStringLiteral("https://help.example.edu.cn/tallyfern/"), CONFIG_INI));
        TfrmMain main;
        main.findChild<QAction*>(QStringLiteral("mniHelp"))->trigger();
        QCOMPARE(opened, QStringList{QStringLiteral("https://help.example.edu.cn/tallyfern/")});
        auto* stat = WindowRegistry::instance(QStringLiteral("frmStat"));
        QCOMPARE(f1On(stat, stat), QStringLiteral("https://help.example.edu.cn/tallyfern/#statistics"));
        stat->hide();
        // An address with a section of its own keeps it.
        QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("HelpUrl"),
                               QStringLiteral("https://help.example.edu.cn/faq#top"), CONFIG_INI));
        QCOMPARE(HelpAddress(QStringLiteral("entry")), QStringLiteral("https://help.example.edu.cn/faq#top"));
    }

    // Beside the program comes first; without a guide anywhere, help says where it looked.
    void withoutAGuideHelpSaysWhereItLooked()
    {
        QCOMPARE(GuideFolders().value(0), env->dir() + QStringLiteral("guide"));
        if (!GuidePath().isEmpty()) QSKIP("a guide is installed on this computer");
        TfrmMain main;
        main.findChild<QAction*>(QStringLiteral("mniHelp"))->trigger();
        QVERIFY(opened.isEmpty());
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.startsWith(QStringLiteral("没有找到使用帮助")));
        QVERIFY(shown[0].text.contains(QDir::toNativeSeparators(env->dir() + QStringLiteral("guide"))));
        QVERIFY(shown[0].text.contains(QStringLiteral("/usr/share/tallyfern/guide")));

        placeGuide(env->dir());
        QCOMPARE(GuidePath(), env->dir() + QStringLiteral("guide"));
        QCOMPARE(GuideUrl(QStringLiteral("entry")), besideProgram(env->dir(), QStringLiteral("entry")));
    }

    // The desktop's opener drops the section of a local page; the small page
    // written in its place sends the browser on to it.
    void pageThatKeepsTheSection()
    {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const QString url = QStringLiteral("file:///usr/share/tallyfern/guide/index.html#recycle-bin");
        const QString page = PageOpeningSection(url);
        QVERIFY(page.startsWith(cache.path()));
        QVERIFY(page.endsWith(QStringLiteral("section-recycle-bin.html")));
        const QString text = readText(page);
        QVERIFY2(text.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=") + url + u'"'),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<a href=\"") + url + u'"'));
        // A section name never leaves the cache folder.
        QVERIFY(PageOpeningSection(QStringLiteral("file:///x/index.html#../../evil")).startsWith(cache.path() + u'/'));
        QVERIFY(!PageOpeningSection(QStringLiteral("file:///x/index.html#../../evil")).contains(QStringLiteral("..")));
        qunsetenv("XDG_CACHE_HOME");
    }
};

QTEST_MAIN(GuideTest)
#include "guide_qtest.moc"
