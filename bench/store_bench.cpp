// The embedded file and the shared store side by side on the same data:
// 100,000 receipts with 300,000 lines, filled into a database file and copied to
// a PostgreSQL server (TALLYFERN_BENCH_PG: a libpq connection string; scripts/bench
// starts a throwaway server). Measures storing a five-line receipt, opening the
// history list (全部单据) and the statistics' three views. Figures only.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/PgCopy.h"
#include "core/db/PgStore.h"
#include "core/history/StatQuery.h"
#include "EngineLimit.h"
#include "StatFixture.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/ReceiptLines.h"
#include "core/receipts/ReceiptStore.h"
#include "windows/history/ListFrm.h"
#include "widgets/grid/DataGrid.h"
#include "BenchData.h"
#include "Summary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <vector>

namespace {

// The fixture fills 100,000 receipts of 3 lines, 300,000 lines in all. Each way of storing is then
// timed over kStores further receipts, so the median and the 90th percentile come from 300
// samples.
constexpr int kReceipts = 100000, kLines = 3, kStores = 300;

// Divides nanoseconds so that fractions of a millisecond survive; a store of 1,250,000 ns gives
// 1.25.
double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }


// Builds the receipt for run k entirely from k, apart from its number, so both databases are asked
// to store the same data. The remainders keep the values within the ranges 0-4999 for students,
// 0-19 for schools and 1-9 for grades.
CollectedReceipt fiveLines(int k)
{
    CollectedReceipt r;
    r.main.ReceiptNo = NewReceiptNo();
    r.main.Status = QStringLiteral("正常");
    r.main.ReceiptDate = QStringLiteral("2018-12-15 10:00:00");
    r.main.Paytype = QStringLiteral("现金");
    r.student.StudentName = QStringLiteral("学生%1").arg(k % 5000);
    r.student.School = QStringLiteral("第%1中学").arg(k % 20);
    r.student.Grade = QStringLiteral("%1年级").arg(k % 9 + 1);
    r.lines.resize(5);
    LineTotals t;
    for (int j = 0; j < 5; ++j) {
        ReceiptLine& l = r.lines[j];
        // The steps of 7 stay below 40, so the five items of a receipt differ. For k = 38 they are
        // 38, 5, 12, 19 and 26, with prices 290, 125, 160, 195 and 230.
        const int item = (k + j * 7) % 40;
        l[ColCode] = QStringLiteral("C%1").arg(item, 3, 10, QLatin1Char('0'));
        l[ColName] = QStringLiteral("收费项目%1").arg(item);
        l[ColUnit] = QStringLiteral("期");
        l[ColNum] = QString::number(1 + j % 3);
        l[ColPrice] = QString::number(100 + item * 5);
        l[ColDiscount] = QStringLiteral("9.5");
        // Only the result of the fifth call is used below, when all five lines hold their input
        // values.
        t = RecalculateLine(r.lines, j, false);
    }
    r.totalText = FixedText(t.total);
    r.actualText = FixedText(t.actual);
    return r;
}

struct Figures
{
    double storeMedian = 0, storeP90 = 0, openList = 0, statFirst = 0, statAgain = 0;
    double storeTrips = 0; // round trips to the server a store took, drawing its number included
    int listed = 0, statReceipts = 0;
    double plainStoreMedian = 0, bareList = 0; // the engine's limit (embedded file only)
};

