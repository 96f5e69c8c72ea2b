// Rights and the cost of wrong passwords, without a window.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/users/Accounts.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Only the two administrator powers are administrators, spelled exactly.
TEST(Accounts, OnlyTheTwoAdministratorPowersAreAdministrators)
{
    const struct
    {
        const char* power;
        bool admin, super;
    } cases[] = {{"超级管理员", true, true}, {"管理员", true, false}, {"普通用户", false, false},
                 {"", false, false},          {"管理员 ", false, false}, {"超级管理员 ", false, false}};
    for (const auto& c : cases) {
        TUser u;
        u.Power = QString::fromUtf8(c.power);
        EXPECT_EQ(IsAdmin(u), c.admin) << c.power;
        EXPECT_EQ(IsSuperAdmin(u), c.super) << c.power;
    }
}

// After n wrong tries in a row the next waits 1, 2, 4 … seconds, at most 30,
// from the last wrong one; each account counts apart; a right one ends it.
TEST(Accounts, WrongPasswordsMakeTheNextTryWait)
{
    TestEnv env;
    const QDateTime t0(QDate(2026, 12, 15), QTime(9, 0, 0));
    SetClock(t0);
    const int waits[] = {1, 2, 4, 8, 16, 30, 30, 30};
    for (int wait : waits) {
        RecordLoginFailure(QStringLiteral("张三"));
        EXPECT_EQ(LoginWaitSeconds(QStringLiteral("张三")), wait);
    }
    EXPECT_EQ(LoginWaitSeconds(QStringLiteral("李四")), 0);
    SetClock(t0.addSecs(29));
    EXPECT_EQ(LoginWaitSeconds(QStringLiteral("张三")), 1);
    SetClock(t0.addSecs(30));
    EXPECT_EQ(LoginWaitSeconds(QStringLiteral("张三")), 0);
    // A clock set back does not make the wait longer than it is.
    SetClock(t0.addSecs(-3600));
    EXPECT_EQ(LoginWaitSeconds(QStringLiteral("张三")), 30);
    RecordLoginSuccess(QStringLiteral("张三"));
    EXPECT_EQ(LoginWaitSeconds(QStringLiteral("张三")), 0);
    SetClock(QDateTime());
}

QString storedHash(const QString& id)
{
    return GetValueList(QStringLiteral("select Password from tb_User where ID = ?"), {id}).value(0);
}

// The account window's writes: a password is stored as a hash that signs in, an
// edit without one keeps the stored hash, and nothing is written without a key.
TEST(Accounts, AddEditAndDeleteKeepPasswordsAsHashes)
{
    TestEnv env;
    TUser u{QString(), QStringLiteral("赵会计"), QStringLiteral("s3cret"), PowerNormal(), StatusValid()};
    ASSERT_TRUE(AddAccount(u));
    u.Id = GetValueList(QStringLiteral("select ID from tb_User where RealName = ?"), {u.Realname}).value(0);
    ASSERT_FALSE(u.Id.isEmpty());
    const QString hash = storedHash(u.Id);
    EXPECT_FALSE(hash.isEmpty());
    EXPECT_FALSE(hash.contains(QStringLiteral("s3cret")));
    ASSERT_TRUE(CheckLogin(u.Realname, QStringLiteral("s3cret")));

    // No new password: name and power change, the hash stays.
    TUser renamed{u.Id, QStringLiteral("赵主管"), QString(), PowerAdmin(), StatusValid()};
    EXPECT_TRUE(UpdateAccount(renamed));
    EXPECT_EQ(storedHash(u.Id), hash);
    const std::optional<TUser> in = CheckLogin(QStringLiteral("赵主管"), QStringLiteral("s3cret"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Power, PowerAdmin());
    // A new password replaces the old one.
    renamed.Password = QStringLiteral("n3w");
    EXPECT_TRUE(UpdateAccount(renamed));
    EXPECT_FALSE(CheckLogin(QStringLiteral("赵主管"), QStringLiteral("s3cret")));
    EXPECT_TRUE(CheckLogin(QStringLiteral("赵主管"), QStringLiteral("n3w")));

    renamed.Id.clear();
    EXPECT_FALSE(UpdateAccount(renamed));
    EXPECT_FALSE(DeleteAccount(QString()));
    EXPECT_TRUE(DeleteAccount(u.Id));
    EXPECT_FALSE(DeleteAccount(u.Id));
    EXPECT_FALSE(CheckLogin(QStringLiteral("赵主管"), QStringLiteral("n3w")));
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
