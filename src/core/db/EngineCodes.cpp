#include "core/db/EngineCodes.h"

#include <iterator>
#include <sqlcipher/sqlite3.h>

namespace {

// Indexed by the primary code (the low byte).
constexpr const char* kPrimary[] = {"OK",       "ERROR",      "INTERNAL", "PERM",      "ABORT",  "BUSY",
                                    "LOCKED",   "NOMEM",      "READONLY", "INTERRUPT", "IOERR",  "CORRUPT",
                                    "NOTFOUND", "FULL",       "CANTOPEN", "PROTOCOL",  "EMPTY",  "SCHEMA",
                                    "TOOBIG",   "CONSTRAINT", "MISMATCH", "MISUSE",    "NOLFS",  "AUTH",
                                    "FORMAT",   "RANGE",      "NOTADB",   "NOTICE",    "WARNING"};

// The extended codes an open can end with; numbers, not macros, so that codes
// of newer engine builds are named too.
struct Extended
{
    int code;
    const char* name;
};
constexpr Extended kExtended[] = {
    {SQLITE_IOERR | (1 << 8), "IOERR_READ"},
    {SQLITE_IOERR | (2 << 8), "IOERR_SHORT_READ"},
    {SQLITE_IOERR | (3 << 8), "IOERR_WRITE"},
    {SQLITE_IOERR | (4 << 8), "IOERR_FSYNC"},
    {SQLITE_IOERR | (5 << 8), "IOERR_DIR_FSYNC"},
    {SQLITE_IOERR | (6 << 8), "IOERR_TRUNCATE"},
    {SQLITE_IOERR | (7 << 8), "IOERR_FSTAT"},
    {SQLITE_IOERR | (8 << 8), "IOERR_UNLOCK"},
    {SQLITE_IOERR | (9 << 8), "IOERR_RDLOCK"},
    {SQLITE_IOERR | (10 << 8), "IOERR_DELETE"},
    {SQLITE_IOERR | (11 << 8), "IOERR_BLOCKED"},
    {SQLITE_IOERR | (12 << 8), "IOERR_NOMEM"},
    {SQLITE_IOERR | (13 << 8), "IOERR_ACCESS"},
    {SQLITE_IOERR | (14 << 8), "IOERR_CHECKRESERVEDLOCK"},
    {SQLITE_IOERR | (15 << 8), "IOERR_LOCK"},
    {SQLITE_IOERR | (16 << 8), "IOERR_CLOSE"},
    {SQLITE_IOERR | (17 << 8), "IOERR_DIR_CLOSE"},
    {SQLITE_IOERR | (18 << 8), "IOERR_SHMOPEN"},
    {SQLITE_IOERR | (19 << 8), "IOERR_SHMSIZE"},
    {SQLITE_IOERR | (20 << 8), "IOERR_SHMLOCK"},
    {SQLITE_IOERR | (21 << 8), "IOERR_SHMMAP"},
    {SQLITE_IOERR | (22 << 8), "IOERR_SEEK"},
    {SQLITE_IOERR | (23 << 8), "IOERR_DELETE_NOENT"},
    {SQLITE_IOERR | (24 << 8), "IOERR_MMAP"},
    {SQLITE_IOERR | (25 << 8), "IOERR_GETTEMPPATH"},
    {SQLITE_IOERR | (26 << 8), "IOERR_CONVPATH"},
    {SQLITE_IOERR | (27 << 8), "IOERR_VNODE"},
    {SQLITE_IOERR | (28 << 8), "IOERR_AUTH"},
    {SQLITE_IOERR | (29 << 8), "IOERR_BEGIN_ATOMIC"},
    {SQLITE_IOERR | (30 << 8), "IOERR_COMMIT_ATOMIC"},
    {SQLITE_IOERR | (31 << 8), "IOERR_ROLLBACK_ATOMIC"},
    {SQLITE_IOERR | (32 << 8), "IOERR_DATA"},
    {SQLITE_IOERR | (33 << 8), "IOERR_CORRUPTFS"},
    {SQLITE_LOCKED | (1 << 8), "LOCKED_SHAREDCACHE"},
    {SQLITE_BUSY | (1 << 8), "BUSY_RECOVERY"},
    {SQLITE_BUSY | (2 << 8), "BUSY_SNAPSHOT"},
    {SQLITE_CANTOPEN | (1 << 8), "CANTOPEN_NOTEMPDIR"},
    {SQLITE_CANTOPEN | (2 << 8), "CANTOPEN_ISDIR"},
    {SQLITE_CANTOPEN | (3 << 8), "CANTOPEN_FULLPATH"},
    {SQLITE_CANTOPEN | (4 << 8), "CANTOPEN_CONVPATH"},
    {SQLITE_CANTOPEN | (5 << 8), "CANTOPEN_DIRTYWAL"},
    {SQLITE_CANTOPEN | (6 << 8), "CANTOPEN_SYMLINK"},
    {SQLITE_CORRUPT | (1 << 8), "CORRUPT_VTAB"},
    {SQLITE_CORRUPT | (2 << 8), "CORRUPT_SEQUENCE"},
    {SQLITE_CORRUPT | (3 << 8), "CORRUPT_INDEX"},
    {SQLITE_READONLY | (1 << 8), "READONLY_RECOVERY"},
    {SQLITE_READONLY | (2 << 8), "READONLY_CANTLOCK"},
    {SQLITE_READONLY | (3 << 8), "READONLY_ROLLBACK"},
    {SQLITE_READONLY | (4 << 8), "READONLY_DBMOVED"},
    {SQLITE_READONLY | (5 << 8), "READONLY_CANTINIT"},
    {SQLITE_READONLY | (6 << 8), "READONLY_DIRECTORY"},
    {SQLITE_AUTH | (1 << 8), "AUTH_USER"},
};

} // namespace

QString EngineCodeName(int code)
{
    for (const Extended& e : kExtended)
        if (e.code == code) return QStringLiteral("SQLITE_") + QLatin1String(e.name);
    const int primary = code & 0xff;
    if (primary >= 0 && primary < int(std::size(kPrimary)))
        return QStringLiteral("SQLITE_") + QLatin1String(kPrimary[primary]);
    return QStringLiteral("SQLITE_%1").arg(code);
}

QString EngineCodeText(int code, const QString& message)
{
    return QStringLiteral("%1 (%2): %3").arg(EngineCodeName(code), QString::number(code), message);
}
