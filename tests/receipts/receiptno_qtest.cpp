// The numbering window driven by object names: the preview on a pinned clock,
// the key filters, the rights, the width check and a save that updates the rule
// and draws a number into the entry window.

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "windows/receipts/ReceiptNoFrm.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"
#include "core/users/Accounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {
// The entry window as far as this window needs it: the number box.
class EntryStandIn : public QWidget
{
public:
    explicit EntryStandIn(QWidget* parent) : QWidget(parent)
    {
        // The parent owns the box, so this pointer is good only as long as the window exists.
        edtReceiptNo = new QLineEdit(this);
        // Code outside this test cannot know the class, so the box carries an object name it can
        // be found by.
        edtReceiptNo->setObjectName(QStringLiteral("edtReceiptNo"));
    }
    QLineEdit* edtReceiptNo;
};

// Hour, minute, second and millisecond all differ, so a pattern that swaps two of them shows in
// the preview. The one-digit parts also show the zero padding: 9:05:07 must come out as 090507.
QDateTime moment()
{
    return QDateTime(QDate(2018, 1, 1), QTime(9, 5, 7, 123));
}

// The columns of the numbering rule that the tests compare, read from the store and not from the
// window.
struct Rule
{
    QString CustomText, FormatDate;
    // OverAgain is a flag stored as 0 or -1. CurrDay is the day of the last draw written as a
    // number, 20180101 for 1 January 2018, and 0 before the first draw.
    qint64 NumLong, OverAgain, CurrDay, CurrNum;
};

// Reads the rule afresh on each call, so a test sees what was really written and not what the
// controls show.
Rule storedRule()
{
    Query q;
    // A failed query, an empty table and a second row all end in an empty Rule with zero numbers.
    // A match with a non-empty text or a non-zero number therefore also proves that exactly one
    // row exists.
    if (!GetQuery(q, QStringLiteral("select * from tb_ReceiptNO")) || q.recordCount() != 1) return {};
    auto i = [&q](const char* f) { return q.asInteger(0, QString::fromLatin1(f)); };
    return {q.asString(0, QStringLiteral("CustomText")),
            q.asString(0, QStringLiteral("FormatDate")),
            i("NumLong"),
            i("OverAgain"),
            i("CurrDay"),
            i("CurrNum")};
}
} // namespace

class ReceiptNoTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    // Counts runs of the frmEdit factory registered in init(), which tells whether anything built
    // an entry window.
    int entriesCreated = 0;

    static QLineEdit* box(QWidget* w, const char* name) { return child<QLineEdit>(w, name); }
    static QString text(QWidget* w, const char* label) { return child<QLabel>(w, label)->text(); }

    // The user is set before the window is fetched and shown, since the rights must already be in
    // force when open() returns. Only the power differs between tests.
    TfrmReceiptNo* open(const QString& power)
    {
        AppState::CurrentUser =
            TUser{QStringLiteral("1"), QStringLiteral("王老师"), {}, power, QStringLiteral("有效")};
        auto* w = WindowRegistry::get<TfrmReceiptNo>(QStringLiteral("frmReceiptNo"));
        w->show();
        return w;
    }
    // Sends real mouse events, which a disabled button ignores, so a save happens only when a user
    // could have clicked too.
    void save(QWidget* w) { QTest::mouseClick(child<QPushButton>(w, "btnSave"), Qt::LeftButton); }

