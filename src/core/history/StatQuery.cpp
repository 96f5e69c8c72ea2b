#include "core/history/StatQuery.h"

#include "core/history/StatViews.h"

#include "core/db/BackgroundRead.h"
#include "core/db/PgStore.h"

#include "core/base/AppContext.h"
#include "core/receipts/Refunds.h"

#include <QThread>
#include <algorithm>
#include <limits>
#include <vector>
#include <memory>
#include <thread>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QString lines(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* p : parts) out << QString::fromLatin1(p);
    return out.join(kCrLf);
}

// Sales are takings: the lines of void receipts count only when void receipts
// are what was asked for.
bool salesOfVoidReceipts(const StatFilter& filter)
{
    return filter.useStatus && filter.status.trimmed() == QStringLiteral("作废");
}
} // namespace

QString StatPaytypeText(const QStringList& paytypes)
{
    return paytypes.isEmpty() ? QStringLiteral("请选择") : paytypes.join(QStringLiteral("、"));
}

void CopyStatFilter(const StatFilter& filter, TReceiptMain& target)
{
    target.BeginDate = DateText(filter.begin) + QStringLiteral(" 00:00:00");
    target.EndDate = DateText(filter.end) + QStringLiteral(" 23:59:59");
    target.Paytype = StatPaytypeText(filter.paytypes).trimmed();
    target.Accountant = filter.accountant.trimmed();
    target.Cashier = filter.cashier.trimmed();
    target.Status = filter.status.trimmed();
}

StatSql StatConditions(const StatFilter& filter)
{
    StatSql out;
    const auto add = [&out](const char* condition, const QVariant& value) {
        out.sql += kCrLf + QString::fromLatin1(condition);
        out.params << value;
    };
    if (filter.useBegin) add(" and +ReceiptDate >= ?", DateText(filter.begin) + QStringLiteral(" 00:00:00"));
    if (filter.useEnd) add(" and +ReceiptDate <= ?", DateText(filter.end) + QStringLiteral(" 23:59:59"));
    if (filter.usePaytype && !filter.paytypes.isEmpty()) {
        // A receipt paid by several methods stores them joined by "、" ("现金、微信"):
        // it counts for each of them. Framed in "、", each method is found whole.
        QStringList any;
        for (const QString& p : filter.paytypes) {
            any << QStringLiteral("instr('、' || Paytype || '、', ?) > 0");
            out.params << QStringLiteral("、") + p.trimmed() + QStringLiteral("、");
        }
        out.sql += kCrLf + QStringLiteral(" and (") + any.join(QStringLiteral(" or ")) + u')';
    }
    if (filter.useAccountant) add(" and Accountant   = ?", filter.accountant.trimmed());
    if (filter.useCashier) add(" and Cashier      = ?", filter.cashier.trimmed());
    if (filter.useStatus) add(" and Status       = ?", filter.status.trimmed());
    return out;
}

StatSql StatReceiptSql(const StatFilter& filter)
{
    const StatSql c = StatConditions(filter);
    // Refunds are documents of their own with negative amounts: listed with the
    // receipt they give back to (RefundOf), and receipts with what was refunded.
    return {QStringLiteral(" select *, ") + RefundListColumns() + kCrLf +
                lines({" from   tb_ReceiptMain ", " where  IfNull(IsDeleted,0) <> 1 "}) + c.sql,
            c.params};
}

namespace {
// Only the columns the detail level can show: a year holds hundreds of
// thousands of lines, and their place-value split columns would triple what is
// read for nothing.
QString lineColumns()
{
    return lines({" select Id, [index], ReceiptNO, Code, Name, ProUnit, Num, Price, ",
                  "        Discount, DiscountPrice, SubTotal, ActualSubTotal, Remark ", " from   tb_ReceiptDetail    "});
}

// The lines of the receipts listed (only those with keys from `keys` on, when
// given: two values), by receipt and line number.
StatSql linesOfListed(const StatFilter& filter, const SqlParams& keys = {})
{
    const StatSql c = StatConditions(filter);
    const char* range = keys.isEmpty() ? "" : "   and id >= ? and id <= ? ";
    return {lineColumns() + kCrLf +
                lines({" where  ReceiptNO in ", " ( select ReceiptNO from tb_ReceiptMain ",
                       "   where IfNull(IsDeleted,0) <> 1 ", range}) +
                c.sql + kCrLf + lines({" ) ", " order  by ReceiptNo, [index]  "}),
            keys + c.params};
}
} // namespace

