#pragma once
// All database work goes through here: one connection per process, opened on
// first use and reopened when the connection settings change (the DBPwdEmpty
// flag, the key, the path). Every value reaches SQL as a bound parameter; SQL
// text comes from code constants only. Errors are reported once through the
// error reporter (the windows show them with ShowErrorReport) and never thrown.

#include "core/db/Query.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>

struct sqlite3;
struct CipherSettings;

using SqlParams = QList<QVariant>;

// ---- error reports ---------------------------------------------------------
// "【方法】" + method + CR LF CR LF + "【详情】" + CR LF + message
QString ErrorReportText(const QString& method, const QString& message);
using ErrorReporter = std::function<void(const QString& method, const QString& message)>;
// The windows install ShowErrorReport here; without a reporter the text goes to stderr.
void SetErrorReporter(ErrorReporter reporter);
void ReportError(const QString& method, const QString& message);

// Keeps the reports of a piece of work that may say it in other words (a save
// whose connection was lost tells once whether the receipt was stored): while
// one is alive, reports are held; on destruction those not taken are passed on.
class HeldReports
{
public:
    HeldReports();
    ~HeldReports();
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;
    // The messages held so far, no longer passed on.
    QStringList take();

private:
    QList<std::pair<QString, QString>> m_reports;
    HeldReports* m_outer;
    friend void ReportError(const QString&, const QString&);
};

// ---- connection ------------------------------------------------------------
QString DefaultDBKey(); // "k7Rw-pQ2m-Zx9"
QString DatabasePath(); // Data/Data.dll beside the executable
QString DatabaseKey();  // DBKey of section Main, never logged or shown
// The key the database file is opened with now: none while it is unencrypted.
QByteArray KeyInForce();
// Describes the current settings; the key part is left out while DBPwdEmpty is set.
QString GetConnectionString();
bool TestConnection();
void CloseConnection(); // the next operation opens anew
// On the shared store: the connection was lost (or could not be made) since it
// was last used. The next operation connects anew.
bool ConnectionLost();
// The open connection for the current settings, or nullptr with the engine's
// message and its extended result code (0 when the refusal is not the engine's,
// as for a file too short to be a database).
sqlite3* Connection(QString* error = nullptr, int* code = nullptr);
// A second connection with the same settings, for queries run on one worker
// thread while this thread keeps the first; closed with it.
sqlite3* ReaderConnection(QString* error = nullptr);
// Reads the given statements on the second connection in the background, so
// that the pages a window is about to read are in its memory when asked for:
// the next ReaderConnection waits for it, CloseConnection stops it. Only on a
// database file that fits the connection's page cache; nothing on the server.
void ReadAheadOnReader(const QStringList& statements);

// Opens a database file with an optional key (empty key: a plain file), checks
// that it can be read and applies the connection pragmas. Throws DatabaseError.
// The cipher is the one given, else the first of CipherCandidates() under which
// the file reads (core/db/CipherSettings.h); a file being made gets the given one
// or the recorded one.
struct DatabaseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
    DatabaseError(const std::string& message, int engineCode) : std::runtime_error(message), code(engineCode)
    {
    }
    int code = 0; // the engine's extended result code; 0 when the refusal is not the engine's
};
sqlite3* OpenDatabaseFile(const QString& path, const QByteArray& key, bool create = false,
                          const CipherSettings* cipher = nullptr);

// ---- operations --------------------------------------------------------------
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
