#pragma once
// The million-receipt database: a decade of a large school, the receipts of
// FillStatFixture (three lines each) spread over ten years. Filling it takes
// minutes, so it is built once and kept in build-bench/bench-data/ under a name
// made of the fixture's parameters and the schema's checksum, with the
// Config.ini whose key opens it; each benchmark works on a copy of its own.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "BenchData.h"
#include "StatFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

struct LargeFixture
{
    int receipts = 1000000;
    int lines = 3;
    int years = 10;
};

// Raised when the generator changes what it writes, so that older files are not reused.
constexpr int kLargeFixtureVersion = 1;

inline QString LargeFixtureFolder(const LargeFixture& f)
{
    QFile schema(QStringLiteral(TF_SCHEMA_SQL));
    const QByteArray sum = schema.open(QIODevice::ReadOnly)
                               ? QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex().left(12)
                               : QByteArray("noschema");
    return QStringLiteral(TF_BENCH_DATA_DIR "/r%1-l%2-y%3-v%4-%5")
        .arg(f.receipts)
        .arg(f.lines)
        .arg(f.years)
        .arg(kLargeFixtureVersion)
        .arg(QString::fromLatin1(sum));
}

// Builds the kept file when it is not there yet; false (and a message) when that fails.
inline bool EnsureLargeFixture(const LargeFixture& f)
{
    const QString folder = LargeFixtureFolder(f);
    if (QFile::exists(folder + QStringLiteral("/Data.dll"))) return true;
    QDir().mkpath(QStringLiteral(TF_BENCH_DATA_DIR));
    QTemporaryDir work(QStringLiteral(TF_BENCH_DATA_DIR "/building-XXXXXX"));
    const QString db = PrepareBenchData(work);
    if (db.isEmpty()) return false;
    std::printf("building the benchmark database: %d receipts with %d lines over %d years ...\n", f.receipts,
                f.receipts * f.lines, f.years);
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    FillStatFixture(f.receipts, f.lines, f.years);
    ExecSQL(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
    CloseConnection();
    QFile::remove(db + QStringLiteral("-wal"));
    QFile::remove(db + QStringLiteral("-shm"));
    // Made whole under a temporary name, then renamed: a stopped build leaves nothing that looks done.
    if (!QDir().rename(work.filePath(QStringLiteral("Data")), folder)) {
        std::fprintf(stderr, "cannot keep the benchmark database in %s\n", qPrintable(folder));
        return false;
    }
    std::printf("built in %.0f s: %s (%.0f MB)\n", t.nsecsElapsed() / 1e9, qPrintable(folder),
                QFileInfo(folder + QStringLiteral("/Data.dll")).size() / 1e6);
    return true;
}

// A copy of the kept file in dir's Data folder, made the program's folder; its
// path, or empty (and a message).
inline QString PrepareLargeBenchData(const QTemporaryDir& dir, const LargeFixture& f = {})
{
    if (!EnsureLargeFixture(f)) return {};
    const QString from = LargeFixtureFolder(f);
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    const QString db = dir.filePath(QStringLiteral("Data/Data.dll"));
    for (const QString& name : {QStringLiteral("Data.dll"), QStringLiteral("Config.ini")}) {
        if (!QFile::copy(from + u'/' + name, dir.filePath(QStringLiteral("Data/") + name))) {
            std::fprintf(stderr, "cannot copy %s/%s\n", qPrintable(from), qPrintable(name));
            return {};
        }
        QFile::setPermissions(dir.filePath(QStringLiteral("Data/") + name), QFile::ReadOwner | QFile::WriteOwner);
    }
    SetProgramDir(dir.path());
    return db;
}