StatSql StatLinesSql(const StatFilter& filter) { return linesOfListed(filter); }

StatSql StatSaleSql(const StatFilter& filter)
{
    StatSql c = StatConditions(filter);
    if (!salesOfVoidReceipts(filter)) {
        c.sql += kCrLf + QStringLiteral(" and IfNull(m.Status, '') <> ?");
        c.params << QStringLiteral("作废");
    }
    return {lines({" select                      ", " d.Code,                     ", " d.Name,                     ",
                   " d.ProUnit,                  ", " d.Price,                    ", " d.Discount,                 ",
                   " d.DiscountPrice,            ", " sum(d.Num)      as TotalNum,", " sum(d.SubTotal) as SubTotal,",
                   " sum(d.ActualSubTotal) as ActualSubTotal ",
                   " from  tb_ReceiptMain as m, tb_ReceiptDetail as d ", " where m.ReceiptNO = d.ReceiptNO ",
                   " and IfNull(IsDeleted,0) <> 1 "}) +
                c.sql + kCrLf +
                lines({" group by   ", " d.Code, ", " d.Name, ", " d.ProUnit, ", " d.Price, ", " d.Discount, ",
                       " d.DiscountPrice "}),
            c.params};
}

StatSql StatTimetableSql(const StatFilter& filter)
{
    const StatSql c = StatConditions(filter);
    // Line number first, as the timetable reads; the line's own key keeps
    // receipts of one line number in the order they were stored. One row per
    // line: only the header columns a timetable shows are read.
    return {lines({" select m.ReceiptNO, m.ReceiptDate, m.Status, m.StudentName, m.Grade, m.Major, ",
                   "        m.Teacher, m.Classtime, m.Classroom, ", " d.Code, d.Name ", " from  tb_ReceiptMain m inner join tb_ReceiptDetail d ",
                   " on    m.ReceiptNo = d.ReceiptNo ", " where  IfNull(IsDeleted,0) <> 1 ",
                   // A refund enrols nobody: its lines give lessons back.
                   " and m.ReceiptNO not in (select RefundNO from tb_Refund) "}) +
                c.sql + kCrLf + QStringLiteral(" order by d.[index], d.Id "),
            c.params};
}

