#pragma once
// The statistics over the live receipts: one set of filters gives the receipts
// with their lines, the sales per fee item and price, and the timetable (one
// row per receipt line). Values are bound; the SQL text is code constants only.

#include "core/db/ADOHelper.h"
#include "core/base/Records.h"
#include "core/db/RowsByKey.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <memory>

struct StatFilter
{
    bool useBegin = true, useEnd = true, usePaytype = true, useAccountant = true, useCashier = true,
         useStatus = false;
    QDate begin, end;      // whole days: begin 00:00:00 to end 23:59:59
    QStringList paytypes;  // the ticked payment methods, in list order
    QString accountant, cashier, status;
};

struct StatSql
{
    QString sql;
    SqlParams params;
};

// The pay-type box's text: the ticked methods joined by "、", "请选择" when none.
QString StatPaytypeText(const QStringList& paytypes);

// Copies the filter values into the shared current-receipt record: BeginDate
// "yyyy-MM-dd 00:00:00", EndDate "yyyy-MM-dd 23:59:59", Paytype, Accountant,
// Cashier, Status as the trimmed inputs.
void CopyStatFilter(const StatFilter& filter, TReceiptMain& target);

// The ticked conditions in table order (begin, end, pay type, accountant,
// cashier, status) over unqualified header columns, with their values.
// A ticked method finds the receipts paid by it, alone or together with other
// methods ("现金、微信" counts for 现金 and for 微信); several find the receipts
// paid by any of them; none ticked sets no pay-type condition.
StatSql StatConditions(const StatFilter& filter);

// Live receipts and refunds (negative amounts), with RefundOf and Refunded
// (RefundListColumns), no ordering. The sales count refund lines as the
// negative quantities and amounts they are; the timetable leaves refunds out.
StatSql StatReceiptSql(const StatFilter& filter);
StatSql StatLinesSql(const StatFilter& filter);     // lines of those receipts (the shown columns), by receipt and line number
// Per code, name, unit, price, discount, discounted price; without the lines of
// void receipts unless the status filter asks for void receipts.
StatSql StatSaleSql(const StatFilter& filter);
StatSql StatTimetableSql(const StatFilter& filter); // timetable columns of header and line, by line number

struct StatResult
{
    Query receipts, lines, sales, timetable;
    bool receiptsOk = false, linesOk = false, salesOk = false, timetableOk = false;
    RowsByKey linesByReceipt; // by ReceiptNO, made by a StatJob only
};

// Reads the receipts and their lines, and works out the sales and the
// timetable from them (the rows StatSaleSql and StatTimetableSql give, the
// sales summed exactly). Each receipt's lines come in line-number order. A failing read is reported and leaves its result
// closed (empty), and the sales and the timetable with it.
StatResult ComputeStat(const StatFilter& filter);

// The first `receipts` receipts ComputeStat would list, with their lines
// (sales and timetable not worked out): the first screen of a long result. On
// the connection of this thread; failures reported.
StatResult ComputeStatFirst(const StatFilter& filter, int receipts);

class BackgroundRead;

// ComputeStat on the file, on connections of its own on a worker thread: the
// window stays usable while a million receipts are read. done runs on the
// worker thread once the result is in (not when stopped). The engine's
// messages of failed reads are kept, for the owner's thread to report.
class StatJob
{
public:
    // parts: how many ranges of keys each of the two reads is read in at once
    // (0: by the cores this computer has).
    StatJob(const StatFilter& filter, std::function<void()> done, int parts = 0);
    // Stops the reading and waits for the worker.
    ~StatJob();
    StatJob(const StatJob&) = delete;
    StatJob& operator=(const StatJob&) = delete;

    bool finished() const;
    // Waits for the worker; then the result and the messages.
    void wait();
    StatResult& result();
    QStringList errors() const;

private:
    std::shared_ptr<StatResult> m_result;
    std::unique_ptr<BackgroundRead> m_read; // last: stopped before the result goes
};

// What the statistics window reads ahead while it opens (ReadAheadOnReader).
QStringList StatReadAheadSql();
