#include "support/WindowTestEnv.h"

#include "app/Windows.h"
#include "core/base/AppContext.h"
#include "core/users/Accounts.h"
#include "widgets/Messages.h"
#include "widgets/ProgressDialog.h"
#include "widgets/WindowRegistry.h"

#include <QWidget>

WindowTestEnv::WindowTestEnv(Role role, const QString& name) : m_owner(std::make_unique<QWidget>())
{
    Messages::setTestMode(true);
    Messages::takeShown();
    ProgressDialogs::setCancelAt(-1);
    ProgressDialogs::takeJobs();
    RegisterWindows();
    WindowRegistry::reset();
    WindowRegistry::setOwner(m_owner.get());
    signIn(role, name);
}

WindowTestEnv::~WindowTestEnv()
{
    // The registry has to let go of the owner while that widget still exists, so m_owner is
    // released last.
    WindowRegistry::setOwner(nullptr);
    WindowRegistry::reset();
    m_owner.reset();
}

void WindowTestEnv::signIn(Role role, const QString& name)
{
    // The name is captured by reference, which holds because the lambda runs only within this
    // call.
    const auto as = [&name](const QString& power, const QString& usual) {
        return TUser{QStringLiteral("1"), name.isEmpty() ? usual : name, {}, power, StatusValid()};
    };
    switch (role) {
    case NoUser:
        AppState::CurrentUser = TUser{};
        break;
    case SuperAdmin:
        AppState::CurrentUser = as(PowerSuperAdmin(), QStringLiteral("超级管理员"));
        break;
    case Admin:
        AppState::CurrentUser = as(PowerAdmin(), QStringLiteral("王主管"));
        break;
    case Normal:
        AppState::CurrentUser = as(PowerNormal(), QStringLiteral("王老师"));
        break;
    }
}
