#pragma once
// Statements sent to the shared store together, without waiting for each
// answer (libpq's pipeline mode), and carried out as one transaction that
// commits after the last of them: work of a dozen statements costs one round
// trip to the server, not one a statement. When the server refuses one, it
// skips the rest and rolls the whole back.
//
// The statements are written in the embedded engine's dialect (PgStore.h) and
// must not depend on each other's answers: a decision that needs one belongs in
// the SQL (insert … where not exists) or in a constraint that refuses the row.
// The connection must be outside a transaction.

#include "core/db/PgStore.h"
#include "core/db/SqlStatement.h"

#include <QByteArray>
#include <vector>

struct PgTogetherResult
{
    enum End
    {
        Committed,
        Refused, // the server refused statement `refused`: nothing of the work remains
        Lost     // the connection broke after the work was sent: it may have been committed
    } end = Lost;
    std::vector<int> changed; // rows each statement changed, when committed
    int refused = -1;
    QByteArray sqlState; // of the refusal ("23505": a unique index refused a row)
    QString error;       // the server's or libpq's words
};

PgTogetherResult PgRunTogether(PGconn* db, const std::vector<SqlStatement>& statements);

// A unique index without a condition on exactly this column of the table
// (names in lower case, in the connection's schema): asked once a connection.
bool PgColumnIsUnique(PGconn* db, const QString& table, const QString& column);
