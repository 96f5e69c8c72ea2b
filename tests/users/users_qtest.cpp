// The user window driven offscreen by object names: adding, changing and
// deleting accounts, the one super administrator, and who sees the window.

#include "app/MainFrm.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "support/WindowTestEnv.h"
#include "core/users/Accounts.h"
#include "core/users/PasswordHash.h"
#include "windows/users/UserFrm.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {
// A tb_User record as the database holds it. rows tells a missing account (0, all texts empty)
// from one stored with empty fields; with several matches the texts come from the first.
struct StoredUser
{
    int rows = 0;
    QString id, password, power, status;
};

// Reads past the window, so a test compares what was stored and not what the grid shows. A failed
// query also returns rows 0 and thus looks like a missing account.
StoredUser stored(const QString& name)
{
    StoredUser u;
    Query q;
    if (!GetQuery(q, QStringLiteral("select ID, Password, Power, Status from tb_User where RealName = ?"),
                  {name}))
        return u;
    u.rows = q.recordCount();
    if (u.rows > 0) {
        u.id = q.asString(0, QStringLiteral("ID"));
        u.password = q.asString(0, QStringLiteral("Password"));
        u.power = q.asString(0, QStringLiteral("Power"));
        u.status = q.asString(0, QStringLiteral("Status"));
    }
    return u;
}

// An empty result turns into 0, which cannot be mistaken for the one account the prepared database
// holds.
int accountCount()
{
    return GetValueList(QStringLiteral("select count(*) from tb_User")).value(0).toInt();
}

// The window as the user sees it: shown (so the showing steps ran), its parts by object name.
struct UserWindow
{
    TfrmUser w;
    UserWindow() { w.show(); }
    // Finds a part by type and name together. The default type QWidget lets enabled() ask about
    // buttons and combo boxes alike.
    template <class T = QWidget> T* get(const char* name)
    {
        return w.findChild<T*>(QString::fromLatin1(name));
    }
    QTableWidget* sg() { return get<QTableWidget>("sg"); }
    QString msg() { return get<QLabel>("lblMsg")->text(); }
    bool enabled(const char* name) { return get(name)->isEnabled(); }
    // A disabled button ignores the click, which the test of the super administrator relies on
    // when it clicks "btnDelete".
    void click(const char* name) { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    void fill(const QString& name, const QString& password, const QString& confirm)
    {
        get<QLineEdit>("edtRealname")->setText(name);
        get<QLineEdit>("edtPassword")->setText(password);
        get<QLineEdit>("edtConfPassword")->setText(confirm);
    }
    // Reads the cells of one column from top to bottom, hidden columns included. Each cell must
    // have an item, as the pointer is used unchecked.
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 0; r < sg()->rowCount(); ++r)
            out << sg()->item(r, c)->text();
        return out;
    }
    // Clicks the grid row of the account; false when it is not listed.
    bool choose(const QString& name)
    {
        // Column 2 holds the account names, and indexOf compares whole cells: "张三" does not find
        // "张三丰".
        const int r = column(2).indexOf(name);
        if (r < 0) return false;
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the table. The cell in column 0 stands for its whole row.
        QTest::mouseClick(sg()->viewport(), Qt::LeftButton, {},
                          sg()->visualItemRect(sg()->item(r, 0)).center());
        return true;
    }
    // Types the same password twice, so a refusal comes from something other than the comparison.
    // Success is read from the label, which also holds the reason for a refusal when this returns
    // false.
    bool add(const QString& name, const QString& password, const QString& power = QStringLiteral("普通用户"))
    {
        fill(name, password, password);
        get<QComboBox>("cbbPower")->setCurrentText(power);
        click("btnAdd");
        return msg() == QStringLiteral("提示: 增加成功");
    }
};
} // namespace

