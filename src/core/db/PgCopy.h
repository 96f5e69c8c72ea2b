#pragma once
// Moving a school's data from its database file to the shared store: every
// table the two have in common, row by row with the row keys kept, in one
// transaction on the server, checked by counting the rows on both sides.

#include <QByteArray>
#include <QString>
#include <QStringList>

typedef struct pg_conn PGconn;

struct PgCopyResult
{
    bool ok = false;
    QString error;       // what stopped it; nothing was written then
    QStringList counts;  // "tb_ReceiptMain 1234" per table copied
};

// Copies the file at path (opened with key; empty: a plain file) into the
// database of pg. The server's tables are made when missing; seed rows made by
// a fresh schema are replaced by the school's. A server that already holds
// receipts, students or fee items is refused.
PgCopyResult CopyToPostgres(const QString& path, const QByteArray& key, PGconn* pg);
