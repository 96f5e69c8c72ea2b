#pragma once
// All database work goes through here: statements and transactions, on the
// connection of DbConnection.h, failures reported through ErrorReports.h (both
// come with this header). Every value reaches SQL as a bound parameter; SQL
// text comes from code constants only.

#include "core/db/DbConnection.h"
#include "core/db/ErrorReports.h"
#include "core/db/Query.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

using SqlParams = QList<QVariant>;

// Runs a query and fetches every row. On failure: report "GetQuery", q closed, false.
bool GetQuery(Query& q, const QString& sql, const SqlParams& params = {});
// The same on a given connection, reporting nothing: the engine's message goes
// to *error. Safe on a worker thread that owns db.
bool FetchQuery(sqlite3* db, Query& q, const QString& sql, const SqlParams& params, QString* error);
// GetQuery stopping after the first atMost rows on the file (every row on the
// server): the first screen of a long list, whose rest is read in the background.
bool GetFirstRows(Query& q, const QString& sql, const SqlParams& params, int atMost);
// Runs one or more statements (separated by ";", parameters consumed in order);
// several statements run in one transaction. True when at least one row changed.
// A statement that changes nothing gives false silently; errors report "ExecSQL".
bool ExecSQL(const QString& sql, const SqlParams& params = {});
// The same, giving the number of changed rows, or -1 after a reported error.
int ExecSQLRows(const QString& sql, const SqlParams& params = {});
// Second form: one binary parameter named paramName (":Logo"); false without
// executing when the name is blank or no data is given.
bool ExecSQL(const QString& sql, const QString& paramName, const QByteArray* data);
inline bool InsertSQL(const QString& sql, const SqlParams& params = {}) { return ExecSQL(sql, params); }
inline bool UpdateSQL(const QString& sql, const SqlParams& params = {}) { return ExecSQL(sql, params); }
inline bool DeleteSQL(const QString& sql, const SqlParams& params = {}) { return ExecSQL(sql, params); }
inline bool UpdateSQL(const QString& sql, const QString& paramName, const QByteArray* data)
{
    return ExecSQL(sql, paramName, data);
}
// A text as an SQL string literal ('O''Brien'): only for texts shown to the user,
// such as the quoted receipt lists; statements bind their values.
QString QuotedSqlText(const QString& text);
// True when the query returns at least one row; a failed query answers false.
bool Exists(const QString& sql, const SqlParams& params = {});
// True when table has a row whose field equals value (bound, so any text is found).
bool Exists(const QString& table, const QString& field, const QString& value);
// First column of every row as text, in row order.
QStringList GetValueList(const QString& sql, const SqlParams& params = {});

// The current connection's transaction, for code that batches its own work
// (the workbook import). Begin and commit report under method on failure.
bool InTransaction();
bool BeginTransaction(const QString& method);
bool CommitTransaction(const QString& method);
void RollbackTransaction();
// A transaction is open that these helpers did not begin (a typed script's
// BEGIN): every Transaction refuses to run inside it until it is rolled back.
bool ForeignTransactionOpen();

// A sequence that must not stop half-way: begun on construction, rolled back on
// destruction unless committed. Inside an enclosing transaction it does nothing.
class Transaction
{
public:
    explicit Transaction(const QString& method);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool isActive() const { return m_ok; } // false when BEGIN failed (already reported)
    bool commit();                          // reports under the method on failure
private:
    QString m_method;
    bool m_ok = false;
    bool m_owner = false;
    bool m_done = false;
    bool m_pg = false; // begun on the shared store
};
