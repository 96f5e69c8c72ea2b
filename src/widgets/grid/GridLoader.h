#pragma once
// Reads a whole result on a connection of its own on a worker thread while the
// grid shows its first rows (BackgroundRead). The connection reads through a
// small page cache: a long list is read once from start to end, and a large
// cache would only add its size to the program's.

#include "core/db/ADOHelper.h"
#include "core/db/Query.h"

#include <functional>
#include <memory>

class BackgroundRead;

class GridLoader
{
public:
    // done runs on the worker thread once the result is in (or failed).
    GridLoader(const QString& sql, const SqlParams& params, std::function<void()> done);
    // Stops the reading and waits for the worker.
    ~GridLoader();
    GridLoader(const GridLoader&) = delete;
    GridLoader& operator=(const GridLoader&) = delete;

    bool finished() const;
    // Waits for the worker; then the result and the engine's message (empty when it read).
    void wait();
    Query& result();
    QString error() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<BackgroundRead> m_read; // last: stopped before the state goes
};
