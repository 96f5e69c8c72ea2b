#include "core/db/BackgroundRead.h"

#include "core/db/DbConnection.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sqlcipher/sqlite3.h>
#include <vector>

struct BackgroundRead::State
{
    std::atomic_bool stop = false;
    std::atomic_bool finished = false;
    std::mutex lock; // guards the connections against the interrupt from the owner's thread
    std::vector<sqlite3*> open;
    QStringList errors;
};

BackgroundRead::BackgroundRead(int connections, int cacheKb, Work work, std::function<void()> done)
    : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, connections, cacheKb, path = DatabasePath(), key = KeyInForce(),
                            work = std::move(work), done = std::move(done)] {
        // Opened side by side: each open derives the key anew, some tens of milliseconds.
        std::vector<sqlite3*> dbs(static_cast<size_t>(connections), nullptr);
        std::vector<QString> failures(static_cast<size_t>(connections));
        {
            std::vector<std::thread> opening;
            for (size_t i = 0; i < dbs.size(); ++i)
                opening.emplace_back([&, i] {
                    try {
                        dbs[i] = OpenDatabaseFile(path, key);
                    } catch (const DatabaseError& e) {
                        failures[i] = QString::fromUtf8(e.what());
                    }
                });
            for (std::thread& t : opening) t.join();
        }
        const auto failed = std::find_if(failures.begin(), failures.end(), [](const QString& f) { return !f.isEmpty(); });
        if (failed != failures.end()) state->errors << *failed;
        if (failed == failures.end()) {
            const QByteArray cache = "pragma cache_size = -" + QByteArray::number(cacheKb);
            for (sqlite3* db : dbs) {
                sqlite3_exec(db, cache.constData(), nullptr, nullptr, nullptr);
                sqlite3_progress_handler(
                    db, 1000, [](void* s) { return static_cast<State*>(s)->stop.load() ? 1 : 0; }, state.get());
            }
            {
                const std::lock_guard hold(state->lock);
                state->open = dbs;
            }
            if (!state->stop) work(dbs.data(), &state->errors);
            {
                const std::lock_guard hold(state->lock);
                state->open.clear();
            }
        }
        for (sqlite3* db : dbs)
            if (db) sqlite3_close(db);
        state->finished = true;
        if (!state->stop && done) done();
    });
}

BackgroundRead::~BackgroundRead()
{
    m_state->stop = true;
    {
        const std::lock_guard hold(m_state->lock);
        for (sqlite3* db : m_state->open) sqlite3_interrupt(db);
    }
    if (m_thread.joinable()) m_thread.join();
}

bool BackgroundRead::finished() const { return m_state->finished; }

void BackgroundRead::wait()
{
    if (m_thread.joinable()) m_thread.join();
}

QStringList BackgroundRead::errors() const { return m_state->errors; }
