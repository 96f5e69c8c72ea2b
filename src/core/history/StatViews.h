#pragma once
// The sales and the timetable worked out from the receipts and the lines the
// statistics already read, instead of reading the lines twice more: the same
// rows, values and order as the statements StatSaleSql and StatTimetableSql
// give on the same receipts, with the sales summed exactly.

#include "core/db/Query.h"

#include <vector>

// Each line's receipts by ReceiptNO, found once for both views: the receipts
// are indexed as soon as they are read (while the lines may still be read),
// then every line is looked up once. A number is matched as the engine matches
// text, byte for byte; a NULL number matches nothing. The receipts and the lines
// must stay alive and unchanged while the links are used.
class StatLinks
{
public:
    explicit StatLinks(const Query& receipts);
    ~StatLinks();
    StatLinks(const StatLinks&) = delete;
    StatLinks& operator=(const StatLinks&) = delete;
    // Looks up every line's receipt; the index of the receipts is let go after.
    void linkLines(const Query& lines);
    // Takes out of lines (those linkLines was given) the lines of no listed
    // receipt, rows copied whole; the links follow.
    void dropUnlinked(Query& lines);
    // The first receipt row of line `line`'s number, -1 when none is listed.
    int first(int line) const { return m_lineFirst[static_cast<size_t>(line)]; }
    // The next receipt row with the same number as `receipt`, -1 after the last.
    int next(int receipt) const { return m_next[static_cast<size_t>(receipt)]; }

private:
    struct Index;
    const Query& m_receipts;
    Index* m_index;
    std::vector<int> m_next, m_lineFirst;
};

// Lines joined to their receipts by ReceiptNO (a line of a number listed twice
// counts for each), summed per Code, Name, ProUnit, Price, Discount and
// DiscountPrice, in that order as the engine orders them. Lines of void
// receipts count only with voidLinesCount. TotalNum, SubTotal and ActualSubTotal
// are exact sums: NULL when every value was NULL, whole numbers when every value
// was one, otherwise the number nearest the exact sum.
Query StatSalesFromLines(const Query& receipts, const Query& lines, bool voidLinesCount);
Query StatSalesFromLines(const Query& receipts, const Query& lines, const StatLinks& links, bool voidLinesCount);

// One row per line and receipt, the receipt's ReceiptNO, ReceiptDate, Status,
// StudentName, Grade, Major, Teacher, Classtime, Classroom with the line's
// Code and Name, ordered by line number ("index") and then the line's Id.
// Refunds (a RefundOf that is not NULL) give no rows.
Query StatTimetableFromLines(const Query& receipts, const Query& lines);
Query StatTimetableFromLines(const Query& receipts, const Query& lines, const StatLinks& links);
