#pragma once
// What a window test starts from: the fresh Data folder of TestEnv, message
// boxes recorded instead of shown (and none left from an earlier test), every
// window registered with no instance left over, an owner for the windows the
// registry creates, and the signed-in user.

#include "support/TestEnv.h"

#include <QString>
#include <memory>

class QWidget;

class WindowTestEnv : public TestEnv
{
public:
    // Who is signed in. SuperAdmin is the account of the prepared database;
    // the others are accounts the windows only see in AppState (ID "1", valid).
    enum Role
    {
        NoUser,
        SuperAdmin, // 超级管理员, named 超级管理员 unless told otherwise
        Admin,      // 管理员, named 王主管 unless told otherwise
        Normal,     // 普通用户, named 王老师 unless told otherwise
    };

    explicit WindowTestEnv(Role role = Admin, const QString& name = QString());
    // Forgets the registry's windows and destroys them while the database is
    // still open, then lets TestEnv close it.
    ~WindowTestEnv();

    void signIn(Role role, const QString& name = QString());
    // The registry's owner: windows it creates are children of this widget.
    QWidget* owner() const { return m_owner.get(); }

private:
    std::unique_ptr<QWidget> m_owner;
};
