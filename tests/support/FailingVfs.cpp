#include "support/FailingVfs.h"

#include "core/db/ADOHelper.h"

#include <sqlcipher/sqlite3.h>

namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
FailingVfs::Call g_call;
int g_code = 0;

// Our file, followed in the same allocation by the real layer's.
struct File
{
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}
const sqlite3_io_methods* methods(sqlite3_file* f)
{
    return real(f)->pMethods;
}

bool fails(FailingVfs::Call call)
{
    return g_call == call;
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    if (fails(FailingVfs::Open)) {
        file->base.pMethods = nullptr;
        return g_code;
    }
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    file->base.pMethods = file->real->pMethods ? &g_methods : nullptr;
    return rc;
}

void setUp()
{
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.zName = "tallyfern-failing";
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
        return g_real->xDelete(g_real, name, sync);
    };
    g_vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
        return g_real->xAccess(g_real, name, flags, out);
    };
    g_vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
        return g_real->xFullPathname(g_real, name, n, out);
    };

    g_methods = {};
    g_methods.iVersion = 3;
    g_methods.xClose = [](sqlite3_file* f) { return methods(f)->xClose(real(f)); };
    g_methods.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
        return fails(FailingVfs::Read) ? g_code : methods(f)->xRead(real(f), buf, n, at);
    };
    g_methods.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
        return fails(FailingVfs::Write) ? g_code : methods(f)->xWrite(real(f), buf, n, at);
    };
    g_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        return methods(f)->xTruncate(real(f), size);
    };
    g_methods.xSync = [](sqlite3_file* f, int flags) { return methods(f)->xSync(real(f), flags); };
    g_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return methods(f)->xFileSize(real(f), size);
    };
    g_methods.xLock = [](sqlite3_file* f, int lock) { return methods(f)->xLock(real(f), lock); };
    g_methods.xUnlock = [](sqlite3_file* f, int lock) { return methods(f)->xUnlock(real(f), lock); };
    g_methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return methods(f)->xCheckReservedLock(real(f), out);
    };
    g_methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return methods(f)->xFileControl(real(f), op, arg);
    };
    g_methods.xSectorSize = [](sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); };
    g_methods.xDeviceCharacteristics = [](sqlite3_file* f) {
        return methods(f)->xDeviceCharacteristics(real(f));
    };
    g_methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return fails(FailingVfs::ShmMap) ? g_code : methods(f)->xShmMap(real(f), page, size, extend, out);
    };
    g_methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return methods(f)->xShmLock(real(f), offset, n, flags);
    };
    g_methods.xShmBarrier = [](sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); };
    g_methods.xShmUnmap = [](sqlite3_file* f, int remove) { return methods(f)->xShmUnmap(real(f), remove); };
    g_methods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return methods(f)->xFetch(real(f), at, n, out);
    };
    g_methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return methods(f)->xUnfetch(real(f), at, p);
    };
}

} // namespace

FailingVfs::FailingVfs(Call call, int code)
{
    CloseConnection(); // the next connection opens through this layer
    setUp();
    g_call = call;
    g_code = code;
    sqlite3_vfs_register(&g_vfs, 1);
}

FailingVfs::~FailingVfs()
{
    CloseConnection();
    sqlite3_vfs_unregister(&g_vfs);
}
