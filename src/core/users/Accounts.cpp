#include "core/users/Accounts.h"

#include "core/db/ADOHelper.h"
#include "core/base/IniHelper.h"
#include "core/users/PasswordHash.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

QString PowerNormal() { return QStringLiteral("普通用户"); }
QString PowerAdmin() { return QStringLiteral("管理员"); }
QString PowerSuperAdmin() { return QStringLiteral("超级管理员"); }
QString StatusValid() { return QStringLiteral("有效"); }
QString StatusInvalid() { return QStringLiteral("失效"); }

// Only the two administrator powers are administrators: an empty power, or one
// with a stray blank, is an ordinary user's.
bool IsAdmin(const TUser& user) { return user.Power == PowerAdmin() || user.Power == PowerSuperAdmin(); }
bool IsSuperAdmin(const TUser& user) { return user.Power == PowerSuperAdmin(); }

QStringList ValidAccountNames()
{
    return GetValueList(QStringLiteral("select RealName\r\nfrom tb_User\r\nwhere Status = ?"), {StatusValid()});
}

std::optional<TUser> CheckLogin(const QString& name, const QString& password)
{
    Query q;
    if (!GetQuery(q,
                  QStringLiteral("select ID, RealName, Password, Power, Status\r\nfrom tb_User\r\n"
                                 "where RealName = ? and Status = ?"),
                  {name.trimmed(), StatusValid()}))
        return std::nullopt;
    const QString typed = password.trimmed();
    for (int r = 0; r < q.recordCount(); ++r) {
        if (!VerifyPassword(q.asString(r, QStringLiteral("Password")), typed)) continue;
        TUser user;
        user.Id = q.asString(r, QStringLiteral("ID"));
        user.Realname = q.asString(r, QStringLiteral("RealName"));
        user.Power = q.asString(r, QStringLiteral("Power"));
        user.Status = StatusValid();
        return user;
    }
    return std::nullopt;
}

namespace {
const QString kFailures = QStringLiteral("LoginFailures");

// An INI key that any account name can be: its UTF-8 bytes in hex.
QString failureKey(const QString& name) { return QString::fromLatin1(name.trimmed().toUtf8().toHex()); }

// "count;yyyy-MM-dd HH:mm:ss" of the wrong tries in a row.
std::pair<int, QDateTime> failures(const QString& name)
{
    const QStringList v = ReadIniString(kFailures, failureKey(name), QString(), CONFIG_INI).split(u';');
    if (v.size() != 2) return {0, {}};
    return {v.at(0).toInt(), QDateTime::fromString(v.at(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
}
} // namespace

int LoginWaitSeconds(const QString& name)
{
    const auto [count, last] = failures(name);
    if (count <= 0 || !last.isValid()) return 0;
    const int wait = count >= 6 ? kLongestLoginWait : std::min(1 << (count - 1), kLongestLoginWait);
    const qint64 passed = last.secsTo(Now());
    // A clock set back does not stretch the wait past its length.
    if (passed < 0) return wait;
    return passed >= wait ? 0 : int(wait - passed);
}

void RecordLoginFailure(const QString& name)
{
    const int count = failures(name).first + 1;
    WriteIniString(kFailures, failureKey(name), QString::number(count) + u';' + DateTimeText(Now()), CONFIG_INI);
}

void RecordLoginSuccess(const QString& name)
{
    if (failures(name).first > 0) DeleteIniKey(kFailures, failureKey(name), CONFIG_INI);
}

bool AccountHasEmptyPassword(const QString& name)
{
    const QStringList hashes = GetValueList(
        QStringLiteral("select Password from tb_User where RealName = ? and Status = ?"), {name.trimmed(), StatusValid()});
    return std::any_of(hashes.begin(), hashes.end(), [](const QString& h) { return VerifyPassword(h, QString()); });
}

bool SetAccountPassword(const QString& id, const QString& password)
{
    // A failed hash must not be stored: an empty value would mean "no password".
    const QString hash = HashPassword(password.trimmed());
    return !hash.isEmpty() && !id.isEmpty() &&
           UpdateSQL(QStringLiteral("update tb_User\r\nset [Password] = ?\r\nwhere ID = ?"), {hash, id});
}

bool AddAccount(const TUser& user)
{
    const QString hash = HashPassword(user.Password);
    return !hash.isEmpty() &&
           InsertSQL(QStringLiteral("insert into tb_User ([RealName], [Password], [Power], [Status])\r\n"
                                    "values (?, ?, ?, ?)"),
                     {user.Realname, hash, user.Power, user.Status});
}

bool UpdateAccount(const TUser& user)
{
    if (user.Id.isEmpty()) return false;
    // No new password: the name, power or status changes and the stored password stays.
    if (user.Password.isEmpty())
        return UpdateSQL(QStringLiteral("update tb_User\r\nset [RealName] = ?, [Power] = ?, [Status] = ?\r\n"
                                        "where ID = ?"),
                         {user.Realname, user.Power, user.Status, user.Id});
    const QString hash = HashPassword(user.Password);
    return !hash.isEmpty() &&
           UpdateSQL(QStringLiteral("update tb_User\r\nset [RealName] = ?, [Password] = ?, [Power] = ?, [Status] = ?\r\n"
                                    "where ID = ?"),
                     {user.Realname, hash, user.Power, user.Status, user.Id});
}

bool DeleteAccount(const QString& id)
{
    return !id.isEmpty() && DeleteSQL(QStringLiteral("delete from tb_User\r\nwhere ID = ?"), {id});
}
