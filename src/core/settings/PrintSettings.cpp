#include "core/settings/PrintSettings.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"

namespace {
// The column holds the words "True" / "False"; a number other than 0 also counts as true.
bool storedBool(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && n != 0;
}
} // namespace

bool InitSetting()
{
    Query q;
    if (!GetQuery(q, QStringLiteral(" select * \r\n from   tb_Setting \r\n where  id = 1")) ||
        q.recordCount() == 0)
        return false;
    TSetting& s = AppState::Setting;
    s.Title = q.asString(0, QStringLiteral("Title"));
    s.sLabel = q.asString(0, QStringLiteral("Label"));
    s.Remark = q.asString(0, QStringLiteral("Remark"));
    s.TopMargin = static_cast<int>(q.asInteger(0, QStringLiteral("TopMargin")));
    s.LeftMargin = static_cast<int>(q.asInteger(0, QStringLiteral("LeftMargin")));
    s.SgAddRows = static_cast<int>(q.asInteger(0, QStringLiteral("SgAddRows")));
    s.DecimalDigits = static_cast<int>(q.asInteger(0, QStringLiteral("DecimalDigits")));
    s.MoneySymbols = q.asString(0, QStringLiteral("MoneySymbols"));
    s.ShowSgProduct = storedBool(q.asString(0, QStringLiteral("ShowSgProduct")));
    return true;
}

bool SaveSetting(const TSetting& s)
{
    // Every value goes in as text, as the delivered row holds them.
    return UpdateSQL(QStringLiteral(" update tb_Setting set \r\n"
                                    " Title         = ?\r\n"
                                    ",Label         = ?\r\n"
                                    ",Remark        = ?\r\n"
                                    ",TopMargin     = ?\r\n"
                                    ",LeftMargin    = ?\r\n"
                                    ",SgAddRows     = ?\r\n"
                                    ",DecimalDigits = ?\r\n"
                                    ",MoneySymbols  = ?\r\n"
                                    ",ShowSgProduct = ?\r\n"
                                    " where id = 1 "),
                     {s.Title, s.sLabel, s.Remark, QString::number(s.TopMargin),
                      QString::number(s.LeftMargin), QString::number(s.SgAddRows),
                      QString::number(s.DecimalDigits), s.MoneySymbols,
                      s.ShowSgProduct ? QStringLiteral("True") : QStringLiteral("False")});
}
