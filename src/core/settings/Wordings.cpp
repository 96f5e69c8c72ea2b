#include "core/settings/Wordings.h"

#include "core/db/ADOHelper.h"

namespace {
// A column name as an SQL identifier: it comes from the table itself, quoted.
QString identifier(QString name)
{
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}
} // namespace

bool SaveWordings(const QList<Wording>& wordings, bool originalsToo)
{
    QString script;
    SqlParams params;
    for (const Wording& w : wordings) {
        if (originalsToo) {
            script +=
                QStringLiteral(" update tb_Translate set %1 = ? where id = 1; ").arg(identifier(w.field));
            params << w.original;
        }
        script += QStringLiteral(" update tb_Translate set %1 = ? where id = 2; ").arg(identifier(w.field));
        params << w.shown;
    }
    // Several statements run as one transaction.
    return !script.isEmpty() && UpdateSQL(script, params);
}
