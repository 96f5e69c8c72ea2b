#pragma once
// Reading on connections of its own on a worker thread, which the owner can
// stop at any time: the connections are interrupted and the worker waited for.
// The program's own connection stays free for its thread meanwhile.

#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

struct sqlite3;

class BackgroundRead
{
public:
    // work gets `connections` connections to the database file in force, each
    // with a page cache of cacheKb (a result read once from start to end wants
    // little), and puts the engine's messages of failed reads into errors.
    // done runs on the worker thread once work is over, not when stopped.
    using Work = std::function<void(sqlite3* const* connections, QStringList* errors)>;
    BackgroundRead(int connections, int cacheKb, Work work, std::function<void()> done);
    // Stops the reading and waits for the worker.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    bool finished() const;
    // Waits for the worker; then the messages.
    void wait();
    QStringList errors() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
