#pragma once
// Prepared statements kept per connection by their text, so that the texts the
// program runs over and over (storing a receipt, looking up a fee item) are
// parsed and planned once. A text of several statements is kept as the list of
// its statements. A statement is taken out while it runs and put back reset,
// its values cleared: a text run again from inside its own run prepares anew.
// The connection must not be closed before clear().

#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <vector>

struct sqlite3_stmt;

class StatementCache
{
public:
    using Statements = std::vector<sqlite3_stmt*>;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // Whether a text may be kept: no transaction control, no change to the
    // schema or the connection's settings, and not of unbounded size.
    static bool keeps(const QByteArray& text);

    // The statements kept for the text, taken out (empty when none are kept).
    Statements take(const QByteArray& text);
    // Puts statements back for the text, reset and with their values cleared;
    // the least recently used text goes when the cache is full.
    void give(const QByteArray& text, Statements statements);
    // Finalizes every kept statement.
    void clear();

private:
    struct Entry
    {
        Statements statements;
        std::uint64_t used = 0;
    };
    QHash<QByteArray, Entry> m_entries;
    std::uint64_t m_clock = 0;
};