// Takes its own copy to sort, so the caller's order is kept. The vector must not be empty. With an
// even count it returns the upper of the two middle values: for 300 samples, v[150], the 151st
// smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The same rows as a stored receipt through the plain C API: one transaction
// holding the numbering row, the header and five lines, the statements
// prepared once beforehand. The engine's limit for storing a receipt.
double plainStoreMedian(sqlite3* db)
{
    // The digit columns run from 12 down to 1, and the binding loops below follow the same order.
    // The count is 10 + 12 + 1 + 12 + 1 = 36 columns, which matches one placeholder plus the 35
    // repeated ones.
    QString lineColumns = QStringLiteral("[index], ReceiptNO, Code, Name, ProUnit, Num, Price, Discount, DiscountPrice, SubTotal");
    for (int i = 12; i >= 1; --i) lineColumns += QStringLiteral(", SubTotal%1").arg(i);
    lineColumns += QStringLiteral(", ActualSubTotal");
    for (int i = 12; i >= 1; --i) lineColumns += QStringLiteral(", ActualSubTotal%1").arg(i);
    lineColumns += QStringLiteral(", Remark");
    const QString texts[] = {
        QStringLiteral("begin immediate"), QStringLiteral("update tb_ReceiptNO set CurrNum = CurrNum"),
        QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, "
                       "Cashier, Creater, TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, School, "
                       "Grade, StudentName, StudentPhone, IDCard, Address, Major, Teacher, Classtime, Classroom, "
                       "PrintCount, StatusEditCount, DataEditCount) "
                       "values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"),
        QStringLiteral("insert into tb_ReceiptDetail (%1) values (?%2)").arg(lineColumns, QStringLiteral(", ?").repeated(35)),
        QStringLiteral("commit")};
    // The statements keep the order of texts, and the loop below picks them by position: 0 begin,
    // 1 numbering row, 2 header, 3 line, 4 commit.
    std::vector<sqlite3_stmt*> st;
    for (const QString& text : texts) {
        sqlite3_stmt* one = nullptr;
        sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &one, nullptr);
        st.push_back(one);
    }
    const auto bind = [](sqlite3_stmt* s, int at, const QString& v) {
        const QByteArray b = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The UTF-8 buffer is gone when this
        // lambda returns, before the statement is stepped.
        sqlite3_bind_text(s, at, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    };
    const auto run = [](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        // The reset readies the statement for its next use and keeps its bindings, which are
        // overwritten before the next step. None of these statements returns rows, so SQLITE_DONE
        // is the one result that counts as success.
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    };
    std::vector<double> times;
    for (int k = 0; k < kStores; ++k) {
        CollectedReceipt r = fiveLines(k);
        // Building and completing the receipt happens before the timer starts. Turning the lines
        // into stored fields and binding them falls inside the timed span.
        CompleteReceipt(r);
        const TReceiptMain& m = r.main;
        const TStudent& s = r.student;
        const QString no = QStringLiteral("PLAIN%1").arg(k, 6, 10, QLatin1Char('0'));
        QElapsedTimer t;
        t.start();
        // An immediate transaction takes the write lock at its start. Setting CurrNum to itself
        // writes the numbering row without using up a number.
        bool ok = run(st[0]) && run(st[1]);
        int at = 0;
        for (const QString& v : {m.Status, no, m.ReceiptDate, m.Paytype, m.Accountant, m.Cashier, m.Creater, m.TotalNum,
                                 m.TotalNumBig, m.Total, m.TotalBig, m.Actual, m.ActualBig, m.Remark, s.School, s.Grade,
                                 s.StudentName, s.StudentPhone, s.IDCard, s.Address, s.Major, s.Teacher, s.Classtime,
                                 s.Classroom})
            bind(st[2], ++at, v);
        ok = ok && run(st[2]);
        for (int j = 0; j < 5; ++j) {
            TReceiptDetail d;
            TProduct p;
            FillStoredLine(r.lines[j], j + 1, &d, &p);
            sqlite3_bind_int(st[3], 1, d.index);
            // Column 1 was bound as an integer, so the text values start at 2 through the
            // pre-increment. The same counter then runs on to 36, the remark.
            at = 1;
            for (const QString& v : {no, p.Code, p.Name, p.ProUnit, d.Num, p.Price, p.Discount, p.DiscountPrice, d.SubTotal})
                bind(st[3], ++at, v);
            for (int i = 12; i >= 1; --i) bind(st[3], ++at, d.SubTotalDigits[i]);
            bind(st[3], ++at, d.ActualSubTotal);
            for (int i = 12; i >= 1; --i) bind(st[3], ++at, d.ActualSubTotalDigits[i]);
            bind(st[3], ++at, d.Remark);
            ok = ok && run(st[3]);
        }
        ok = ok && run(st[4]);
        times.push_back(ms(t));
        if (!ok) std::fprintf(stderr, "plain store: %s\n", sqlite3_errmsg(db));
    }
    // The statements must be finalized before the caller closes the connection, because
    // sqlite3_close refuses while any are left.
    for (sqlite3_stmt* one : st) sqlite3_finalize(one);
    return median(times);
}

