// The statistics over 100,000 receipts with 300,000 lines: the three views
// computed with the default filters over the whole year and over one month,
// and the receipts view bound to its master-detail grid. Prints figures only.
// STAT_BENCH_RECEIPTS sets another count; STAT_BENCH_DETAIL=1 prints each
// query's plan and time, with the engine's share (counting rows only) apart.

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "core/history/StatQuery.h"
#include "StatFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace {

const int kReceipts = qEnvironmentVariableIntValue("STAT_BENCH_RECEIPTS") > 0 ? qEnvironmentVariableIntValue("STAT_BENCH_RECEIPTS") : 100000;
constexpr int kLinesPerReceipt = 3;

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }


void run(const char* what, const StatFilter& filter)
{
    if (qEnvironmentVariableIsSet("STAT_BENCH_DETAIL")) {
        const std::pair<const char*, StatSql> views[] = {{"receipts", StatReceiptSql(filter)},
                                                         {"lines", StatLinesSql(filter)},
                                                         {"sales", StatSaleSql(filter)},
                                                         {"timetable", StatTimetableSql(filter)}};
        for (const auto& [name, s] : views) {
            Query plan;
            GetQuery(plan, QStringLiteral("explain query plan ") + s.sql, s.params);
            for (int r = 0; r < plan.recordCount(); ++r)
                std::printf("   %s plan: %s\n", name, qPrintable(plan.asString(r, QStringLiteral("detail"))));
            QElapsedTimer q;
            q.start();
            {
                sqlite3* db = Connection();
                sqlite3_stmt* st = nullptr;
                const QByteArray text = QByteArray("select count(*) from (") + s.sql.toUtf8() + ")";
                sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr);
                for (int i = 0; i < s.params.size(); ++i)
                    sqlite3_bind_text(st, i + 1, s.params[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
                sqlite3_step(st);
                sqlite3_finalize(st);
            }
            std::printf("   %s engine only: %.0f ms\n", name, ms(q));
            q.start();
            Query rows;
            GetQuery(rows, s.sql, s.params);
            std::printf("   %s: %.0f ms\n", name, ms(q));
        }
    }
    QElapsedTimer t;
    t.start();
    const StatResult r = ComputeStat(filter);
    std::printf("%-40s %8.0f ms  (receipts %d, lines %d, sales rows %d, timetable rows %d)\n", what, ms(t),
                r.receipts.recordCount(), r.lines.recordCount(), r.sales.recordCount(), r.timetable.recordCount());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    const QString db = dir.filePath(QStringLiteral("Data/Data.dll"));
    if (!QFile::copy(QStringLiteral(TF_PRISTINE_DB), db)) return 1;
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    SetProgramDir(dir.path());
    QElapsedTimer t;
    t.start();
    FillStatFixture(kReceipts, kLinesPerReceipt);
    std::printf("filling %d receipts with %d lines: %.0f ms\n\n", kReceipts, kReceipts * kLinesPerReceipt, ms(t));

    StatFilter all;
    all.useBegin = all.useEnd = all.usePaytype = all.useAccountant = all.useCashier = all.useStatus = false;
    run("three views, no filter (whole year)", all);
    // Pressing "统计" again: the memory of the first results is reused.
    run("the same, again", all);
    StatFilter year = all;
    year.useBegin = year.useEnd = year.useAccountant = year.useCashier = true;
    year.begin = QDate(2018, 1, 1);
    year.end = QDate(2018, 12, 31);
    year.accountant = QStringLiteral("李会计");
    year.cashier = QStringLiteral("王出纳");
    run("three views, default ticks, whole year", year);
    StatFilter month = year;
    month.begin = QDate(2018, 3, 1);
    month.end = QDate(2018, 3, 31);
    month.usePaytype = true;
    month.paytypes = {QStringLiteral("现金")};
    run("three views, default ticks, one month", month);

    // The receipts view as the window shows it: master rows with their lines.
    const StatResult r = ComputeStat(all);
    TDataGrid grid(QStringLiteral("tvStat_ReceiptMain"));
    grid.setColumns({{QStringLiteral("ReceiptNo"), QStringLiteral("单据编号"), QStringLiteral("ReceiptNO"), 140},
                     {QStringLiteral("Total"), QStringLiteral("应收金额"), QStringLiteral("Total"), 90}});
    grid.setSummaryColumns({QStringLiteral("Total")});
    grid.resize(1000, 600);
    grid.show();
    app.processEvents();
    t.start();
    grid.setDetail(r.lines, QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                   {{QStringLiteral("index"), QStringLiteral("序号"), QStringLiteral("index"), 60},
                    {QStringLiteral("Name"), QStringLiteral("收费名称"), QStringLiteral("Name"), 100}});
    grid.setQuery(r.receipts);
    app.processEvents();
    std::printf("%-40s %8.0f ms\n", "binding receipts with lines to the grid", ms(t));
    t.start();
    if (qEnvironmentVariableIsSet("STAT_BENCH_DETAIL")) return 0;
    grid.expandAll();
    app.processEvents();
    std::printf("%-40s %8.0f ms\n", "expanding every receipt", ms(t));
    return 0;
}
