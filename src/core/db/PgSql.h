#pragma once
// Statements are written once, in the embedded engine's dialect; these turn
// them into the server's (see docs/architecture.md: ? into $1 …, [name] and
// "Name" into lower-case quoted names, ifnull and instr into coalesce and
// strpos, like into ilike, the + of +Column dropped).

#include <QHash>
#include <QString>
#include <QStringList>

// The statement in PostgreSQL's dialect; *params is the number of placeholders.
QString PgSql(const QString& sql, int* params = nullptr);

// One past the end of what a statement's words must not be read into, when it
// starts at i (a literal, with quotedNames a quoted name, a comment, a function
// body); i when none starts there.
qsizetype PgPastVerbatim(const QString& sql, qsizetype i, bool quotedNames);
// A script split at ";" outside literals, quoted names and comments.
QStringList PgSplitStatements(const QString& sql);
// True when the statement holds nothing but comments.
bool PgOnlyComments(const QString& statement);

// The server names result columns in lower case; the windows get the spelling
// the embedded engine gives. PgStatementSpellings reads the words of a
// statement once; PgColumnSpelling gives a column's name as written there (an
// alias), else as the schema declares it, else as the server gave it.
QHash<QString, QString> PgStatementSpellings(const QString& sql);
QString PgColumnSpelling(const QString& name, const QHash<QString, QString>& statement);