namespace {
// With no date or status narrowing the receipts, most lines are theirs: the
// lines' table is read from start to end in the order it is stored (its pages
// one after the other, some three times quicker than through the index), and
// the lines of receipts not listed are left out after. Only on the file, whose table
// keeps the order lines were stored in: a receipt's lines are stored together,
// by line number.
bool linesInStoredOrder(const StatFilter& filter)
{
    return !UsingPostgres() && !filter.useBegin && !filter.useEnd && !filter.useStatus;
}

// Every listed receipt's lines come in line-number order, as the detail level
// shows them; lines of receipts not listed do not matter.
bool eachReceiptsLinesInOrder(const Query& receipts, const Query& lines, const StatLinks& links)
{
    const int index = lines.fieldIndex(QStringLiteral("index"));
    std::vector<qint64> last(static_cast<size_t>(receipts.recordCount()), std::numeric_limits<qint64>::min());
    for (int l = 0; l < lines.recordCount(); ++l) {
        const int r = links.first(l);
        if (r < 0) continue;
        if (lines.type(l, index) != Query::Integer) return false;
        const qint64 i = lines.asInteger(l, index);
        if (i < last[static_cast<size_t>(r)]) return false;
        last[static_cast<size_t>(r)] = i;
    }
    return true;
}

// What the statistics read, and whether the lines are read as stored.
struct StatStatements
{
    StatSql receipts, lines, orderedLines;
    bool voidLinesCount;
};

// Which of the two reads a fetch is for: it may run them on connections of their own.
enum class StatRead { Receipts, Lines };

// The lines read beside the receipts on a worker thread (when `together`),
// while this thread reads the receipts and indexes them; the sales and the
// timetable are then worked out from those two on two threads, rather than
// read from the file twice more. The engine's messages of failed reads go to
// errors. fetch(which, statement, result, error) reads one statement. With
// indexLines the lines are also indexed by receipt, for the detail level.
template <class Fetch>
StatResult computeShared(Fetch fetch, bool together, const StatStatements& st, QStringList* errors,
                         bool indexLines = false)
{
    StatResult r;
    QString receiptsError, linesError;
    const auto readLines = [&] { r.linesOk = fetch(StatRead::Lines, st.lines, r.lines, &linesError); };
    std::thread worker;
    if (together) worker = std::thread(readLines);
    r.receiptsOk = fetch(StatRead::Receipts, st.receipts, r.receipts, &receiptsError);
    std::unique_ptr<StatLinks> links;
    if (r.receiptsOk) links = std::make_unique<StatLinks>(r.receipts);
    if (worker.joinable())
        worker.join();
    else
        readLines();
    if (!r.receiptsOk) *errors << receiptsError;
    if (!r.linesOk) *errors << linesError;
    if (r.receiptsOk && r.linesOk) {
        links->linkLines(r.lines);
        if (st.lines.sql != st.orderedLines.sql && !eachReceiptsLinesInOrder(r.receipts, r.lines, *links)) {
            // A file whose lines were not stored receipt by receipt (copied in
            // from elsewhere): read them through the index, in order.
            r.lines.close();
            r.linesOk = fetch(StatRead::Lines, st.orderedLines, r.lines, &linesError);
            if (!r.linesOk) {
                *errors << linesError;
                return r;
            }
            links = std::make_unique<StatLinks>(r.receipts);
            links->linkLines(r.lines);
        }
        links->dropUnlinked(r.lines);
        std::thread sales([&] { r.sales = StatSalesFromLines(r.receipts, r.lines, *links, st.voidLinesCount); });
        std::thread byReceipt;
        if (indexLines) byReceipt = std::thread([&] { r.linesByReceipt = RowsByKey::Of(r.lines, QStringLiteral("ReceiptNO")); });
        r.timetable = StatTimetableFromLines(r.receipts, r.lines, *links);
        sales.join();
        if (byReceipt.joinable()) byReceipt.join();
        r.salesOk = r.timetableOk = true;
    }
    return r;
}

// A statement that reads a table in key order, read in `parts` ranges of
// keys at once, each on a connection of its own, and joined in key order: the
// same rows in the same order. keyRange is the condition on the key that the
// two bounds of a range fill in; bounds gives the lowest and the highest key
// to read (NULL: none).
bool fetchByKeyRanges(sqlite3* const* dbs, int parts, const StatSql& bounds, const QString& keyRange,
                      const StatSql& sql, Query& q, QString* error)
{
    Query ends;
    if (!FetchQuery(dbs[0], ends, bounds.sql, bounds.params, error)) return false;
    if (ends.type(0, 0) != Query::Integer || ends.type(0, 1) != Query::Integer)
        return FetchQuery(dbs[0], q, sql.sql + keyRange, sql.params + SqlParams{1, 0}, error); // nothing to read
    const qint64 low = ends.asInteger(0, 0) - 1, high = ends.asInteger(0, 1);
    parts = static_cast<int>(std::clamp<qint64>(std::min<qint64>(parts, high - low), 1, parts));
    std::vector<Query> pieces(static_cast<size_t>(parts));
    std::vector<QString> errors(static_cast<size_t>(parts));
    std::vector<char> ok(static_cast<size_t>(parts), 0);
    std::vector<std::thread> readers;
    for (int i = 0; i < parts; ++i) {
        const qint64 from = low + (high - low) * i / parts;
        const qint64 to = i + 1 == parts ? high : low + (high - low) * (i + 1) / parts;
        readers.emplace_back([&, i, from, to] {
            const size_t k = static_cast<size_t>(i);
            ok[k] = FetchQuery(dbs[i], pieces[k], sql.sql + keyRange, sql.params + SqlParams{from, to}, &errors[k]);
        });
    }
    for (std::thread& t : readers) t.join();
    for (int i = 0; i < parts; ++i)
        if (!ok[static_cast<size_t>(i)]) {
            *error = errors[static_cast<size_t>(i)];
            return false;
        }
    q = std::move(pieces[0]);
    for (int i = 1; i < parts; ++i) q.takeRows(std::move(pieces[static_cast<size_t>(i)]));
    return true;
}

StatSql wholeTable(const char* table)
{
    return {QStringLiteral("select min(rowid), max(rowid) from ") + QString::fromLatin1(table), {}};
}

// The keys the lines of the listed receipts lie between, from the lines' index
// alone: the lines of a period's receipts were stored together, in the period.
StatSql linesBetween(const StatFilter& filter)
{
    const StatSql c = StatConditions(filter);
    // The period once more as conditions the date's index can serve (the
    // statistics' own leave it out: over most of a file a scan is quicker).
    StatSql period;
    if (filter.useBegin) {
        period.sql += QStringLiteral(" and ReceiptDate >= ? ");
        period.params << DateText(filter.begin) + QStringLiteral(" 00:00:00");
    }
    if (filter.useEnd) {
        period.sql += QStringLiteral(" and ReceiptDate <= ? ");
        period.params << DateText(filter.end) + QStringLiteral(" 23:59:59");
    }
    return {lines({" select min(Id), max(Id) from tb_ReceiptDetail where ReceiptNO in ",
                   " ( select ReceiptNO from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 "}) +
                period.sql + c.sql + QStringLiteral(" ) "),
            period.params + c.params};
}

// Reading ranges of keys at once pays on a computer with cores to spare:
// half of them for the receipts, half for the lines, four each at most.
int partsForEachRead() { return std::clamp(QThread::idealThreadCount() / 2, 1, 4); }
} // namespace

