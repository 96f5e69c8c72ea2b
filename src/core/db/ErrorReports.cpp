// The error reports of the database helpers, and the engine's messages in the
// program's words.

#include "core/db/ErrorReports.h"

#include "core/db/ConnectionState.h"
#include "core/db/DamageWatch.h"

#include <cstdio>
#include <sqlcipher/sqlite3.h>

using namespace dbstate;

namespace {

ErrorReporter g_reporter;
HeldReports* g_held = nullptr; // the innermost holder, if any

// The damage just announced on this thread (the box that offers a restore):
// the report of the same failure is not shown beside it.
thread_local bool t_damageAnnounced = false;

const QString kDamagedText = QStringLiteral("数据库文件已损坏");

} // namespace

QString dbstate::engineMessage(sqlite3* db)
{
    // The engine failures a user can act on get words the user understands.
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("数据库正被另一个程序占用，等待 %1 秒后仍未释放。请关闭占用数据库的程序"
                              "（或另一个已打开的本程序）后再试。")
            .arg(kBusyTimeoutMs / 1000);
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    // A connection of the program's that opened fine: a page that does not read
    // is damage of the file, whatever statement met it.
    if (IsDamageResult(code, db == g_conn.db || db == g_reader.db)) {
        if (NoteDatabaseDamage(engine)) t_damageAnnounced = true;
        return kDamagedText + QStringLiteral("，请从备份恢复（") + engine + u'）';
    }
    return engine;
}

// ---- error reports ---------------------------------------------------------

QString ErrorReportText(const QString& method, const QString& message)
{
    return QStringLiteral("【方法】") + method + QStringLiteral("\r\n\r\n【详情】\r\n") + message;
}

void SetErrorReporter(ErrorReporter reporter) { g_reporter = std::move(reporter); }

void ReportError(const QString& method, const QString& message)
{
    if (t_damageAnnounced && message.startsWith(kDamagedText)) {
        t_damageAnnounced = false;
        return;
    }
    if (g_held) {
        g_held->m_reports.append({method, message});
        return;
    }
    if (g_reporter)
        g_reporter(method, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(ErrorReportText(method, message)));
}

HeldReports::HeldReports() : m_outer(g_held) { g_held = this; }

HeldReports::~HeldReports()
{
    g_held = m_outer;
    for (const auto& [method, message] : m_reports) ReportError(method, message);
}

QStringList HeldReports::take()
{
    QStringList out;
    for (const auto& report : std::as_const(m_reports)) out << report.second;
    m_reports.clear();
    return out;
}
