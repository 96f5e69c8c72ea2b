#include "widgets/grid/GridLoader.h"

#include "core/db/BackgroundRead.h"

struct GridLoader::State
{
    Query result;
};

GridLoader::GridLoader(const QString& sql, const SqlParams& params, std::function<void()> done)
    : m_state(std::make_shared<State>()),
      m_read(std::make_unique<BackgroundRead>(
          1, 4096,
          [state = m_state, sql, params](sqlite3* const* db, QStringList* errors) {
              QString error;
              if (!FetchQuery(db[0], state->result, sql, params, &error)) *errors << error;
          },
          std::move(done)))
{
}

GridLoader::~GridLoader() = default;

bool GridLoader::finished() const { return m_read->finished(); }
void GridLoader::wait() { m_read->wait(); }
Query& GridLoader::result() { return m_state->result; }
QString GridLoader::error() const { return m_read->errors().join(u'\n'); }
