#pragma once
// Accounts and the rights checks.

#include "core/base/AppContext.h"

#include <QString>
#include <QStringList>
#include <optional>

QString PowerNormal();     // "普通用户"
QString PowerAdmin();      // "管理员"
QString PowerSuperAdmin(); // "超级管理员"
QString StatusValid();     // "有效"
QString StatusInvalid();   // "失效"

bool IsAdmin(const TUser& user);      // "管理员" and "超级管理员" only
bool IsSuperAdmin(const TUser& user); // "超级管理员" only

// Names of the accounts that may sign in, in the database's natural order.
QStringList ValidAccountNames();
// Checks a name (trimmed) and password (trimmed) against the valid accounts;
// the first matching row wins. Returns the account without its password.
std::optional<TUser> CheckLogin(const QString& name, const QString& password);

// Wrong passwords cost time: after n wrong tries in a row for an account the
// next try waits min(2^(n-1), 30) seconds from the last wrong one. Counted in
// Config.ini (section LoginFailures), so that a restart does not reset it.
int LoginWaitSeconds(const QString& name);
void RecordLoginFailure(const QString& name);
void RecordLoginSuccess(const QString& name);
constexpr int kLongestLoginWait = 30;

// True when a valid account of that name (trimmed) still has the empty password
// (the delivered account until a password is set).
bool AccountHasEmptyPassword(const QString& name);

// Gives the account a new password (stored as a salted hash); false when it
// could not be stored.
bool SetAccountPassword(const QString& id, const QString& password);

// The account management's writes; true when a row changed. The password is
// stored as a salted hash, never as typed; a hash that could not be made stores
// nothing (an empty value would mean "no password").
bool AddAccount(const TUser& user);
// The account user.Id gets the name, power and status; the password too unless
// user.Password is empty, which keeps the stored one. False without an Id.
bool UpdateAccount(const TUser& user);
bool DeleteAccount(const QString& id);
