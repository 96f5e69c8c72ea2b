// Cost of the database helpers against the plain SQLCipher C API on the same
// file: opening the encrypted database, single-row selects, autocommitted
// single-row updates. Prints figures; never fails a build.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/CipherSettings.h"
#include "BenchData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace {

// Every lookup and update takes id i % kRows + 1, so the ids run from 1 to 1000 and kOps visits
// each of them ten times. The fixture must therefore hold at least kRows students with these ids.
constexpr int kRows = 1000;
constexpr int kOps = 10000;

// Dividing by 1000.0 first keeps the fraction: 25,000,000 ns over 10,000 operations gives 2.5 us.
double usPerOp(qint64 ns, int ops) { return ns / 1000.0 / ops; }

sqlite3* openRaw(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    ApplyCipher(db, key, RecordedCipher(), nullptr);
    sqlite3_exec(db, "select count(*) from sqlite_master; pragma journal_mode=WAL; pragma synchronous=FULL;", nullptr,
                 nullptr, nullptr);
    return db;
}

// The ratio is shown as 0 when the plain figure is zero, which avoids a division by zero.
void row(const char* what, double helper, double plain)
{
    std::printf("%-34s %12.2f %12.2f %8.2fx\n", what, helper, plain, plain > 0 ? helper / plain : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = PrepareBenchData(dir);
    if (db.isEmpty()) return 1;
    // Asked for after PrepareBenchData, which puts Config.ini with the key in place and sets the
    // program folder.
    const QByteArray key = DatabaseKey().toUtf8();

    // Fixture rows.
    {
        // One transaction for all the rows; without it each insert would commit by itself.
        Transaction t(QStringLiteral("bench"));
        for (int i = 0; i < kRows; ++i)
            InsertSQL(QStringLiteral("insert into tb_Student (StudentName, StudentPhone, School, Grade) values (?, ?, ?, ?)"),
                      {QStringLiteral("学生%1").arg(i), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                       QStringLiteral("第一中学"), QStringLiteral("一年级")});
        t.commit();
    }

    QElapsedTimer timer;
    // Opening: key derivation dominates.
    CloseConnection();
    // The connection used for the fixture has just been closed, so TestConnection is timed on a
    // fresh open.
    timer.start();
    const bool ok = TestConnection();
    const qint64 openHelper = timer.nsecsElapsed();
    timer.start();
    sqlite3* raw = openRaw(db, key);
    const qint64 openPlain = timer.nsecsElapsed();
    if (!ok || !raw) return 1;

    const QString selectSql = QStringLiteral("select * from tb_Student where id = ?");
    const QString updateSql = QStringLiteral("update tb_Student set StudentPhone = ? where id = ?");

    // Selects through the helpers.
    qint64 sink = 0;
    // The lengths read go into sink, which is printed at the end, so neither select loop can be
    // optimised away.
    timer.start();
    for (int i = 0; i < kOps; ++i) {
        Query q;
        GetQuery(q, selectSql, {i % kRows + 1});
        sink += q.str(QStringLiteral("StudentName")).size();
    }
    const qint64 selHelper = timer.nsecsElapsed();

    // The same through the C API, every column read as text as the helper does.
    const QByteArray selectUtf8 = selectSql.toUtf8();
    // Prepare, bind, step and finalize are all repeated in each turn, so the figure includes
    // parsing the SQL and not just running it.
    timer.start();
    for (int i = 0; i < kOps; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, selectUtf8.constData(), -1, &st, nullptr);
        sqlite3_bind_int(st, 1, i % kRows + 1);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
        sqlite3_finalize(st);
    }
    const qint64 selPlain = timer.nsecsElapsed();

    timer.start();
    // No Transaction is open here, so each update commits on its own, as in the plain loop below.
    for (int i = 0; i < kOps; ++i) UpdateSQL(updateSql, {QStringLiteral("139%1").arg(i), i % kRows + 1});
    const qint64 updHelper = timer.nsecsElapsed();

    const QByteArray updateUtf8 = updateSql.toUtf8();
    timer.start();
    // The prefix 137 makes each phone differ from the 139 numbers that the helper loop stored.
    for (int i = 0; i < kOps; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, updateUtf8.constData(), -1, &st, nullptr);
        const QByteArray phone = QStringLiteral("137%1").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, phone.constData(), static_cast<int>(phone.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, i % kRows + 1);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    const qint64 updPlain = timer.nsecsElapsed();
    sqlite3_close(raw);
    CloseConnection();

    std::printf("%-34s %12s %12s %9s\n", "", "helper", "plain C API", "ratio");
    row("open encrypted database (ms)", openHelper / 1e6, openPlain / 1e6);
    row("single-row select (us/op)", usPerOp(selHelper, kOps), usPerOp(selPlain, kOps));
    row("autocommitted update (us/op)", usPerOp(updHelper, kOps), usPerOp(updPlain, kOps));
    std::printf("(%d operations each; checksum %lld)\n", kOps, static_cast<long long>(sink));
    return 0;
}
