// The statistics over 100,000 receipts with 300,000 lines: the three views
// without filters on the first press after a start and again, with the default
// filters over the whole year and over one month, each beside the same
// statements run bare through the C API and the shell; then the receipts view
// bound to its master-detail grid. Prints figures only.
// STAT_BENCH_RECEIPTS sets another count; STAT_BENCH_DETAIL=1 prints each
// query's plan and time, with the engine's share (counting rows only) apart.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "core/history/StatQuery.h"
#include "windows/history/StatFrm.h"
#include "EngineLimit.h"
#include "StatFixture.h"
#include "BenchData.h"
#include "Summary.h"

#include <QApplication>
#include <QCheckBox>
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

// The statements of the three views as the engine's own limit: the receipts
// with their lines, the sales and the timetable.
double timedStat(const StatFilter& filter)
{
    QElapsedTimer t;
    t.start();
    ComputeStat(filter);
    return ms(t);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = PrepareBenchData(dir);
    if (db.isEmpty()) return 1;
    QElapsedTimer t;
    t.start();
    FillStatFixture(kReceipts, kLinesPerReceipt);
    std::printf("filling %d receipts with %d lines: %.0f ms\n\n", kReceipts, kReceipts * kLinesPerReceipt, ms(t));

    const StatFilter all = StatFilterNothingTicked(), year = StatFilterYear2018();
    StatFilter month = year;
    month.begin = QDate(2018, 3, 1);
    month.end = QDate(2018, 3, 31);
    month.usePaytype = true;
    month.paytypes = {QStringLiteral("现金")};

    // The engine's limit first, each on a connection of its own opened just
    // before, as the program's connections are after a start.
    CloseConnection();
    const QByteArray key = KeyInForce();
    sqlite3* bare = OpenDatabaseFile(db, key);
    const double bareFirst = BareRun(bare, StatViewStatements(all));
    const double bareAgain = BareRun(bare, StatViewStatements(all));
    const double bareYear = BareRun(bare, StatViewStatements(year));
    const double bareMonth = BareRun(bare, StatViewStatements(month));
    sqlite3_close(bare);
    const double shell = ShellRun(db, key, StatViewStatements(all));

    if (qEnvironmentVariableIsSet("STAT_BENCH_DETAIL")) {
        run("three views, no filter (whole year)", all);
        CloseConnection();
    }
    // Pressing "统计" after a start with nothing of the file in memory (as on a
    // file too large to read ahead), and the moment the window opened, while it
    // still reads ahead.
    const double cold = timedStat(all);
    CloseConnection();
    t.start();
    ReadAheadOnReader(StatReadAheadSql());
    timedStat(all);
    const double atOnce = ms(t);
    CloseConnection();
    // As the window does when it opens: the pages the lines come from read ahead,
    // in the background while the operator sets the filters.
    t.start();
    ReadAheadOnReader(StatReadAheadSql());
    const double opening = ms(t);
    ReaderConnection(); // waits for the read ahead
    const double readAhead = ms(t);
    const double first = timedStat(all);
    const double again = timedStat(all); // pressed again: the first results' memory is reused
    const double withYear = timedStat(year);
    const double withMonth = timedStat(month);
    std::printf("read ahead as the window opens: %.0f ms in the background (%.1f ms before the window shows)\n",
                readAhead, opening);
    PrintAgainstLimit("three views, no filter, first press", first, bareFirst, "bare C API, fresh");
    PrintAgainstLimit("  pressed the moment the window opened", atOnce, bareFirst, "bare C API, fresh");
    PrintAgainstLimit("  with nothing read ahead", cold, bareFirst, "bare C API, fresh");
    PrintAgainstLimit("  the same, again", again, bareAgain, "bare C API, again");
    PrintAgainstLimit("  default ticks, whole year", withYear, bareYear, "bare C API");
    PrintAgainstLimit("  default ticks, one month", withMonth, bareMonth, "bare C API");
    PrintAgainstLimit("three views, no filter, first press", first, shell, "sqlcipher shell");
    if (qEnvironmentVariableIsSet("STAT_BENCH_DETAIL")) run("three views, default ticks, whole year", year);
    PrintSummary("stat_first_ms", first, "ms", bareFirst);
    PrintSummary("stat_cold_ms", cold, "ms", bareFirst);
    PrintSummary("stat_again_ms", again, "ms", bareAgain);
    PrintSummary("stat_year_ms", withYear, "ms", bareYear);
    PrintSummary("stat_month_ms", withMonth, "ms", bareMonth);

    // The receipts view as the window shows it: master rows with their lines.
    const StatResult r = ComputeStat(all);
    std::printf("(receipts %d, lines %d, sales rows %d, timetable rows %d)\n", r.receipts.recordCount(),
                r.lines.recordCount(), r.sales.recordCount(), r.timetable.recordCount());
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

    // The window's own press, every tick cleared, after it opened and read ahead:
    // until its first screen shows, and until all three views are in.
    CloseConnection();
    {
        TfrmStat window;
        window.resize(1300, 700);
        window.show();
        app.processEvents();
        for (const char* name : {"chkBeginDate", "chkEndDate", "chkPaytype", "chkAccountant", "chkCashier", "chkStatus"})
            window.findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(false);
        ReaderConnection(); // the window's read ahead is in
        t.start();
        window.btnStatClick();
        app.processEvents();
        const double shown = ms(t);
        while (window.receiptGrid()->isLoading() || window.saleGrid()->isLoading())
            app.processEvents(QEventLoop::AllEvents, 5);
        const double whole = ms(t);
        std::printf("%-40s %8.0f ms (all three views in: %.0f ms)\n", "the window's press, first screen", shown, whole);
        PrintSummary("stat_window_first_ms", shown, "ms");
        PrintSummary("stat_window_all_ms", whole, "ms");
    }
    return 0;
}
