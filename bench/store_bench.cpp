// The embedded file and the shared store side by side on the same data:
// 100,000 receipts with 300,000 lines, filled into a database file and copied to
// a PostgreSQL server (TALLYFERN_BENCH_PG: a libpq connection string; scripts/bench
// starts a throwaway server). Measures storing a five-line receipt, opening the
// history list (全部单据) and the statistics' three views. Figures only.

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/PgCopy.h"
#include "core/db/PgStore.h"
#include "core/history/StatQuery.h"
#include "StatFixture.h"
#include "core/receipts/MyHelper.h"
#include "core/receipts/ReceiptStore.h"
#include "windows/history/ListFrm.h"
#include "widgets/grid/DataGrid.h"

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

constexpr int kReceipts = 100000, kLines = 3, kStores = 300;

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }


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
        const int item = (k + j * 7) % 40;
        l[ColCode] = QStringLiteral("C%1").arg(item, 3, 10, QLatin1Char('0'));
        l[ColName] = QStringLiteral("收费项目%1").arg(item);
        l[ColUnit] = QStringLiteral("期");
        l[ColNum] = QString::number(1 + j % 3);
        l[ColPrice] = QString::number(100 + item * 5);
        l[ColDiscount] = QStringLiteral("9.5");
        t = RecalculateLine(r.lines, j, false);
    }
    r.totalText = FixedText(t.total);
    r.actualText = FixedText(t.actual);
    return r;
}

struct Figures
{
    double storeMedian = 0, storeP90 = 0, openList = 0, statFirst = 0, statAgain = 0;
    int listed = 0, statReceipts = 0;
};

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
    StatFilter all;
    all.useBegin = all.useEnd = all.usePaytype = all.useAccountant = all.useCashier = all.useStatus = false;
    QElapsedTimer t;
    t.start();
    const StatResult first = ComputeStat(all);
    f.statFirst = ms(t);
    f.statReceipts = first.receipts.recordCount();
    t.start();
    ComputeStat(all);
    f.statAgain = ms(t);

    std::vector<double> stores;
    for (int k = 0; k < kStores; ++k) {
        CollectedReceipt r = fiveLines(k);
        t.start();
        if (StoreNewReceipt(r) != SaveResult::Saved) std::fprintf(stderr, "a receipt did not store\n");
        stores.push_back(ms(t));
    }
    std::sort(stores.begin(), stores.end());
    f.storeMedian = stores[stores.size() / 2];
    f.storeP90 = stores[stores.size() * 9 / 10];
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
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    const QString db = dir.filePath(QStringLiteral("Data/Data.dll"));
    if (!QFile::copy(QStringLiteral(TF_PRISTINE_DB), db)) return 1;
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    SetProgramDir(dir.path());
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
    PgExec(pg, "drop schema bench cascade", nullptr);
    PQfinish(pg);

    std::printf("\n%-48s %12s %12s\n", "", "embedded", "PostgreSQL");
    std::printf("%-48s %9.2f ms %9.2f ms\n", "store a 5-line receipt, median", embedded.storeMedian, shared.storeMedian);
    std::printf("%-48s %9.2f ms %9.2f ms\n", "  90th percentile", embedded.storeP90, shared.storeP90);
    std::printf("%-48s %9.0f ms %9.0f ms   (%d / %d receipts)\n", "open the history list (全部单据)", embedded.openList,
                shared.openList, embedded.listed, shared.listed);
    std::printf("%-48s %9.0f ms %9.0f ms   (%d / %d receipts)\n", "statistics, three views, first press",
                embedded.statFirst, shared.statFirst, embedded.statReceipts, shared.statReceipts);
    std::printf("%-48s %9.0f ms %9.0f ms\n", "  pressed again", embedded.statAgain, shared.statAgain);
    return 0;
}