QStringList StatReadAheadSql()
{
    // Every page the lines are read from: the receipts' table for the filters,
    // the lines' index and the lines' table (Remark is in no index).
    return {QStringLiteral("select count(IsDeleted) from tb_ReceiptMain"),
            QStringLiteral("select count(*) from tb_ReceiptDetail"),
            QStringLiteral("select count(Remark) from tb_ReceiptDetail")};
}

namespace {
StatStatements statStatements(const StatFilter& filter)
{
    const StatSql receipts = StatReceiptSql(filter), orderedLines = StatLinesSql(filter);
    return {receipts, linesInStoredOrder(filter) ? StatSql{lineColumns(), {}} : orderedLines, orderedLines,
            salesOfVoidReceipts(filter)};
}

void reportAll(const QStringList& errors)
{
    for (const QString& e : errors) ReportError(QStringLiteral("GetQuery"), e);
}
} // namespace

StatResult ComputeStat(const StatFilter& filter)
{
    const StatStatements st = statStatements(filter);
    QString error;
    // On the connection of this thread, the lines on the reader beside it when there is one.
    const auto onConnections = [&](auto* db, auto* reader, auto fetchOne) {
        if (!db) {
            ReportError(QStringLiteral("GetQuery"), error);
            return StatResult();
        }
        const auto fetch = [=](StatRead which, const StatSql& sql, Query& q, QString* e) {
            return fetchOne(which == StatRead::Lines && reader ? reader : db, q, sql.sql, sql.params, e);
        };
        QStringList errors;
        StatResult r = computeShared(fetch, reader != nullptr, st, &errors);
        reportAll(errors);
        return r;
    };
    if (UsingPostgres()) {
        PGconn* db = PgConnection(&error);
        return onConnections(db, db ? PgReaderConnection() : nullptr, &PgFetch);
    }
    sqlite3* db = Connection(&error);
    return onConnections(db, db ? ReaderConnection() : nullptr, &FetchQuery);
}

