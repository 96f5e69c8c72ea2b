// The print settings: loading row 1 of tb_Setting into the shared record, the
// settings window's save round trip, the line rows and decimals reaching the
// entry window, and the desktop-shortcut name.

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "core/settings/DesktopShortcut.h"
#include "core/settings/PrintSettings.h"
#include "windows/settings/SettingFrm.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {
// The entry window as far as the settings reach it: the line grid and the decimals.
class EntryStandIn : public QWidget
{
    Q_OBJECT
public:
    explicit EntryStandIn(QWidget* parent) : QWidget(parent)
    {
        // Starts with 3 rows, a count no test expects, so a later 6, 10 or 13 can only come from
        // the settings window.
        sgAdd = new QTableWidget(3, 4, this);
        sgAdd->setObjectName(QStringLiteral("sgAdd"));
    }
    // Q_INVOKABLE makes the method callable by name through the meta-object, without the caller
    // knowing this class.
    Q_INVOKABLE void SetDecimalDigits(int digits) { decimals = digits; }
    QTableWidget* sgAdd;
    // No test expects -1, so reading 2 or 0 later proves that SetDecimalDigits() was called.
    int decimals = -1;
};

QString shortcutName()
{
    return ReadIniString(QStringLiteral("Main"), QStringLiteral("ShortcutName"), QStringLiteral("<none>"),
                         CONFIG_INI);
}

// Reads row 1 straight from the database, past the shared record. Tests index the result by the
// select order: 3 and 4 are the margins, 5 is SgAddRows. A failed query or a missing row gives an
// empty list.
QStringList storedRow()
{
    Query q;
    if (!GetQuery(
            q, QStringLiteral("select Title, Label, Remark, TopMargin, LeftMargin, SgAddRows, "
                              "DecimalDigits, MoneySymbols, ShowSgProduct from tb_Setting where id = 1")) ||
        q.recordCount() != 1)
        return {};
    QStringList row;
    for (int c = 0; c < q.fieldCount(); ++c)
        row << q.asString(0, c);
    return row;
}
} // namespace

class SettingTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    // Raised by the frmEdit factory, so a test can prove that no entry window was built.
    int entriesCreated = 0;

    static QLineEdit* box(QWidget* w, const char* name) { return child<QLineEdit>(w, name); }
    static void save(QWidget* w) { QTest::mouseClick(child<QPushButton>(w, "btnSave"), Qt::LeftButton); }
    static EntryStandIn* entry()
    {
        return static_cast<EntryStandIn*>(WindowRegistry::instance(QStringLiteral("frmEdit")));
    }
    static TfrmSetting* open()
    {
        auto* w = WindowRegistry::get<TfrmSetting>(QStringLiteral("frmSetting"));
        w->show();
        return w;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        entriesCreated = 0;
        WindowRegistry::registerWindow(QStringLiteral("frmEdit"), [this](QWidget* o) {
            ++entriesCreated;
            return new EntryStandIn(o);
        });
        // Blanks the process-wide record, so values seen in a test come from its own load and not
        // from the test before.
        AppState::Setting = TSetting{};
        // The fixed time makes the save message predictable: it ends in 14:03:27.
        SetClock(QDateTime(QDate(2018, 1, 1), QTime(14, 3, 27)));
    }
    void cleanup()
    {
        // Checked before the reset, because the captured reports belong to env. A test that
        // expects a message box has to take it itself, or the next check fails.
        QCOMPARE(env->reportCount(), 0);
        QCOMPARE(Messages::takeShown().size(), 0); // no box a test did not expect
        env.reset();
    }

    void initSettingFillsTheRecord()
    {
        // Numbers and the flag are bound as text, so InitSetting() has to turn "-3" into -3 and
        // "False" into false.
        QVERIFY(UpdateSQL(
            QStringLiteral("update tb_Setting set Title = ?, Label = ?, Remark = ?, TopMargin = ?, "
                           "LeftMargin = ?, SgAddRows = ?, DecimalDigits = ?, MoneySymbols = ?, "
                           "ShowSgProduct = ? where id = 1"),
            {QStringLiteral("某某培训学校收据"), QStringLiteral("第一联"), QStringLiteral("备注\r\n二行"),
             QStringLiteral("-3"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("0"),
             QStringLiteral("$"), QStringLiteral("False")}));
        QVERIFY(InitSetting());
        const TSetting& s = AppState::Setting;
        QCOMPARE(s.Title, QStringLiteral("某某培训学校收据"));
        QCOMPARE(s.sLabel, QStringLiteral("第一联"));
        QCOMPARE(s.Remark, QStringLiteral("备注\r\n二行"));
        QCOMPARE(s.TopMargin, -3);
        QCOMPARE(s.LeftMargin, 7);
        QCOMPARE(s.SgAddRows, 8);
        QCOMPARE(s.DecimalDigits, 0);
        QCOMPARE(s.MoneySymbols, QStringLiteral("$"));
        QCOMPARE(s.ShowSgProduct, false);

        // Without the row the record keeps what it has.
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_Setting")));
        // The failed load must report false without clearing or half filling the record, so the
        // values of the first load are compared again.
        QVERIFY(!InitSetting());
        QCOMPARE(AppState::Setting.TopMargin, -3);
        QCOMPARE(AppState::Setting.Title, QStringLiteral("某某培训学校收据"));
    }

    void showingLoadsTheControlsAndTheEntryWindow()
    {
        // Built before the settings window is shown, since showing passes the rows and decimals on
        // only to an entry window that already exists.
        EntryStandIn* e = entry();
        auto* w = open();
        QCOMPARE(w->objectName(), QStringLiteral("frmSetting"));
        QCOMPARE(w->windowTitle(), QStringLiteral("系统设置"));
        auto* tabs = child<QTabWidget>(w, "pcSetting");
        QCOMPARE(tabs->count(), 3);
        // Joining the three captions checks both their wording and their order in one comparison.
        QCOMPARE(tabs->tabText(0) + tabs->tabText(1) + tabs->tabText(2),
                 QStringLiteral("抬头设置打印偏移量其它设置"));
        // The delivered row.
        QCOMPARE(box(w, "edtTitle")->text(), QStringLiteral("收款收据"));
        QCOMPARE(box(w, "edtSgAddRows")->text(), QStringLiteral("5"));
        QCOMPARE(child<QComboBox>(w, "cbbDecimalDigits")->currentText(), QStringLiteral("2"));
        QCOMPARE(box(w, "edtMoneySymbols")->text(), QStringLiteral("¥"));
        QVERIFY(child<QCheckBox>(w, "chkShowSgProduct")->isChecked());
        QCOMPARE(box(w, "edtShortcutName")->text(), QStringLiteral("Tallyfern"));
        QCOMPARE(AppState::Setting.SgAddRows, 5);
        QCOMPARE(e->sgAdd->rowCount(), 6); // one title row
        QCOMPARE(e->decimals, 2);
    }

    void showingWithoutEntryWindowLeavesItUnbuilt()
    {
        open();
        // The load must look for an open entry window without asking the registry to build one;
        // the record is filled either way.
        QCOMPARE(entriesCreated, 0);
        QCOMPARE(AppState::Setting.Title, QStringLiteral("收款收据"));
    }

    void saveRoundTrip()
    {
        EntryStandIn* e = entry();
        auto* w = open();
        // The inputs probe the clean-up on saving: the title, the left margin " 12 " and the
        // trailing line break of the remark are trimmed, while the leading space of the money
        // symbol is kept because it is part of what gets printed.
        box(w, "edtTitle")->setText(QStringLiteral("  新抬头 "));
        // The apostrophe would end a string literal if the value were pasted unescaped into the
        // statement.
        box(w, "edtLabel")->setText(QStringLiteral("右侧'标签"));
        child<QPlainTextEdit>(w, "mmRemark")->setPlainText(QStringLiteral("第一行\n第二行\n"));
        box(w, "edtTopMargin")->setText(QStringLiteral("-3"));
        box(w, "edtLeftMargin")->setText(QStringLiteral(" 12 "));
        box(w, "edtSgAddRows")->setText(QStringLiteral("9"));
        child<QComboBox>(w, "cbbDecimalDigits")->setCurrentIndex(0);
        box(w, "edtMoneySymbols")->setText(QStringLiteral(" RMB"));
        child<QCheckBox>(w, "chkShowSgProduct")->setChecked(false);
        save(w);

        QCOMPARE(msg(w), QStringLiteral("提示: 保存成功 14:03:27"));
        QCOMPARE(storedRow(), (QStringList{"新抬头", "右侧'标签", "第一行\n第二行", "-3", "12", "9", "0",
                                           " RMB", "False"}));
        QCOMPARE(AppState::Setting.TopMargin, -3);
        QCOMPARE(AppState::Setting.MoneySymbols, QStringLiteral(" RMB"));
        // 9 line rows plus the title row make 10.
        QCOMPARE(e->sgAdd->rowCount(), 10);
        QCOMPARE(e->decimals, 0);

        // Showing again reloads what was stored.
        w->hide();
        // Emptying the record means the 12 checked below must come from the database. The window
        // is hidden first because show() on a visible window sends no new show event, and nothing
        // would be reloaded.
        AppState::Setting = TSetting{};
        w->show();
        QCOMPARE(box(w, "edtTitle")->text(), QStringLiteral("新抬头"));
        QCOMPARE(box(w, "edtTopMargin")->text(), QStringLiteral("-3"));
        QCOMPARE(child<QComboBox>(w, "cbbDecimalDigits")->currentText(), QStringLiteral("0"));
        QVERIFY(!child<QCheckBox>(w, "chkShowSgProduct")->isChecked());
        QCOMPARE(AppState::Setting.LeftMargin, 12);
    }

    void marginThatIsNoWholeNumberIsSavedAsZero_data()
    {
        // Each row runs the test below once: a number with a fraction, a sign without digits, and
        // no text.
        QTest::addColumn<QString>("typed");
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("lone minus") << "-";
        QTest::newRow("empty") << "";
    }
    void marginThatIsNoWholeNumberIsSavedAsZero()
    {
        QFETCH(QString, typed);
        // Both margins start at 4, so a stored 0 can only be the result of the save.
        QVERIFY(UpdateSQL(QStringLiteral("update tb_Setting set TopMargin = '4', LeftMargin = '4'")));
        auto* w = open();
        box(w, "edtTopMargin")->setText(typed);
        box(w, "edtLeftMargin")->setText(typed);
        save(w);
        // mid(3, 2) cuts TopMargin and LeftMargin out of the stored row.
        QCOMPARE(storedRow().mid(3, 2), (QStringList{"0", "0"}));
        QCOMPARE(AppState::Setting.TopMargin, 0);
    }

    void marginBoxesAreNumberBoxes()
    {
        auto* w = open();
        QLineEdit* top = box(w, "edtTopMargin");
        top->clear();
        // Sent as key presses to exercise the filtering of typed input. The letters are dropped, a
        // minus counts only at the start and a point only once, so "-a3.x5-." leaves -3.5.
        QTest::keyClicks(top, QStringLiteral("-a3.x5-."));
        QCOMPARE(top->text(), QStringLiteral("-3.5"));
    }

    void lineRowsReachTheEntryWindowBeforeSaving()
    {
        EntryStandIn* e = entry();
        auto* w = open();
        QLineEdit* rows = box(w, "edtSgAddRows");
        rows->setText(QStringLiteral("5"));
        // The edit alone resizes the grid, with no save: 12 line rows plus the title row give 13.
        rows->setText(QStringLiteral("12"));
        QCOMPARE(e->sgAdd->rowCount(), 13);
        QCOMPARE(storedRow().at(5), QStringLiteral("5")); // not saved yet

        // The arrows step from the box's number within 1 … 100.
        auto* up = w->findChild<QWidget*>(QStringLiteral("udSgAddRows"))->findChild<QToolButton*>("btnUp");
        // One step takes the box from 12 to 13, and the changed text reaches the grid as 14 rows.
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(rows->text(), QStringLiteral("13"));
        QCOMPARE(e->sgAdd->rowCount(), 14);
        // Moves to the upper limit, where another step must change nothing. It also leaves the
        // grid at 101 rows, which the loop below relies on.
        rows->setText(QStringLiteral("100"));
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(rows->text(), QStringLiteral("100"));

        // A count that is not usable leaves the entry window as it is and is never saved.
        for (const char* bad : {"", "-", "1.5", "0", "101"}) {
            // Covers no text, a lone sign, a fraction, and the first value beyond each end of the
            // range. The grid stays at the 101 rows set by the last usable count, 100.
            rows->setText(QString::fromLatin1(bad));
            QCOMPARE(e->sgAdd->rowCount(), 101);
            save(w);
            // Taking the boxes in each round keeps the count at one per refused save and leaves
            // none for cleanup() to find.
            const auto shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, QStringLiteral("明细录入控件行数必须是 1 到 100 之间的整数"));
            QCOMPARE(storedRow().at(5), QStringLiteral("5"));
            // The bare caption shows that neither success nor failure of a save was reported.
            QCOMPARE(msg(w), QStringLiteral("提示"));
        }
    }

    void saveWithoutTheRowFails()
    {
        auto* w = open();
        // Deleted after the window has loaded, so only the save meets the missing row. An update
        // that changes no row has to count as a failure.
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_Setting")));
        save(w);
        QCOMPARE(msg(w), QStringLiteral("提示: 保存失败 14:03:27"));
    }

    void shortcutNameIsStoredOnEveryChange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Spaces around a name are cut; a name with nothing left, blank or empty, is stored as the
        // default.
        QTest::newRow("trimmed") << " 阳光培训 "
                                 << "阳光培训";
        QTest::newRow("blank") << "   "
                               << "Tallyfern";
        QTest::newRow("empty") << ""
                               << "Tallyfern";
    }
    void shortcutNameIsStoredOnEveryChange()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto* w = open();
        QCOMPARE(shortcutName(), QStringLiteral("Tallyfern")); // showing stores it as well
        // Stores another name first, so that finding the default afterwards proves the second
        // change was written too.
        box(w, "edtShortcutName")->setText(QStringLiteral("旧名称"));
        QCOMPARE(shortcutName(), QStringLiteral("旧名称"));
        box(w, "edtShortcutName")->setText(typed);
        QCOMPARE(shortcutName(), stored);
        QCOMPARE(box(w, "edtShortcutName")->text(), typed); // the box keeps what was typed
    }

    // 备份副本目录: chosen or typed, stored with 保存; a relative path is refused.
    void theSecondBackupFolderIsStoredWithSave()
    {
        const auto stored = [] {
            return ReadIniString(QStringLiteral("Main"), QStringLiteral("BackupCopyFolder"), QString(), CONFIG_INI);
        };
        auto* w = open();
        QCOMPARE(box(w, "edtBackupCopyFolder")->text(), QString());
        Messages::setNextFileName(QStringLiteral("/media/usb/备份"));
        QTest::mouseClick(child<QPushButton>(w, "btnBackupCopyFolder"), Qt::LeftButton);
        QCOMPARE(box(w, "edtBackupCopyFolder")->text(), QStringLiteral("/media/usb/备份"));
        QCOMPARE(stored(), QString()); // not before 保存
        save(w);
        QCOMPARE(stored(), QStringLiteral("/media/usb/备份"));

        box(w, "edtBackupCopyFolder")->setText(QStringLiteral("usb/备份"));
        save(w);
        const QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(QStringLiteral("完整的路径")), qPrintable(shown[0].text));
        QCOMPARE(stored(), QStringLiteral("/media/usb/备份"));

        box(w, "edtBackupCopyFolder")->setText(QStringLiteral("  "));
        save(w);
        QCOMPARE(stored(), QString());
        QVERIFY(msg(w).startsWith(QStringLiteral("提示: 保存成功")));
    }

    // 更换数据库密钥: administrators, after a question; the file then opens with a
    // new random key only, and the data is all there.
    void changingTheDatabaseKey()
    {
        auto* w = open();
        auto* button = child<QPushButton>(w, "btnChangeDBKey");
        const QString old = DatabaseKey();
        // An ordinary user is refused before any question. value(0) yields an empty entry when no
        // box was shown, so the comparison fails instead of reading past the list.
        AppState::CurrentUser.Power = QStringLiteral("普通用户");
        button->click();
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("只有管理员才能更换数据库密钥"));
        AppState::CurrentUser.Power = QStringLiteral("管理员");
        // On the shared store even an administrator gets only a message, and the checks on the key
        // and the file below do not apply.
        if (TestEnv::sharedStore()) { // the server's files are the server's
            button->click();
            QVERIFY(Messages::takeShown().value(0).text.contains(QStringLiteral("PostgreSQL")));
            return;
        }
        button->click(); // answered No
        QCOMPARE(Messages::takeShown().size(), 1);
        QCOMPARE(DatabaseKey(), old);
        // Presets Yes for the next question; the click before had no preset and left the key
        // unchanged.
        Messages::setNextAnswer(true);
        button->click();
        const auto shown = Messages::takeShown();
        // The first box is the question, the second the completion notice.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).caption, QStringLiteral("完成"));
        QVERIFY(shown.at(1).text.contains(QStringLiteral("与电脑分开保存")));
        QVERIFY(DatabaseKey() != old);
        QCOMPARE(DatabaseKey().size(), 64);
        // Checks the file itself and not just the stored key: the new key must open it and the old
        // one must not, which proves the data was encrypted again.
        QVERIFY(KeyThatOpens(env->dbPath(), {DatabaseKey().toUtf8()}));
        QVERIFY(!KeyThatOpens(env->dbPath(), {old.toUtf8()}));
        // Reads through the program's own helper, so its connection has to work with the new key
        // as well.
        QCOMPARE(GetValueList(QStringLiteral("select count(*) from tb_User")), QStringList{QStringLiteral("1")});
    }

    void resetAndCreateShortcut()
    {
        QTemporaryDir desktop;
        // Redirects shortcuts to a temporary folder, so the test leaves the real desktop alone.
        SetDesktopFolder(desktop.path());
        auto* w = open();
        box(w, "edtShortcutName")->setText(QStringLiteral("阳光培训"));
        QTest::mouseClick(child<QPushButton>(w, "btnCreateShortcut"), Qt::LeftButton);
        QVERIFY(QFile::exists(desktop.filePath(QStringLiteral("阳光培训.desktop"))));

        QTest::mouseClick(child<QPushButton>(w, "btnResetShortcutName"), Qt::LeftButton);
        QCOMPARE(box(w, "edtShortcutName")->text(), QStringLiteral("Tallyfern"));
        // The reset has to reach the ini file as well as the box.
        QCOMPARE(shortcutName(), QStringLiteral("Tallyfern"));
        QTest::mouseClick(child<QPushButton>(w, "btnCreateShortcut"), Qt::LeftButton);
        QVERIFY(QFile::exists(desktop.filePath(QStringLiteral("Tallyfern.desktop"))));
        // The folder setting outlives this test, so it is cleared before the temporary folder is
        // deleted.
        SetDesktopFolder(QString());
    }
};

// The Q_OBJECT classes are declared in this .cpp, so their moc output has to be included below for
// the program to link.
QTEST_MAIN(SettingTest)
#include "setting_qtest.moc"