private Q_SLOTS:
    void init()
    {
        // No user is set up here, because open() supplies one with the rights the test needs.
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        entriesCreated = 0;
        WindowRegistry::registerWindow(QStringLiteral("frmEdit"), [this](QWidget* o) {
            ++entriesCreated;
            return new EntryStandIn(o);
        });
        // Pinned again for each test, as the save test moves the clock forward.
        SetClock(moment());
    }
    void cleanup()
    {
        // Both checks come before the reset because the report count is read from the environment.
        // Tests that expect a box have already emptied the list with takeShown().
        QCOMPARE(env->reportCount(), 0);
        QCOMPARE(Messages::takeShown().size(), 0); // no box a test did not expect
        env.reset();
    }

    void showingLoadsTheStoredRule()
    {
        // All values are changed before the window opens, so none of the texts checked below can
        // be a leftover default.
        QVERIFY(
            UpdateSQL(QStringLiteral("update tb_ReceiptNO set CustomText = ?, FormatDate = ?, NumLong = ?, "
                                     "OverAgain = ?, CurrNum = ?"),
                      {QStringLiteral("XY"), QStringLiteral("yyMMdd"), 6, 0, 42}));
        auto* w = open(PowerSuperAdmin());
        QCOMPARE(w->objectName(), QStringLiteral("frmReceiptNo"));
        QCOMPARE(w->windowTitle(), QStringLiteral("单据编号"));
        QCOMPARE(box(w, "edtCustomText")->text(), QStringLiteral("XY"));
        QCOMPARE(child<QComboBox>(w, "cbbFormatDate")->currentText(), QStringLiteral("yyMMdd"));
        QCOMPARE(box(w, "edtCurrNum")->text(), QStringLiteral("42"));
        QCOMPARE(box(w, "edtNumLong")->text(), QStringLiteral("6"));
        QVERIFY(!child<QCheckBox>(w, "chkOverAgain")->isChecked());
        // The prefix XY, the pinned day as 180101, then 42 padded to the width of six.
        QCOMPARE(text(w, "lblPreview"), QStringLiteral("XY180101000042"));

        // Every showing reloads the rule.
        w->hide();
        // The row changes while the window is hidden, so the new values can reach the controls
        // only through a reload. The value -1 must tick the box just as 0 left it clear.
        QVERIFY(UpdateSQL(QStringLiteral("update tb_ReceiptNO set OverAgain = -1, CurrNum = 7")));
        w->show();
        QCOMPARE(box(w, "edtCurrNum")->text(), QStringLiteral("7"));
        QVERIFY(child<QCheckBox>(w, "chkOverAgain")->isChecked());
    }

    // Every expected preview is the prefix AB, the pinned moment in the given pattern, and the
    // number 5 padded to four digits.
    void previewFollowsTheControls_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("preview");
        QTest::newRow("yyMMdd") << "yyMMdd"
                                << "AB1801010005";
        QTest::newRow("yyyyMMdd") << "yyyyMMdd"
                                  << "AB201801010005";
        QTest::newRow("yyyyMMddHH") << "yyyyMMddHH"
                                    << "AB20180101090005";
        QTest::newRow("yyyyMMddHHmm") << "yyyyMMddHHmm"
                                      << "AB2018010109050005";
        QTest::newRow("yyyyMMddHHmmss") << "yyyyMMddHHmmss"
                                        << "AB201801010905070005";
        // The longest pattern splits into 20180101, 090507 and the milliseconds 123, followed by
        // 0005.
        QTest::newRow("yyyyMMddHHmmssZZZ") << "yyyyMMddHHmmssZZZ"
                                           << "AB201801010905071230005";
        // A pattern of nothing but blanks counts as no pattern, so the number follows the prefix
        // directly. Blanks around real date parts stay, as the next row shows.
        QTest::newRow("blank pattern") << "   "
                                       << "AB0005";
        QTest::newRow("blanks kept") << " yy "
                                     << "AB 18 0005";
    }
    void previewFollowsTheControls()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, preview);
        auto* w = open(PowerSuperAdmin());
        auto* cbb = child<QComboBox>(w, "cbbFormatDate");
        // The six patterns are offered in this order.
        QCOMPARE(cbb->count(), 6);
        QCOMPARE(cbb->itemText(5), QStringLiteral("yyyyMMddHHmmssZZZ"));
        box(w, "edtNumLong")->setText(QStringLiteral("4"));
        box(w, "edtCurrNum")->setText(QStringLiteral("5"));
        // The blanks around the prefix must not reach the preview, unlike those in the pattern.
        box(w, "edtCustomText")->setText(QStringLiteral("  AB "));
        // The edit text is set and no item is chosen, so patterns that are not in the list can be
        // tried as well.
        cbb->setEditText(pattern);
        QCOMPARE(text(w, "lblPreview"), preview);
        // The preview neither draws nor writes.
        QCOMPARE(storedRule().CurrDay, 0);
    }

    // Text is typed key by key in this test, because setText() would go past the filters.
    void keyFiltersLetOnlyTheirDigitsThrough()
    {
        auto* w = open(PowerSuperAdmin());
        QLineEdit* curr = box(w, "edtCurrNum");
        curr->clear();
        // Of these seven keys only 1, 0 and 9 may arrive; the letter, the signs and the blank are
        // dropped.
        QTest::keyClicks(curr, QStringLiteral("1a0-.9 "));
        QCOMPARE(curr->text(), QStringLiteral("109"));
        // Backspace is not a digit, yet the filter has to let it pass or a typing error could not
        // be corrected.
        QTest::keyClick(curr, Qt::Key_Backspace);
        QCOMPARE(curr->text(), QStringLiteral("10"));

        QLineEdit* width = box(w, "edtNumLong");
        width->clear();
        // The width box is stricter: the leading 0 and 1 are swallowed along with the letter,
        // which leaves 52.
        QTest::keyClicks(width, QStringLiteral("0152x"));
        QCOMPARE(width->text(), QStringLiteral("52"));
        QTest::keyClick(width, Qt::Key_Backspace);
        QCOMPARE(width->text(), QStringLiteral("5"));
        QCOMPARE(curr->toolTip(), QStringLiteral("只有超级管理员权限才能更改这个起数"));
        QCOMPARE(width->toolTip(), QStringLiteral("当单据数量超过此长度，则会自动增加1位长度"));
    }

    void currentNumberIsReadOnlyUnlessSuperAdmin_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("super") << PowerSuperAdmin() << false;
        QTest::newRow("admin") << PowerAdmin() << true;
        QTest::newRow("normal") << PowerNormal() << true;
    }
    void currentNumberIsReadOnlyUnlessSuperAdmin()
    {
        QFETCH(QString, power);
        QFETCH(bool, readOnly);
        auto* w = open(power);
        QLineEdit* curr = box(w, "edtCurrNum");
        QCOMPARE(curr->isReadOnly(), readOnly);
        const QString before = curr->text();
        // Keys are needed here, since setText() changes even a read-only box.
        QTest::keyClicks(curr, QStringLiteral("7"));
        // One comparison serves all three rows: the text must stay the same exactly when the box
        // is read-only.
        QCOMPARE(curr->text() == before, readOnly);
    }

    void normalUserIsRefusedTheSave()
    {
        auto* w = open(PowerNormal());
        // Differs from the stored prefix SJ, so a save that got through would show up in the rule
        // below.
        box(w, "edtCustomText")->setText(QStringLiteral("ZZ"));
        save(w);
        // Taking the list also empties it, which cleanup() relies on.
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(shown[0].text, QStringLiteral("只有管理员才能修改单据编号"));
        QCOMPARE(storedRule().CustomText, QStringLiteral("SJ"));
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("提示"));
    }

    void widthBelowTwoDisablesTheSave_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("two") << "2" << true;
        QTest::newRow("twelve") << "12" << true;
    }
    void widthBelowTwoDisablesTheSave()
    {
        QFETCH(QString, width);
        QFETCH(bool, accepted);
        auto* w = open(PowerAdmin());
        // setText() bypasses the key filter, so widths such as 0 and 1 that typing does not
        // produce are tested too.
        box(w, "edtNumLong")->setText(width);
        QCOMPARE(child<QPushButton>(w, "btnSave")->isEnabled(), accepted);
        // A refused width explains itself in the message label. An accepted one is checked by
        // length: SJ20180101 has ten characters, so width 12 must give a preview of 22.
        if (!accepted)
            QCOMPARE(text(w, "lblMsg"), QStringLiteral("必须填写递增数长度一个大于或等于2的数字"));
        else
            QCOMPARE(text(w, "lblPreview").size(), QStringLiteral("SJ20180101").size() + width.toInt());
    }

    void widthMessageUsesTheSchoolsCaption()
    {
        // The caption is changed before the window opens, and must then appear both on its label
        // and inside the width message.
        QVERIFY(UpdateSQL(QStringLiteral("update tb_Translate set ItemIncNumLong = ? where Id = 2"),
                          {QStringLiteral("流水号位数")}));
        auto* w = open(PowerAdmin());
        QCOMPARE(text(w, "ItemIncNumLong"), QStringLiteral("流水号位数"));
        box(w, "edtNumLong")->setText(QStringLiteral("1"));
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("必须填写流水号位数一个大于或等于2的数字"));
        // Going back to a valid width has to enable the button again without reopening the window.
        box(w, "edtNumLong")->setText(QStringLiteral("3"));
        QVERIFY(child<QPushButton>(w, "btnSave")->isEnabled());
    }

    void emptyCurrentNumberIsRejected()
    {
        auto* w = open(PowerSuperAdmin());
        box(w, "edtCurrNum")->clear();
        // A second, valid change shows that the save is refused as a whole: the prefix must not be
        // stored without the number.
        box(w, "edtCustomText")->setText(QStringLiteral("ZZ"));
        save(w);
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("必须填写当前递增数"));
        const Rule r = storedRule();
        QCOMPARE(r.CustomText, QStringLiteral("SJ"));
        QCOMPARE(r.CurrDay, 0); // nothing drawn
    }

    // A save refused for want of a number sends the user here: saving puts the rule row back.
    void saveRestoresAMissingRuleRow()
    {
        // The cast holds because init() registered a factory that builds this class. The window
        // must exist before the save, as the save itself does not create one.
        auto* entry = static_cast<EntryStandIn*>(WindowRegistry::instance(QStringLiteral("frmEdit")));
        QVERIFY(DeleteSQL(QStringLiteral("delete from tb_ReceiptNO")));
        auto* w = open(PowerAdmin());
        box(w, "edtCustomText")->setText(QStringLiteral("SJ"));
        child<QComboBox>(w, "cbbFormatDate")->setEditText(QStringLiteral("yyMMdd"));
        // The box is read-only for this user, but that stops typing only, not setText().
        box(w, "edtCurrNum")->setText(QStringLiteral("3"));
        box(w, "edtNumLong")->setText(QStringLiteral("4"));
        save(w);
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("保存成功09:05:07"));
        // Number 3 is not used by any receipt, so the draw keeps it and pads it to four digits.
        QCOMPARE(entry->edtReceiptNo->text(), QStringLiteral("SJ1801010003"));
        const Rule r = storedRule(); // exactly one row
        QCOMPARE(r.CurrNum, 3);
        QCOMPARE(r.CurrDay, 20180101);
        // The row exists again by now, so this save has to update it and not add a second one.
        save(w);
        QCOMPARE(GetValueList(QStringLiteral("select count(*) from tb_ReceiptNO")),
                 QStringList{QStringLiteral("1")});
    }

    void saveStoresTheRuleAndDrawsIntoTheEntryWindow_data()
    {
        QTest::addColumn<bool>("entryExists");
        QTest::newRow("entry window open") << true;
        QTest::newRow("no entry window yet") << false;
    }
    void saveStoresTheRuleAndDrawsIntoTheEntryWindow()
    {
        QFETCH(bool, entryExists);
        auto* entry = entryExists
                          ? static_cast<EntryStandIn*>(WindowRegistry::instance(QStringLiteral("frmEdit")))
                          : nullptr;
        // The counter the window saves is taken: the draw moves on to the next one.
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values (?)"),
                          {QStringLiteral("K'18010100100")}));

        auto* w = open(PowerSuperAdmin());
        // The apostrophe must survive the update and the search for used numbers, both of which
        // would break if it were pasted into SQL text. The blanks are trimmed before storing.
        box(w, "edtCustomText")->setText(QStringLiteral(" K' "));
        child<QComboBox>(w, "cbbFormatDate")->setEditText(QStringLiteral("yyMMdd"));
        box(w, "edtCurrNum")->setText(QStringLiteral("100"));
        box(w, "edtNumLong")->setText(QStringLiteral("5"));
        child<QCheckBox>(w, "chkOverAgain")->setChecked(false);
        // Moved after the window opened, so the time in the success message can only be that of
        // the save.
        SetClock(QDateTime(QDate(2018, 1, 1), QTime(14, 3, 27)));
        save(w);

        const Rule r = storedRule();
        QCOMPARE(r.CustomText, QStringLiteral("K'"));
        QCOMPARE(r.FormatDate, QStringLiteral("yyMMdd"));
        QCOMPARE(r.NumLong, 5);
        QCOMPARE(r.OverAgain, 0);
        // Number 100 would give K'18010100100, which the receipt inserted above already carries,
        // so 101 is drawn and stored.
        QCOMPARE(r.CurrNum, 101);
        QCOMPARE(r.CurrDay, 20180101);
        QCOMPARE(text(w, "lblMsg"), QStringLiteral("保存成功14:03:27"));
        if (entry) QCOMPARE(entry->edtReceiptNo->text(), QStringLiteral("K'18010100101"));
        QCOMPARE(entriesCreated, entryExists ? 1 : 0); // the save never builds the entry window
        QVERIFY(w->isVisible());

        // Switching the daily restart on is stored as -1.
        child<QCheckBox>(w, "chkOverAgain")->setChecked(true);
        save(w);
        QCOMPARE(storedRule().OverAgain, -1);
    }
};

QTEST_MAIN(ReceiptNoTest)
#include "receiptno_qtest.moc"