StatResult ComputeStatFirst(const StatFilter& filter, int receipts)
{
    StatResult r;
    StatSql first = StatReceiptSql(filter);
    if (filter.useBegin) {
        // A late begin would have the first receipts found after reading past
        // every earlier one: the date's index names the key they start from
        // (+id: the smallest key from the index, not by reading keys in order).
        Query from;
        if (!GetQuery(from, QStringLiteral("select min(+id) from tb_ReceiptMain where ReceiptDate >= ?"),
                      {DateText(filter.begin) + QStringLiteral(" 00:00:00")}))
            return r;
        if (from.type(0, 0) == Query::Integer) {
            first.sql += kCrLf + QStringLiteral(" and id >= ? ");
            first.params << from.asInteger(0, 0);
        }
    }
    first.sql += kCrLf + QStringLiteral(" limit ? ");
    first.params << receipts;
    r.receiptsOk = GetQuery(r.receipts, first.sql, first.params);
    if (!r.receiptsOk) return r;
    // Their lines: of the receipts in the same range of keys under the same
    // conditions (the first ones are read in key order), found by key, not by
    // reading past the receipts before them once more.
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    const int id = r.receipts.fieldIndex(QStringLiteral("id"));
    for (int i = 0; i < r.receipts.recordCount(); ++i) {
        low = std::min(low, r.receipts.asInteger(i, id));
        high = std::max(high, r.receipts.asInteger(i, id));
    }
    if (r.receipts.recordCount() == 0) low = 1, high = 0; // no key at all
    const StatSql firstLines = linesOfListed(filter, {low, high});
    r.linesOk = GetQuery(r.lines, firstLines.sql, firstLines.params);
    return r;
}

// ---- in the background -----------------------------------------------------------

StatJob::StatJob(const StatFilter& filter, std::function<void()> done, int parts)
    : m_result(std::make_shared<StatResult>())
{
    if (parts <= 0) parts = partsForEachRead();
    // Three lines to a receipt take longer to read than its one header row.
    const int lineParts = parts + parts / 2;
    StatStatements st = statStatements(filter);
    // A period's lines are read as stored too, between the keys they lie
    // between; with only a status ticked the few receipts' lines come through
    // the index.
    const bool period = filter.useBegin || filter.useEnd;
    const StatSql lineKeys = period ? linesBetween(filter) : wholeTable("tb_ReceiptDetail");
    if (period) st.lines = {lineColumns(), {}};
    m_read = std::make_unique<BackgroundRead>(
        parts + lineParts, 8192,
        [result = m_result, st, lineKeys, parts, lineParts](sqlite3* const* dbs, QStringList* errors) {
            // The receipts on the first connections, the lines on the others.
            const auto fetch = [&](StatRead which, const StatSql& sql, Query& q, QString* e) {
                sqlite3* const* on = dbs + (which == StatRead::Lines ? parts : 0);
                if (which == StatRead::Receipts)
                    return fetchByKeyRanges(on, parts, wholeTable("tb_ReceiptMain"),
                                            QStringLiteral("\r\n and id > ? and id <= ? "), sql, q, e);
                if (sql.sql == st.lines.sql && st.lines.sql != st.orderedLines.sql)
                    return fetchByKeyRanges(on, lineParts, lineKeys, QStringLiteral("\r\n where Id > ? and Id <= ? "),
                                            sql, q, e);
                return FetchQuery(on[0], q, sql.sql, sql.params, e);
            };
            *result = computeShared(fetch, true, st, errors, true);
        },
        std::move(done));
}

StatJob::~StatJob() = default;

bool StatJob::finished() const { return m_read->finished(); }
void StatJob::wait() { m_read->wait(); }
StatResult& StatJob::result() { return *m_result; }
QStringList StatJob::errors() const { return m_read->errors(); }
