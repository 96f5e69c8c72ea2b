#pragma once
// The million-receipt database: a decade of a large school, the receipts of
// FillStatFixture (three lines each) spread over ten years. Filling it takes
// minutes, so it is built once and kept in build-bench/bench-data/ under a name
// made of the fixture's parameters and the schema's checksum, with the
// Config.ini whose key (and cipher) opens it; each benchmark works on a copy of
// its own. Kept in both page sizes: 4 KB as new databases are made, 1 KB as a
// school's file from before (CipherSettings.h), copied page for page by the engine.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/CipherSettings.h"
#include "core/base/IniHelper.h"
#include "BenchData.h"
#include "StatFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

struct LargeFixture
{
    int receipts = 1000000;
    int lines = 3;
    int years = 10;
    int pageSize = 1024;
};

// Raised when the generator changes what it writes, so that older files are not reused.
constexpr int kLargeFixtureVersion = 2;

inline QString LargeFixtureFolder(const LargeFixture& f)
{
    QFile schema(QStringLiteral(TF_SCHEMA_SQL));
    const QByteArray sum = schema.open(QIODevice::ReadOnly)
                               ? QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex().left(12)
                               : QByteArray("noschema");
    return QStringLiteral(TF_BENCH_DATA_DIR "/r%1-l%2-y%3-v%4-%5-p%6")
        .arg(f.receipts)
        .arg(f.lines)
        .arg(f.years)
        .arg(kLargeFixtureVersion)
        .arg(QString::fromLatin1(sum))
        .arg(f.pageSize);
}

// The prepared (empty) database at db, whose Config.ini is ini, made over in
// pages of pageSize under the same key, so that both sizes are filled alike.
inline bool RepageBenchDatabase(const QString& db, const QString& ini, int pageSize)
{
    const QByteArray key = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), ini).toUtf8();
    CipherSettings cipher = RecordedCipher(ini);
    cipher.pageSize = pageSize;
    const QString copy = db + QStringLiteral(".pages");
    sqlite3* src = OpenDatabaseFile(db, key);
    QFile(copy).open(QIODevice::WriteOnly);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(src, "attach database ?1 as copy key ?2", -1, &st, nullptr);
    const QByteArray file = QFile::encodeName(copy);
    sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    ok = ok && ApplyAttachedCipher(src, "copy", cipher, nullptr) &&
         sqlite3_exec(src, "select sqlcipher_export('copy'); detach database copy;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "new pages: %s\n", sqlite3_errmsg(src));
    sqlite3_close(src);
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(db + QLatin1String(end));
    return ok && QFile::rename(copy, db) && QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner) &&
           RecordCipher(cipher, ini);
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
    CloseConnection();
    if (f.pageSize != RecordedCipher().pageSize &&
        !RepageBenchDatabase(db, work.filePath(QStringLiteral("Data/Config.ini")), f.pageSize))
        return false;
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