// Each case builds its own window on a fresh database with one account, the super administrator,
// so the counts expected below start from 1.
class UsersTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    // No user is signed in, as most cases drive the user window directly; the one that opens the
    // main window sets CurrentUser itself.
    void init() { env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser); }
    void cleanup()
    {
        // takeShown empties the record as it returns it, so a case that expects a box has to take
        // it before it ends.
        QCOMPARE(Messages::takeShown().size(), 0); // no box a test did not expect
        env.reset();
    }

    void layoutAndFirstShowing()
    {
        UserWindow u;
        QCOMPARE(u.w.objectName(), QStringLiteral("frmUser"));
        QCOMPARE(u.w.windowTitle(), QStringLiteral("用户管理"));
        QTableWidget* sg = u.sg();
        QStringList headers;
        for (int c = 0; c < sg->columnCount(); ++c)
            headers << sg->horizontalHeaderItem(c)->text();
        // The extra parentheses keep the commas of the list from being read as separate macro
        // arguments.
        QCOMPARE(headers, (QStringList{"序号", "ID", "用户名", "权限", "状态"}));
        QVERIFY(sg->isColumnHidden(1));
        QCOMPARE(sg->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(sg->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(sg->rowHeight(0), 30);
        QCOMPARE(u.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("用户: 1"));
        QCOMPARE(u.get<QGroupBox>("GroupBox2")->title(), QStringLiteral("编辑"));
        QCOMPARE(u.column(2), QStringList{QStringLiteral("超级管理员")});
        // The hidden column is filled all the same: it carries the database ID of the account in
        // each row.
        QCOMPARE(u.column(1), QStringList{stored(QStringLiteral("超级管理员")).id});
        QCOMPARE(u.msg(), QStringLiteral("提示"));
        // Buttons from left to right inside "编辑".
        const QStringList order = {"btnCancel", "btnDelete", "btnEdit", "btnAdd"};
        const QStringList captions = {"取消", "删除", "修改", "增加"};
        for (int i = 0; i < order.size(); ++i) {
            auto* b = u.w.findChild<QPushButton*>(order[i]);
            QCOMPARE(b->text(), captions[i]);
            QVERIFY(u.get("GroupBox2")->isAncestorOf(b));
            // Both positions are mapped to the window, so the comparison does not depend on which
            // widget each button sits in. Each button must start to the right of the one before
            // it.
            if (i > 0)
                QVERIFY(u.w.findChild<QPushButton*>(order[i - 1])->mapTo(&u.w, QPoint()).x() <
                        b->mapTo(&u.w, QPoint()).x());
        }
        // Nothing chosen yet: nothing to change or delete.
        QVERIFY(u.enabled("btnAdd") && u.enabled("btnCancel"));
        QVERIFY(!u.enabled("btnEdit") && !u.enabled("btnDelete"));
        // A click outside the rows chooses nothing.
        QTest::mouseClick(u.sg()->viewport(), Qt::LeftButton, {},
                          QPoint(5, u.sg()->viewport()->height() - 5));
        // This relies on a viewport clearly taller than the single row of 30 pixels: only then
        // does a point 5 pixels above its lower edge lie outside the rows.
        QVERIFY(!u.enabled("btnEdit"));
    }

    void addStoresAHashThatSignsIn()
    {
        UserWindow u;
        // The blanks are trimmed before the comparison, so " pw-1 " and "pw-1" agree. What gets
        // hashed is the trimmed text, as the sign-in with "pw-1" shows further down.
        u.fill(QStringLiteral("张三"), QStringLiteral(" pw-1 "), QStringLiteral("pw-1"));
        // Entry 1 is 管理员, between 普通用户 at the start of the list and 超级管理员 at its end; the stored
        // power is checked against it below.
        u.get<QComboBox>("cbbPower")->setCurrentIndex(1);
        u.click("btnAdd");
        QCOMPARE(u.msg(), QStringLiteral("提示: 增加成功"));
        const StoredUser s = stored(QStringLiteral("张三"));
        QCOMPARE(s.rows, 1);
        QVERIFY2(s.password.startsWith(QStringLiteral("$argon2id$")), qPrintable(s.password));
        QCOMPARE(s.power, QStringLiteral("管理员"));
        QCOMPARE(s.status, QStringLiteral("有效"));
        const auto user = CheckLogin(QStringLiteral("张三"), QStringLiteral("pw-1"));
        QVERIFY(user);
        QCOMPARE(user->Power, QStringLiteral("管理员"));
        // A password was set, so an empty one must not open the account.
        QVERIFY(!CheckLogin(QStringLiteral("张三"), QString()));
        // The list is filled again, numbered, and never shows a password.
        QCOMPARE(u.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("用户: 2"));
        // Column 0 is a running number from 1 and not the ID.
        QCOMPARE(u.column(0), (QStringList{"1", "2"}));
        QVERIFY(u.column(2).contains(QStringLiteral("张三")));
        // Goes through the hidden column as well, since a hash there would still be in the window.
        for (int c = 0; c < u.sg()->columnCount(); ++c)
            for (const QString& cell : u.column(c))
                QVERIFY(!cell.contains(QStringLiteral("argon2")));
        // The form is cleared.
        QVERIFY(u.get<QLineEdit>("edtRealname")->text().isEmpty());
        QVERIFY(u.get<QLineEdit>("edtPassword")->text().isEmpty());
        // The power falls back from the chosen 管理员 to the first entry.
        QCOMPARE(u.get<QComboBox>("cbbPower")->currentText(), QStringLiteral("普通用户"));
    }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        // The passwords are compared before the name is looked up.
        QTest::newRow("different passwords, name in use")
            << QStringLiteral("超级管理员") << "a"
            << "b" << QStringLiteral("提示: 两次输入的密码不相同");
        // "ab" begins with "a", so a comparison of the beginnings alone would wrongly accept this
        // row.
        QTest::newRow("different passwords, new name")
            << QStringLiteral("王五") << "a"
            << "ab" << QStringLiteral("提示: 两次输入的密码不相同");
        QTest::newRow("name in use") << QStringLiteral("超级管理员") << "a"
                                     << "a" << QStringLiteral("提示: 用户名已存在:超级管理员");
        // Two empty passwords agree, so the check goes on to the name. It is trimmed before the
        // lookup, and the message quotes it without the blanks.
        QTest::newRow("name in use, blanks around") << QStringLiteral("  超级管理员 ") << ""
                                                    << "" << QStringLiteral("提示: 用户名已存在:超级管理员");
    }
    void addRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        UserWindow u;
        u.fill(name, password, confirm);
        u.click("btnAdd");
        QCOMPARE(u.msg(), message);
        // Still the prepared account alone: a refusal must not leave a row behind.
        QCOMPARE(accountCount(), 1);
        // The box keeps the name exactly as typed, with the blanks that the lookup ignored.
        QCOMPARE(u.get<QLineEdit>("edtRealname")->text(), name); // the form stays for correction
    }

    void aNameIsFreeOnlyOnce_data()
    {
        QTest::addColumn<QString>("name");
        // An apostrophe would end the text early if the name were pasted into the SQL statement
        // instead of being bound to it.
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien");
        // The empty name is treated like any other: it can be taken once and is then in use.
        QTest::newRow("empty") << QString();
    }
    void aNameIsFreeOnlyOnce()
    {
        QFETCH(QString, name);
        UserWindow u;
        QVERIFY(u.add(name, QStringLiteral("x")));
        // add() fills the form anew, which matters because the first success has cleared it.
        QVERIFY(!u.add(name, QStringLiteral("x")));
        QCOMPARE(u.msg(), QStringLiteral("提示: 用户名已存在:") + name);
        QCOMPARE(stored(name).rows, 1);
        // The second attempt was turned down by the lookup and not by a failing statement, which
        // would have been reported.
        QCOMPARE(env->reportCount(), 0);
    }

    void editWritesTheChosenAccount()
    {
        UserWindow u;
        // Two accounts are needed here: a change that hit more than the chosen row would show in
        // the other one.
        QVERIFY(u.add(QStringLiteral("张三"), QStringLiteral("old"), QStringLiteral("管理员")));
        QVERIFY(u.add(QStringLiteral("李四"), QStringLiteral("li")));
        // The ID is kept to show later that the rename changed this row and did not add a new one.
        const QString id = stored(QStringLiteral("张三")).id;

        QVERIFY(u.choose(QStringLiteral("张三")));
        QCOMPARE(u.get<QLineEdit>("edtRealname")->text(), QStringLiteral("张三"));
        QCOMPARE(u.get<QComboBox>("cbbPower")->currentText(), QStringLiteral("管理员"));
        QCOMPARE(u.get<QComboBox>("cbbStatus")->currentText(), QStringLiteral("有效"));
        // A chosen account can be changed or deleted, while adding stays off until the choice is
        // dropped.
        QVERIFY(!u.enabled("btnAdd") && u.enabled("btnEdit") && u.enabled("btnDelete"));
        QVERIFY(u.enabled("cbbPower") && u.enabled("cbbStatus"));

        // Different passwords change nothing.
        u.fill(QStringLiteral("张三丰"), QStringLiteral("a"), QStringLiteral("b"));
        u.click("btnEdit");
        QCOMPARE(u.msg(), QStringLiteral("提示: 两次输入的密码不相同"));
        // The row is still found under its old name, so the new name was not written ahead of the
        // password check.
        QCOMPARE(stored(QStringLiteral("张三")).rows, 1);

        // All three texts are trimmed: the name becomes "张三丰", and "new " and " new" agree as
        // "new".
        u.fill(QStringLiteral(" 张三丰 "), QStringLiteral("new "), QStringLiteral(" new"));
        u.get<QComboBox>("cbbStatus")->setCurrentIndex(1);
        u.click("btnEdit");
        QCOMPARE(u.msg(), QStringLiteral("提示: 修改成功"));
        const StoredUser s = stored(QStringLiteral("张三丰"));
        QCOMPARE(s.id, id);
        QCOMPARE(s.power, QStringLiteral("管理员"));
        QCOMPARE(s.status, QStringLiteral("失效"));
        // Tests the hash by itself, apart from the account's status, which this change has just
        // set to 失效.
        QVERIFY(VerifyPassword(s.password, QStringLiteral("new")));
        QVERIFY(!VerifyPassword(s.password, QStringLiteral("old")));
        QVERIFY(!ValidAccountNames().contains(QStringLiteral("张三丰"))); // out of the sign-in list
        QVERIFY(VerifyPassword(stored(QStringLiteral("李四")).password,
                               QStringLiteral("li"))); // others untouched
        QVERIFY(u.column(2).contains(QStringLiteral("张三丰")));
        // A successful change drops the choice and returns the buttons to adding.
        QVERIFY(u.enabled("btnAdd") && !u.enabled("btnEdit") && !u.enabled("btnDelete"));

        // Empty password boxes change the power and keep the stored password.
        QVERIFY(u.choose(QStringLiteral("李四")));
        const QString before = stored(QStringLiteral("李四")).password;
        u.get<QComboBox>("cbbPower")->setCurrentText(QStringLiteral("管理员"));
        u.click("btnEdit");
        QCOMPARE(u.msg(), QStringLiteral("提示: 修改成功"));
        QCOMPARE(stored(QStringLiteral("李四")).power, QStringLiteral("管理员"));
        // The stored texts are compared, so even the same password hashed again with another salt
        // would be noticed.
        QCOMPARE(stored(QStringLiteral("李四")).password, before);
        QVERIFY(CheckLogin(QStringLiteral("李四"), QStringLiteral("li")));
        // The empty boxes mean "keep the password"; they must not have been stored as an empty
        // one.
        QVERIFY(!CheckLogin(QStringLiteral("李四"), QString()));
    }

    void deleteRemovesTheChosenAccount()
    {
        UserWindow u;
        // Two empty password boxes agree, so an account can be added without a password.
        QVERIFY(u.add(QStringLiteral("张三"), QString()));
        QVERIFY(u.add(QStringLiteral("李四"), QString()));
        QVERIFY(u.choose(QStringLiteral("张三")));
        u.click("btnDelete");
        QCOMPARE(u.msg(), QStringLiteral("提示: 删除成功"));
        QCOMPARE(stored(QStringLiteral("张三")).rows, 0);
        QCOMPARE(stored(QStringLiteral("李四")).rows, 1);
        // The order counts as well: the account added later is listed above the prepared one.
        QCOMPARE(u.column(2), (QStringList{"李四", "超级管理员"}));
        // One prepared account and two added make three, less the deleted one.
        QCOMPARE(u.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("用户: 2"));
        QVERIFY(u.enabled("btnAdd") && !u.enabled("btnEdit") && !u.enabled("btnDelete"));
        // The name of the deleted account must not stay in the form, where "btnAdd" is enabled
        // again.
        QVERIFY(u.get<QLineEdit>("edtRealname")->text().isEmpty());
    }

    void theSuperAdministratorIsRenamedButNeverDeleted()
    {
        UserWindow u;
        QVERIFY(u.add(QStringLiteral("张三"), QString()));
        QVERIFY(u.choose(QStringLiteral("张三")));
        // Moves the choice from an account that may be deleted to one that may not, so the delete
        // button has to be switched off again and not merely left off.
        QVERIFY(u.choose(QStringLiteral("超级管理员")));
        QCOMPARE(u.get<QComboBox>("cbbPower")->currentText(), QStringLiteral("超级管理员"));
        QVERIFY(!u.enabled("btnDelete") && !u.enabled("btnAdd") && u.enabled("btnEdit"));
        QVERIFY(!u.enabled("cbbPower") && !u.enabled("cbbStatus"));
        QCOMPARE(Messages::takeShown().size(), 0); // selecting its power is not the user's choice
        // The button is disabled at this point, so the click must have no effect on the table.
        u.click("btnDelete");
        QCOMPARE(stored(QStringLiteral("超级管理员")).rows, 1);

        // "取消" lets go of it.
        u.click("btnCancel");
        // The power box was locked for the super administrator and has to be usable again for a
        // new account.
        QVERIFY(u.enabled("btnAdd") && u.enabled("cbbPower") && !u.enabled("btnEdit") &&
                !u.enabled("btnDelete"));

        QVERIFY(u.choose(QStringLiteral("超级管理员")));
        const QString id = stored(QStringLiteral("超级管理员")).id;
        // Only the name and the password can change here, as the power and status boxes are locked
        // for this account.
        u.fill(QStringLiteral("校长"), QStringLiteral("boss"), QStringLiteral("boss"));
        u.click("btnEdit");
        QCOMPARE(u.msg(), QStringLiteral("提示: 修改成功"));
        const StoredUser s = stored(QStringLiteral("校长"));
        QCOMPARE(s.id, id);
        // Power and status must survive the change although their boxes were disabled; losing this
        // power would leave the system without a super administrator.
        QCOMPARE(s.power, QStringLiteral("超级管理员"));
        QCOMPARE(s.status, QStringLiteral("有效"));
        // The new name and the new password have to work together in the real sign-in check.
        const auto user = CheckLogin(QStringLiteral("校长"), QStringLiteral("boss"));
        QVERIFY(user);
        QCOMPARE(user->Power, QStringLiteral("超级管理员"));
    }

    void choosingSuperAdministratorPowerIsUndone_data()
    {
        QTest::addColumn<QString>("chosen"); // account clicked first; empty: none
        QTest::addColumn<QString>("restored");
        // With no account chosen, the box returns to the first entry, which an empty form shows.
        QTest::newRow("nothing chosen") << QString() << QStringLiteral("普通用户");
        // This account is added with 管理员 below, so returning to 普通用户 regardless of the choice
        // would fail here.
        QTest::newRow("administrator chosen") << QStringLiteral("张三") << QStringLiteral("管理员");
        QTest::newRow("ordinary user chosen") << QStringLiteral("李四") << QStringLiteral("普通用户");
    }
    void choosingSuperAdministratorPowerIsUndone()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, restored);
        UserWindow u;
        QVERIFY(u.add(QStringLiteral("张三"), QString(), QStringLiteral("管理员")));
        QVERIFY(u.add(QStringLiteral("李四"), QString()));
        if (!chosen.isEmpty()) QVERIFY(u.choose(chosen));
        auto* power = u.get<QComboBox>("cbbPower");
        // A key press counts as the user's choice and makes the combo box emit activated; setting
        // the entry from code does not emit that signal.
        QTest::keyClick(power, Qt::Key_End); // the last entry, as a user picks it
        // In test mode the box is recorded and does not wait for an answer. Taking it here also
        // leaves nothing for cleanup() to complain about.
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(shown[0].text, QStringLiteral("只能存在一个【超级管理员】"));
        QCOMPARE(power->currentText(), restored);
        // An ordinary choice passes without a hint.
        QTest::keyClick(power, Qt::Key_Home);
        // A second box would not be noticed by this line, but cleanup() would find it in the
        // record.
        QCOMPARE(power->currentText(), QStringLiteral("普通用户"));
    }

    void showingAgainRefillsAndKeepsTheForm()
    {
        UserWindow u;
        QVERIFY(u.add(QStringLiteral("张三"), QString()));
        QVERIFY(u.choose(QStringLiteral("张三")));
        // The table is changed while the window is hidden, so the new account can appear only if
        // showing the window reads the list again.
        u.w.hide();
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_User (RealName, Power, Status) values (?, ?, ?)"),
                        {QStringLiteral("王五"), QStringLiteral("普通用户"), QStringLiteral("有效")}));
        u.w.show();
        // The super administrator, 张三 added through the window and 王五 inserted behind it.
        QCOMPARE(u.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("用户: 3"));
        QVERIFY(u.column(2).contains(QStringLiteral("王五")));
        QCOMPARE(u.get<QLineEdit>("edtRealname")->text(), QStringLiteral("张三"));
        // The choice outlives the refilled grid: 张三 is still in the form and can still be deleted.
        QVERIFY(u.enabled("btnDelete"));
    }

    void onlyTheSuperAdministratorSeesUserManagement_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<bool>("visible");
        QTest::newRow("super administrator") << QStringLiteral("超级管理员") << true;
        QTest::newRow("administrator") << QStringLiteral("管理员") << false;
        QTest::newRow("ordinary user") << QStringLiteral("普通用户") << false;
    }
    void onlyTheSuperAdministratorSeesUserManagement()
    {
        QFETCH(QString, power);
        QFETCH(bool, visible);
        // The user is set before the main window is built. That window is never shown here, so its
        // menu has to follow the rights from construction on.
        AppState::CurrentUser =
            TUser{QStringLiteral("1"), QStringLiteral("某人"), {}, power, QStringLiteral("有效")};
        TfrmMain main;
        auto* users = main.findChild<QAction*>(QStringLiteral("mniUserManager"));
        QCOMPARE(users->isVisible(), visible);
        if (visible) {
            QVERIFY(users->isEnabled()); // registered
            users->trigger();
            // The lookup starts at the main window, so the user window must have been created
            // below it and not below the owner widget of env.
            auto* w = main.findChild<TfrmUser*>(QStringLiteral("frmUser"));
            QVERIFY(w && w->isVisible());
            // The window filled its list on being opened; the fresh database has a single account.
            QCOMPARE(w->findChild<QTableWidget*>(QStringLiteral("sg"))->rowCount(), 1);
        }
        // Changing one's password is for everyone.
        auto* password = main.findChild<QAction*>(QStringLiteral("N1"));
        // Checked in all three rows, so hiding the user management must not take this entry with
        // it.
        QVERIFY(password->isVisible() && password->isEnabled());
        password->trigger();
        // This window is fetched from the registry by its name, and the pointer is tested before
        // use because it is null when no such window exists.
        QWidget* p = WindowRegistry::instance(QStringLiteral("frmEditPassword"));
        QVERIFY(p && p->isVisible());
        QCOMPARE(p->objectName(), QStringLiteral("frmEditPassword"));
    }
};

// Runs each private slot with init() and cleanup() around it; a slot with a _data partner runs
// once for each row.
QTEST_MAIN(UsersTest)
#include "users_qtest.moc"
