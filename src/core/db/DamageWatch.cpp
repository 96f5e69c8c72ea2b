#include "core/db/DamageWatch.h"

#include <atomic>
#include <mutex>
#include <sqlcipher/sqlite3.h>

namespace {
std::mutex g_lock;
DamageHandler g_handler;
std::atomic_bool g_noted{false};
} // namespace

void SetDamageHandler(DamageHandler handler)
{
    const std::lock_guard<std::mutex> guard(g_lock);
    g_handler = std::move(handler);
}

bool NoteDatabaseDamage(const QString& engineText)
{
    DamageHandler handler;
    {
        const std::lock_guard<std::mutex> guard(g_lock);
        handler = g_handler;
    }
    // Before the main window is up (the checks at start say it their own way)
    // nothing is announced, and the first damage after is still news.
    if (!handler || g_noted.exchange(true)) return false;
    handler(engineText);
    return true;
}

bool DatabaseDamageNoted() { return g_noted.load(); }

void ForgetDatabaseDamage() { g_noted = false; }

bool IsDamageResult(int resultCode, bool openedBefore)
{
    const int code = resultCode & 0xff;
    return code == SQLITE_CORRUPT || (openedBefore && code == SQLITE_NOTADB);
}
