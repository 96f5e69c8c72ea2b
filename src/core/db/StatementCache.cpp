/*
 * Lends out prepared statements by their SQL text and takes them back after a run. take removes
 * the entry and passes ownership to the caller; give resets the statements and either stores them
 * or finalizes them.
 */
#include "core/db/StatementCache.h"

#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace {
constexpr qsizetype kLargestText = 64 * 1024;
constexpr qsizetype kTexts = 64;
} // namespace

bool StatementCache::keeps(const QByteArray& text)
{
    if (text.size() > kLargestText) return false;
    // Looks at the start of the text and after each semicolon, so one such command in a text of
    // several statements keeps the whole text out.
    static const QRegularExpression unkept(
        QStringLiteral(R"((^|;)\s*(begin|commit|end|rollback|savepoint|release|vacuum|create|drop|alter|pragma|)"
                       R"(attach|detach|reindex|analyze)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return !unkept.match(QString::fromUtf8(text)).hasMatch();
}

StatementCache::Statements StatementCache::take(const QByteArray& text)
{
    const auto at = m_entries.find(text);
    if (at == m_entries.end()) return {};
    Statements out = std::move(at->statements);
    m_entries.erase(at);
    return out;
}

void StatementCache::give(const QByteArray& text, Statements statements)
{
    for (sqlite3_stmt* st : statements) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    // The entry already stored stays, and the statements handed in are finalized, since a text has
    // one entry.
    if (statements.empty() || m_entries.contains(text)) {
        // Another run of the same text put its own back meanwhile.
        for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
        return;
    }
    if (m_entries.size() >= kTexts) {
        // The clock value is set when a text is put back, so the smallest one marks the text
        // unused for longest.
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        for (sqlite3_stmt* st : oldest->statements) sqlite3_finalize(st);
        m_entries.erase(oldest);
    }
    m_entries.insert(text, Entry{std::move(statements), ++m_clock});
}

void StatementCache::clear()
{
    for (const Entry& e : std::as_const(m_entries))
        for (sqlite3_stmt* st : e.statements) sqlite3_finalize(st);
    m_entries.clear();
}
