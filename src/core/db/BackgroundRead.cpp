#include "core/db/BackgroundRead.h"

#include "core/db/DbConnection.h"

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
        std::vector<sqlite3*> dbs;
        try {
            for (int i = 0; i < connections; ++i) dbs.push_back(OpenDatabaseFile(path, key));
        } catch (const DatabaseError& e) {
            state->errors << QString::fromUtf8(e.what());
        }
        if (static_cast<int>(dbs.size()) == connections) {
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
        for (sqlite3* db : dbs) sqlite3_close(db);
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
