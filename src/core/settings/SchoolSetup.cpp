#include "core/settings/SchoolSetup.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/settings/TemplateList.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/PrintSettings.h"
#include "core/users/Accounts.h"
#include "core/users/PasswordHash.h"

#include <QRegularExpression>

namespace {
const QString kMark = QStringLiteral("FirstStartDone");

enum class Use { None, Used, Unknown };

// Whether anyone worked with the database: a super administrator who set a
// password has signed in (the sign-in does not let one in without), and a
// stored receipt (or its trail, which outlives the recycle bin) means the desk
// was in use even before that rule.
Use databaseUse()
{
    Query q;
    if (!GetQuery(q, QStringLiteral("select Password from tb_User where Power = ?"), {PowerSuperAdmin()}))
        return Use::Unknown;
    for (int r = 0; r < q.recordCount(); ++r)
        if (!VerifyPassword(q.asString(r, 0), QString())) return Use::Used;
    for (const QString& sql : {QStringLiteral("select id from tb_ReceiptMain limit 1"),
                               QStringLiteral("select ReceiptNO from tb_ReceiptLog limit 1")}) {
        Query rows;
        if (!GetQuery(rows, sql)) return Use::Unknown;
        if (rows.recordCount() > 0) return Use::Used;
    }
    return Use::None;
}

// The delivered account: the first super administrator.
QString superAdminId()
{
    return GetValueList(QStringLiteral("select ID from tb_User where Power = ? and Status = ? order by ID"),
                        {PowerSuperAdmin(), StatusValid()})
        .value(0);
}
} // namespace

bool FirstStartDue()
{
    if (ReadIniBool(QStringLiteral("Main"), kMark, false, CONFIG_INI)) return false;
    switch (databaseUse()) {
    case Use::None: return true;
    case Use::Used: MarkFirstStartDone(); return false;
    case Use::Unknown: return false; // asked again at the next start, when the database answers
    }
    return false;
}

bool MarkFirstStartDone() { return WriteIniBool(QStringLiteral("Main"), kMark, true, CONFIG_INI); }

QString ReceiptTitleFor(const QString& schoolName)
{
    const QString name = schoolName.trimmed();
    return name.endsWith(QStringLiteral("收据")) ? name : name + QStringLiteral("收款收据");
}

bool ValidReceiptPrefix(const QString& prefix)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Z0-9]{0,%1}$").arg(kReceiptPrefixLength));
    return allowed.match(prefix).hasMatch();
}

QString TemplateNameA5() { return QStringLiteral("A5收据"); }
QString TemplateNameThirds() { return QStringLiteral("三等分收据"); }

bool ApplySchoolSetup(const SchoolSetup& setup, QString* problem)
{
    const auto fail = [problem](const QString& why) {
        *problem = why;
        return false;
    };
    if (!ValidReceiptPrefix(setup.receiptPrefix))
        return fail(QStringLiteral("单据编号前缀只能是 %1 位以内的大写字母和数字").arg(kReceiptPrefixLength));
    int templateIndex = -1;
    if (!setup.templateName.isEmpty()) {
        templateIndex = int(BuildTemplateList().names.indexOf(setup.templateName));
        if (templateIndex < 0)
            return fail(QStringLiteral("模板目录中没有模板“%1”，收据样式没有更改").arg(setup.templateName));
    }
    if (!setup.schoolName.trimmed().isEmpty()) {
        // The whole row is written back: it must have been read first.
        if (!InitSetting()) return fail(QStringLiteral("读取收据设置失败，学校名称没有保存"));
        TSetting changed = AppState::Setting;
        changed.Title = ReceiptTitleFor(setup.schoolName);
        if (!SaveSetting(changed)) return fail(QStringLiteral("学校名称没有保存"));
        AppState::Setting = changed;
    }
    if (!setup.password.trimmed().isEmpty() && !SetAccountPassword(superAdminId(), setup.password))
        return fail(QStringLiteral("超级管理员的密码没有保存"));
    if (!SetReceiptNoPrefix(setup.receiptPrefix)) return fail(QStringLiteral("单据编号前缀没有保存"));
    if (templateIndex >= 0) SetCurrentTemplate(templateIndex, setup.templateName);
    return true;
}
