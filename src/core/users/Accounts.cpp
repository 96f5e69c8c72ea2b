#include "core/users/Accounts.h"

#include "core/db/ADOHelper.h"
#include "core/users/PasswordHash.h"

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
