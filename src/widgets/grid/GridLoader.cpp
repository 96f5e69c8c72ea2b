#include "widgets/grid/GridLoader.h"

#include <atomic>
#include <mutex>
#include <sqlcipher/sqlite3.h>

struct GridLoader::State
{
    std::atomic_bool stop = false;
    std::atomic_bool finished = false;
    std::mutex lock; // guards db against the interrupt from the owner's thread
    sqlite3* db = nullptr;
    Query result;
    QString error;
};

GridLoader::GridLoader(const QString& sql, const SqlParams& params, std::function<void()> done)
    : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, path = DatabasePath(), key = KeyInForce(), sql, params,
                            done = std::move(done)] {
        sqlite3* db = nullptr;
        try {
            db = OpenDatabaseFile(path, key);
        } catch (const DatabaseError& e) {
            state->error = QString::fromUtf8(e.what());
        }
        if (db) {
            sqlite3_exec(db, "pragma cache_size = -4096", nullptr, nullptr, nullptr);
            sqlite3_progress_handler(
                db, 1000, [](void* s) { return static_cast<State*>(s)->stop.load() ? 1 : 0; }, state.get());
            {
                const std::lock_guard hold(state->lock);
                state->db = db;
            }
            if (!state->stop) FetchQuery(db, state->result, sql, params, &state->error);
            {
                const std::lock_guard hold(state->lock);
                state->db = nullptr;
            }
            sqlite3_close(db);
        }
        if (state->stop && state->error.isEmpty()) state->error = QStringLiteral("已取消");
        state->finished = true;
        if (!state->stop && done) done();
    });
}

GridLoader::~GridLoader()
{
    m_state->stop = true;
    {
        const std::lock_guard hold(m_state->lock);
        if (m_state->db) sqlite3_interrupt(m_state->db);
    }
    if (m_thread.joinable()) m_thread.join();
}

bool GridLoader::finished() const { return m_state->finished; }

void GridLoader::wait()
{
    if (m_thread.joinable()) m_thread.join();
}

Query& GridLoader::result() { return m_state->result; }
QString GridLoader::error() const { return m_state->error; }
