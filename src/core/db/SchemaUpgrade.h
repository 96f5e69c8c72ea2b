#pragma once
// Tables added after the first delivery reach databases made before them: the
// statements after the "-- @added-later" line of schema.sql, each safe to run
// again, under the schema version set by the last of them.

#include <QString>

struct sqlite3;

// The whole schema as delivered (new databases are made from it).
QString SchemaSql();
// The statements after the marker line.
QString AddedLaterSql();
// The schema version the program works with (user_version of a new database).
int SchemaVersion();

// For a "create unique index" statement, a query that finds a row when the
// table already holds values the index would refuse: the upgrade then leaves
// that index out rather than fail (the numbering audit lists such receipt
// numbers). Empty for any other statement. Either engine's dialect.
QString DuplicatesQuery(const QString& statement);

// Brings db up to SchemaVersion() when it is below; nothing when it is not.
// False with the engine's message when the statements failed (nothing changed).
bool UpgradeSchema(sqlite3* db, QString* error);
