// The password window driven offscreen: the order of its checks, trimmed
// input, and what the next sign-in accepts.

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "support/WindowTestEnv.h"
#include "core/users/Accounts.h"
#include "windows/users/EditPasswordFrm.h"
#include "core/users/PasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {
const QString kAdmin = QStringLiteral("超级管理员");

// An unknown name gives an empty string, because value(0) on an empty list yields a default one;
// the hash prefix check in change() then fails.
QString storedPassword(const QString& name)
{
    return GetValueList(QStringLiteral("select Password from tb_User where RealName = ?"), {name}).value(0);
}

// Writes the hash directly to the table, past the window and its checks, so that a case begins
// with a password it knows.
bool setPassword(const QString& name, const QString& password)
{
    return ExecSQL(QStringLiteral("update tb_User set Password = ? where RealName = ?"),
                   {HashPassword(password), name});
}

// Signs the account in as the window's user (as the sign-in leaves it: no password kept).
void signIn(const QString& name, const QString& password)
{
    const auto user = CheckLogin(name, password);
    // On failure QVERIFY returns from this helper only: the test is marked failed, but the caller
    // goes on with CurrentUser unchanged.
    QVERIFY(user);
    AppState::CurrentUser = *user;
}

// Shows a fresh window and reaches its controls by object name. The helpers use what findChild
// returns at once, so the names given here must match those of the window.
struct PasswordWindow
{
    TfrmEditPassword w;
    PasswordWindow() { w.show(); }
    QLineEdit* box(const char* name) { return w.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QString msg() { return w.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(); }
    void fill(const QString& oldPw, const QString& newPw, const QString& confirm)
    {
        box("edtOldPassword")->setText(oldPw);
        box("edtNewPassword")->setText(newPw);
        box("edtConfPassword")->setText(confirm);
    }
    // Sends a real mouse click, so the change runs through the button as it does for a user.
    void edit() { QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnEdit")), Qt::LeftButton); }
};
} // namespace

class EditPasswordTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    // Qt Test calls this before each test function, and again for each data row, so no row sees a
    // password changed by the row before it.
    void init()
    {
        // The account signs in below through the real check, which sets the user.
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        // The password must be stored before signIn, whose CheckLogin tests it against the table.
        QVERIFY(setPassword(kAdmin, QStringLiteral("old1")));
        signIn(kAdmin, QStringLiteral("old1"));
    }
    void cleanup()
    {
        // A message box or an error report that the case has not accounted for fails it here,
        // after its own checks have passed.
        QCOMPARE(Messages::takeShown().size(), 0);
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void controls()
    {
        PasswordWindow p;
        QCOMPARE(p.w.objectName(), QStringLiteral("frmEditPassword"));
        QCOMPARE(p.w.windowTitle(), QStringLiteral("修改密码"));
        for (const char* name : {"edtOldPassword", "edtNewPassword", "edtConfPassword"})
            QCOMPARE(p.box(name)->echoMode(), QLineEdit::Password);
        QCOMPARE(p.msg(), QStringLiteral("提示"));
        QVERIFY(p.w.findChild<QPushButton*>(QStringLiteral("btnEdit"))->isDefault());
        // The window lives on the stack of this test, so it can still be asked for its visibility
        // after closing.
        QTest::mouseClick(p.w.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
        QVERIFY(!p.w.isVisible());
    }

    void change_data()
    {
        // The column types must match those fetched in change(). Plain literals in the rows are
        // stored as QString by QTestData, so they fit.
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("signsIn"); // the one password the next sign-in accepts
        // The old password is tested first, then the two new ones.
        QTest::newRow("wrong old, new ones differ") << "x"
                                                    << "a"
                                                    << "b" << QStringLiteral("提示: 旧密码不正确") << "old1";
        QTest::newRow("wrong old, new ones agree") << "old"
                                                   << "a"
                                                   << "a" << QStringLiteral("提示: 旧密码不正确") << "old1";
        QTest::newRow("new ones differ") << "old1"
                                         << "a"
                                         << "b" << QStringLiteral("提示: 两次输入的新密码不相同") << "old1";
        QTest::newRow("changed") << "old1"
                                 << "new1"
                                 << "new1" << QStringLiteral("提示: 修改成功，下次登录生效") << "new1";
        // Trimmed, " old1  " is "old1", and "  new1" and "new1 " are both "new1": the old password
        // is right and the new ones agree.
        QTest::newRow("blanks around all three")
            << " old1  "
            << "  new1"
            << "new1 " << QStringLiteral("提示: 修改成功，下次登录生效") << "new1";
        // "" and "  " are both empty once trimmed, so they agree and the empty password becomes
        // the one that signs in.
        QTest::newRow("both new boxes empty") << "old1"
                                              << ""
                                              << "  " << QStringLiteral("提示: 修改成功，下次登录生效") << "";
    }
    void change()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, signsIn);
        PasswordWindow p;
        p.fill(oldPw, newPw, confirm);
        p.edit();
        QCOMPARE(p.msg(), message);
        // This holds for the refused rows too, since init() already stored a hash and a refusal
        // leaves it in place.
        QVERIFY(storedPassword(kAdmin).startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(CheckLogin(kAdmin, signsIn));
        // Tries each password that could be in force. For the row "changed", signsIn is "new1", so
        // "old1" and the empty one must be refused.
        for (const QString& other : {QStringLiteral("old1"), QStringLiteral("new1"), QString()})
            if (other != signsIn) QVERIFY2(!CheckLogin(kAdmin, other), qPrintable(other));
        // The signed-in record keeps no password.
        QVERIFY(AppState::CurrentUser.Password.isEmpty());
    }

    void aSecondChangeWithTheSameBoxesFails()
    {
        PasswordWindow p;
        p.fill(QStringLiteral("old1"), QStringLiteral("new1"), QStringLiteral("new1"));
        p.edit();
        QCOMPARE(p.msg(), QStringLiteral("提示: 修改成功，下次登录生效"));
        // The boxes keep what was typed; Enter presses "修改".
        QCOMPARE(p.box("edtOldPassword")->text(), QStringLiteral("old1"));
        QTest::keyClick(p.box("edtConfPassword"), Qt::Key_Return);
        QCOMPARE(p.msg(), QStringLiteral("提示: 旧密码不正确"));
        // The refused second try must leave the result of the first one in place.
        QVERIFY(CheckLogin(kAdmin, QStringLiteral("new1")));
    }

    void onlyTheSignedInAccountCounts()
    {
        QVERIFY(ExecSQL(
            QStringLiteral("insert into tb_User (RealName, Password, Power, Status) values (?, ?, ?, ?)"),
            {QStringLiteral("张三"), HashPassword(QStringLiteral("z1")), QStringLiteral("普通用户"),
             QStringLiteral("有效")}));
        // Replaces the super administrator signed in by init(), before the window is created.
        signIn(QStringLiteral("张三"), QStringLiteral("z1"));
        PasswordWindow p;
        // Another account's password is not the old password of this one.
        p.fill(QStringLiteral("old1"), QStringLiteral("n"), QStringLiteral("n"));
        p.edit();
        QCOMPARE(p.msg(), QStringLiteral("提示: 旧密码不正确"));
        p.fill(QStringLiteral("z1"), QStringLiteral("z2"), QStringLiteral("z2"));
        p.edit();
        QCOMPARE(p.msg(), QStringLiteral("提示: 修改成功，下次登录生效"));
        QVERIFY(CheckLogin(QStringLiteral("张三"), QStringLiteral("z2")));
        QVERIFY(CheckLogin(kAdmin, QStringLiteral("old1"))); // the other account is untouched
        // An update that reached more than the signed-in account's row would let this sign-in
        // through.
        QVERIFY(!CheckLogin(kAdmin, QStringLiteral("z2")));
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(EditPasswordTest)
#include "edit_password_qtest.moc"
