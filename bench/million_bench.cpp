// A decade of a large school: one million receipts with three million lines
// (LargeData.h, built once and kept). One part per run, so that each part's
// peak memory is its own:
//   million_bench build     builds the kept database when it is missing
//   million_bench history   the history list (全部单据): open, find, sums, sorting, grouping
//   million_bench stat      the statistics: first press with nothing read ahead (its first screen,
//                           then all of it), the whole year
//   million_bench backup    the verified backup beside the engine's own backup of the same file
// Each figure is printed with its peak resident memory, then as SUMMARY lines.
// A second argument of 4096 runs the part on the file in 4 KB pages, as new
// databases are made (its SUMMARY names say _1m_4k_); the default is the 1 KB
// pages of a school's file from before.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/BackupEngine.h"
#include "core/db/CipherSettings.h"
#include "core/history/StatQuery.h"
#include "widgets/grid/DataGrid.h"
#include "windows/history/ListFrm.h"
#include "windows/history/StatFrm.h"
#include "EngineLimit.h"
#include "LargeData.h"
#include "Summary.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTreeView>
#include <cstdio>
#include <cstring>
#include <sqlcipher/sqlite3.h>

namespace {

int g_pageSize = 1024;

// A SUMMARY line, named for the page size of the file.
void summary(const char* name, double value, const char* unit, double limit = -1)
{
    QByteArray n(name);
    if (g_pageSize != 1024) n.replace("_1m_", "_1m_" + QByteArray::number(g_pageSize / 1024) + "k_");
    PrintSummary(n.constData(), value, unit, limit);
}

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// One figure: its value, then its peak memory since the figure began.
void report(const char* what, double value, const char* unit, double limit = -1, const char* limitName = "")
{
    if (limit > 0)
        std::printf("%-46s %10.1f %-3s  %-24s %10.1f %-3s ratio %5.2f   peak %6.0f MB\n", what, value, unit, limitName,
                    limit, unit, value / limit, PeakMemoryMb());
    else
        std::printf("%-46s %10.1f %-3s  %47s peak %6.0f MB\n", what, value, unit, "", PeakMemoryMb());
    std::fflush(stdout);
}

// Events until cond holds (or a minute passed); the milliseconds since t started.
template <class Cond>
double runUntil(QApplication& app, const QElapsedTimer& t, Cond cond)
{
    while (!cond() && t.elapsed() < 60000) app.processEvents(QEventLoop::AllEvents, 5);
    return ms(t);
}

int history(QApplication& app, const QString& db)
{
    const QString listSql =
        QStringLiteral(" select * \r\n from   tb_ReceiptMain \r\n where  IfNull(IsDeleted,0) <> 1 \r\n order by  id desc ");
    double bare;
    {
        sqlite3* raw = OpenDatabaseFile(db, KeyInForce());
        bare = BareRun(raw, {{listSql, {}}});
        sqlite3_close(raw);
    }
    SetClock(QDateTime(QDate(2018, 12, 15), QTime(10, 0)));
    ResetPeakMemory();
    auto* list = new TfrmList;
    list->resize(1300, 700);
    TDataGrid* grid = list->grid();
    QElapsedTimer t;
    t.start();
    list->show();
    const double open = runUntil(app, t, [&] { return grid->model()->rowCount() > 0; });
    report("open the history list (全部单据), first screen", open, "ms", bare, "bare list query");
    const double openPeak = PeakMemoryMb();
    // Every receipt in: the count and the footer's sums over all of them.
    const double all = runUntil(app, t, [&] { return grid->model()->recordCount() >= 1000000; });
    t.start();
    const QString total = grid->summaryText(QStringLiteral("Total"));
    const QString left = grid->leftOutText();
    const double sums = ms(t);
    report("  every receipt in the list", all, "ms");
    report("  footer sums over every receipt", sums, "ms");
    std::printf("  (%d receipts, 应收金额 %s, %s)\n", grid->model()->recordCount(), qPrintable(total), qPrintable(left));

    // A second later, as an operator who first looks at the list.
    QElapsedTimer pause;
    pause.start();
    runUntil(app, pause, [&] { return pause.elapsed() >= 1000; });
    t.start();
    grid->findEdit()->setText(QStringLiteral("学生12"));
    app.processEvents();
    const double firstKey = ms(t);
    t.start();
    grid->findEdit()->setText(QStringLiteral("学生123"));
    app.processEvents();
    const double nextKey = ms(t);
    const int found = grid->model()->shownRecordCount();
    t.start();
    grid->summaryText(QStringLiteral("Total"));
    const double foundSums = ms(t);
    report("find keystroke (学生12)", firstKey, "ms");
    report("next find keystroke (学生123)", nextKey, "ms");
    report("  footer sums over the rows found", foundSums, "ms");
    std::printf("  (%d receipts found)\n", found);
    // A number: its text is written out for the rows no text matched.
    t.start();
    grid->findEdit()->setText(QStringLiteral("600.5"));
    app.processEvents();
    const double numberKey = ms(t);
    report("find keystroke, a number (600.5)", numberKey, "ms");
    std::printf("  (%d receipts found)\n", grid->model()->shownRecordCount());
    t.start();
    grid->findEdit()->clear();
    app.processEvents();
    const double clearKey = ms(t);
    report("clearing the find box", clearKey, "ms");

    t.start();
    grid->view()->sortByColumn(grid->model()->columnIndex(QStringLiteral("Total")), Qt::DescendingOrder);
    app.processEvents();
    const double sortNumber = ms(t);
    report("sort by 应收金额", sortNumber, "ms");
    t.start();
    grid->view()->sortByColumn(grid->model()->columnIndex(QStringLiteral("StudentName")), Qt::AscendingOrder);
    app.processEvents();
    const double sortText = ms(t);
    report("sort by 学生姓名", sortText, "ms");
    t.start();
    grid->setGroupByNames({QStringLiteral("School")});
    app.processEvents();
    const double group = ms(t);
    report("group by 学校信息", group, "ms");
    std::printf("  (%d groups)\n", grid->model()->rowCount());
    grid->setGroupByNames({});
    app.processEvents();
    const double peak = PeakMemoryMb();
    report("the history list, all of the above", 0, "ms");
    delete list;

    summary("history_open_1m_ms", open, "ms", bare);
    summary("history_open_1m_peak_mb", openPeak, "MB");
    summary("history_all_1m_ms", all, "ms", bare);
    summary("history_sums_1m_ms", sums, "ms");
    summary("history_find_1m_ms", std::max({firstKey, nextKey, numberKey}), "ms");
    summary("history_sort_1m_ms", std::max(sortNumber, sortText), "ms");
    summary("history_group_1m_ms", group, "ms");
    summary("history_peak_1m_mb", peak, "MB");
    return 0;
}

// The window's press of 统计 until its first screen is shown (the receipts
// tab in front), then until the whole result is in (*all).
double pressStat(QApplication& app, TfrmStat& window, double* all)
{
    QElapsedTimer t;
    t.start();
    window.btnStatClick();
    QCoreApplication::processEvents();
    const double first = ms(t);
    *all = runUntil(app, t, [&] {
        return !window.receiptGrid()->isLoading() && !window.saleGrid()->isLoading();
    });
    return first;
}

int stat(QApplication& app, const QString& db)
{
    const StatFilter all = StatFilterNothingTicked(), year = StatFilterYear2018();

    CloseConnection();
    const QByteArray key = KeyInForce();
    sqlite3* bare = OpenDatabaseFile(db, key);
    const double bareAll = BareRun(bare, StatViewStatements(all));
    const double bareYear = BareRun(bare, StatViewStatements(year));
    sqlite3_close(bare);

    // Pressing 统计 in the window after a start with nothing of the file read
    // ahead: every tick cleared, so every receipt and line.
    CloseConnection();
    ResetPeakMemory();
    auto* window = new TfrmStat;
    window->resize(1300, 700);
    window->show();
    QCoreApplication::processEvents();
    for (const char* name : {"chkBeginDate", "chkEndDate", "chkPaytype", "chkAccountant", "chkCashier", "chkStatus"})
        window->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(false);
    CloseConnection(); // the window's opening reads ahead: not on the first press measured here
    double coldAll = 0;
    const double cold = pressStat(app, *window, &coldAll);
    report("statistics, no filter, nothing read ahead", cold, "ms", bareAll, "bare C API, fresh");
    report("  every receipt, the sales and the timetable in", coldAll, "ms");
    const double coldPeak = PeakMemoryMb();
    QElapsedTimer t;
    t.start();
    window->findChild<QTabWidget*>(QStringLiteral("cxPageControl"))->setCurrentIndex(2);
    QCoreApplication::processEvents();
    const double timetableTab = ms(t);
    report("  the timetable's tab shown", timetableTab, "ms");
    std::printf("  (receipts %d, sales rows %d, timetable rows %d, 应收金额 %s)\n",
                window->receiptGrid()->model()->recordCount(), window->saleGrid()->model()->recordCount(),
                window->timetableGrid()->model()->recordCount(),
                qPrintable(window->receiptGrid()->summaryText(QStringLiteral("Total"))));
    window->findChild<QTabWidget*>(QStringLiteral("cxPageControl"))->setCurrentIndex(0);

    // The default ticks over the whole of 2018.
    ResetPeakMemory();
    for (const char* name : {"chkBeginDate", "chkEndDate", "chkAccountant", "chkCashier"})
        window->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(true);
    window->findChild<QDateEdit*>(QStringLiteral("dtpBeginDate"))->setDate(year.begin);
    window->findChild<QDateEdit*>(QStringLiteral("dtpEndDate"))->setDate(year.end);
    window->findChild<QComboBox*>(QStringLiteral("cbbAccountant"))->setEditText(year.accountant);
    window->findChild<QComboBox*>(QStringLiteral("cbbCashier"))->setEditText(year.cashier);
    double yearAll = 0;
    const double yearFirst = pressStat(app, *window, &yearAll);
    report("statistics, default ticks, whole year, first screen", yearFirst, "ms");
    report("  the whole year in", yearAll, "ms", bareYear, "bare C API");
    const double yearPeak = PeakMemoryMb();
    std::printf("  (receipts %d)\n", window->receiptGrid()->model()->recordCount());
    delete window;

    summary("stat_cold_1m_ms", cold, "ms", bareAll);
    summary("stat_cold_all_1m_ms", coldAll, "ms", bareAll);
    summary("stat_timetable_tab_1m_ms", timetableTab, "ms");
    summary("stat_cold_1m_peak_mb", coldPeak, "MB");
    summary("stat_year_first_1m_ms", yearFirst, "ms");
    summary("stat_year_1m_ms", yearAll, "ms", bareYear);
    summary("stat_year_1m_peak_mb", yearPeak, "MB");
    return 0;
}

// The engine's own online backup of the file into target, in one step, synced:
// the limit for the program's backup, which also checks the copy whole.
double engineBackup(const QString& db, const QByteArray& key, const QString& target)
{
    QElapsedTimer t;
    t.start();
    sqlite3* source = OpenDatabaseFile(db, key);
    sqlite3* copy = nullptr;
    sqlite3_open(QFile::encodeName(target).constData(), &copy);
    ApplyCipher(copy, key, CipherOf(source), nullptr); // the engine copies pages as they are
    sqlite3_backup* b = sqlite3_backup_init(copy, "main", source, "main");
    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(b);
    sqlite3_close(copy);
    sqlite3_close(source);
    QFile f(target);
    if (f.open(QIODevice::ReadWrite)) ::fsync(f.handle());
    if (rc != SQLITE_DONE) std::fprintf(stderr, "engine backup: %s\n", sqlite3_errstr(rc));
    return ms(t);
}

int backup(const QTemporaryDir& dir, const QString& db)
{
    const QByteArray key = KeyInForce();
    CloseConnection();
    const double engine = engineBackup(db, key, dir.filePath(QStringLiteral("engine.dll")));
    QFile::remove(dir.filePath(QStringLiteral("engine.dll")));
    ResetPeakMemory();
    QElapsedTimer t;
    t.start();
    QString error;
    const QString made = MakeBackup(db, key, dir.filePath(QStringLiteral("Backup")), QDateTime::currentDateTime(), &error);
    const double program = ms(t);
    if (made.isEmpty()) {
        std::printf("backup failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("backup of %.0f MB\n", QFileInfo(db).size() / 1e6);
    report("backup, the check of the copy included", program / 1000, "s", engine / 1000, "the engine's backup");
    t.start();
    qint64 receipts = 0;
    backup_engine::VerifyFile(made, key, nullptr, true, &receipts, nullptr, nullptr);
    report("  the backup's own check of the copy", ms(t) / 1000, "s");
    t.start();
    VerifyDatabaseFile(made, key, &receipts, nullptr);
    report("  a full check of the copy (admin check)", ms(t) / 1000, "s");
    std::printf("  (%lld receipts in the copy)\n", receipts);
    summary("backup_1m_s", program / 1000, "s", engine / 1000);
    summary("backup_1m_ratio", program / engine, "x");
    summary("backup_1m_peak_mb", PeakMemoryMb(), "MB");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray part = argc > 1 ? QByteArray(argv[1]) : QByteArray("build");
    LargeFixture fixture;
    if (argc > 2) fixture.pageSize = g_pageSize = QByteArray(argv[2]).toInt();
    if (part == "build") return EnsureLargeFixture(fixture) ? 0 : 1;
    QTemporaryDir dir;
    const QString db = PrepareLargeBenchData(dir, fixture);
    if (db.isEmpty()) return 1;
    AppState::CurrentUser = TUser{QStringLiteral("1"), QStringLiteral("超级管理员"), {}, QStringLiteral("超级管理员"),
                                  QStringLiteral("有效")};
    std::printf("%s over %.0f MB in pages of %d bytes: 1,000,000 receipts with 3,000,000 lines\n", part.constData(),
                QFileInfo(db).size() / 1e6, g_pageSize);
    if (part == "history") return history(app, db);
    if (part == "stat") return stat(app, db);
    if (part == "backup") return backup(dir, db);
    std::fprintf(stderr, "usage: million_bench [build|history|stat|backup] [1024|4096]\n");
    return 2;
}