Figures measure(QApplication& app)
{
    Figures f;
    // The history list as an operator opens it: 全部单据 over every receipt.
    SetClock(QDateTime(QDate(2018, 12, 15), QTime(10, 0)));
    {
        auto* list = new TfrmList;
        list->resize(1300, 700);
        QElapsedTimer t;
        t.start();
        list->show();
        app.processEvents();
        app.processEvents();
        f.openList = ms(t);
        f.listed = list->grid()->model()->recordCount();
        delete list;
    }
    const StatFilter all = StatFilterNothingTicked();
    QElapsedTimer t;
    t.start();
    const StatResult first = ComputeStat(all);
    f.statFirst = ms(t);
    f.statReceipts = first.receipts.recordCount();
    t.start();
    ComputeStat(all);
    f.statAgain = ms(t);

    std::vector<double> stores;
    const quint64 trips = PgRoundTrips();
    for (int k = 0; k < kStores; ++k) {
        CollectedReceipt r = fiveLines(k);
        t.start();
        if (StoreNewReceipt(r) != SaveResult::Saved) std::fprintf(stderr, "a receipt did not store\n");
        stores.push_back(ms(t));
    }
    f.storeTrips = double(PgRoundTrips() - trips) / kStores;
    std::sort(stores.begin(), stores.end());
    f.storeMedian = stores[stores.size() / 2];
    f.storeP90 = stores[stores.size() * 9 / 10];
    if (!UsingPostgres()) {
        sqlite3* db = OpenDatabaseFile(DatabasePath(), KeyInForce());
        f.plainStoreMedian = plainStoreMedian(db);
        // The list's own statement for 全部单据, every row read.
        f.bareList = BareRun(db, {{QStringLiteral(" select * \r\n from   tb_ReceiptMain \r\n where  IfNull(IsDeleted,0) <> 1 "
                                                  "\r\n order by  id desc "), {}}});
        sqlite3_close(db);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray conninfo = qgetenv("TALLYFERN_BENCH_PG");
    if (conninfo.isEmpty()) {
        std::printf("store_bench: TALLYFERN_BENCH_PG is not set (scripts/bench starts a server)\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString db = PrepareBenchData(dir);
    if (db.isEmpty()) return 1;
    AppState::CurrentUser = TUser{QStringLiteral("1"), QStringLiteral("超级管理员"), {}, QStringLiteral("超级管理员"),
                                  QStringLiteral("有效")};
    QElapsedTimer t;
    t.start();
    FillStatFixture(kReceipts, kLines);
    std::printf("store_bench: %d receipts with %d lines filled in %.1f s\n", kReceipts, kReceipts * kLines,
                ms(t) / 1000);
    CloseConnection();

    // The same file on the server, in a schema of its own.
    QString error;
    PGconn* pg = PgConnect(QString::fromUtf8(conninfo), &error);
    if (!pg) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PgExec(pg, "drop schema if exists bench cascade; create schema bench; set search_path = bench", nullptr);
    t.start();
    const PgCopyResult copied = CopyToPostgres(db, KeyInForce(), pg);
    if (!copied.ok) {
        std::fprintf(stderr, "copy-to-pg: %s\n", qPrintable(copied.error));
        return 1;
    }
    std::printf("copy-to-pg of that file: %.1f s\n", ms(t) / 1000);
    PgExec(pg, "analyze", nullptr);

    const Figures embedded = measure(app);
    CloseConnection();
    PgSettings s = PgSettingsFromConnInfo(conninfo, &error);
    s.schema = QStringLiteral("bench");
    WritePgSettings(true, s);
    const Figures shared = measure(app);
    CloseConnection();
    // The median of one statement sent alone, as many times as stores were measured.
    const auto medianTrip = [&](const char* sql) {
        std::vector<double> trips;
        for (int k = 0; k < kStores; ++k) {
            t.start();
            PGresult* res = PQexec(pg, sql);
            trips.push_back(ms(t));
            PQclear(res);
        }
        return median(trips);
    };
    // One round trip to the server: the least a store there can cost.
    const double roundTrip = medianTrip("select 1");
    // One round trip that commits a row: the server's flush to disk is in it too.
    PgExec(pg, "create table bench.one_row (x integer)", nullptr);
    const double committedTrip = medianTrip("insert into bench.one_row values (1)");
    PgExec(pg, "drop schema bench cascade", nullptr);
    PQfinish(pg);

    std::printf("\n%-48s %12s %12s\n", "", "embedded", "PostgreSQL");
    std::printf("%-48s %9.2f ms %9.2f ms\n", "store a 5-line receipt, median", embedded.storeMedian, shared.storeMedian);
    std::printf("%-48s %9.2f ms %9.2f ms\n", "  90th percentile", embedded.storeP90, shared.storeP90);
    std::printf("%-48s %12s %12.1f\n", "  round trips to the server a store", "", shared.storeTrips);
    std::printf("%-48s %9.0f ms %9.0f ms   (%d / %d receipts)\n", "open the history list (全部单据)", embedded.openList,
                shared.openList, embedded.listed, shared.listed);
    std::printf("%-48s %9.0f ms %9.0f ms   (%d / %d receipts)\n", "statistics, three views, first press",
                embedded.statFirst, shared.statFirst, embedded.statReceipts, shared.statReceipts);
    std::printf("%-48s %9.0f ms %9.0f ms\n", "  pressed again", embedded.statAgain, shared.statAgain);
    std::printf("\nThe embedded file against the engine's own limit, same file, same run:\n");
    PrintAgainstLimit("store a 5-line receipt, median", embedded.storeMedian, embedded.plainStoreMedian,
                      "plain C API store");
    PrintAgainstLimit("open the history list (全部单据)", embedded.openList, embedded.bareList, "bare list query");
    std::printf("\nThe shared store against one round trip (select 1) to the same server:\n");
    PrintAgainstLimit("store a 5-line receipt, median", shared.storeMedian, roundTrip, "select 1 round trip");
    PrintAgainstLimit("store a 5-line receipt, median", shared.storeMedian, committedTrip, "one-row insert committed");
    PrintSummary("pg_store_ms", shared.storeMedian, "ms", roundTrip);
    PrintSummary("pg_store_ratio", shared.storeMedian / roundTrip, "x");
    PrintSummary("pg_commit_ms", committedTrip, "ms");
    PrintSummary("pg_history_open_ms", shared.openList, "ms");
    PrintSummary("pg_stat_first_ms", shared.statFirst, "ms");
    PrintSummary("embedded_history_open_ms", embedded.openList, "ms", embedded.bareList);
    return 0;
}
