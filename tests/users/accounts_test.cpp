// Rights and the cost of wrong passwords, without a window.

#include "core/db/AppContext.h"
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

} // namespace
