#pragma once
// The sales and the timetable worked out from the receipts and the lines the
// statistics already read, instead of reading the lines twice more: the same
// rows, values and order as the statements StatSaleSql and StatTimetableSql
// give on the same receipts, with the sales summed exactly.

#include "core/db/Query.h"

// Lines joined to their receipts by ReceiptNO (a line of a number listed twice
// counts for each), summed per Code, Name, ProUnit, Price, Discount and
// DiscountPrice, in that order as the engine orders them. Lines of void
// receipts count only with voidLinesCount. TotalNum, SubTotal and ActualSubTotal
// are exact sums: NULL when every value was NULL, whole numbers when every value
// was one, otherwise the number nearest the exact sum.
Query StatSalesFromLines(const Query& receipts, const Query& lines, bool voidLinesCount);

// One row per line and receipt, the receipt's ReceiptNO, ReceiptDate, Status,
// StudentName, Grade, Major, Teacher, Classtime, Classroom with the line's
// Code and Name, ordered by line number ("index") and then the line's Id.
// Refunds (a RefundOf that is not NULL) give no rows.
Query StatTimetableFromLines(const Query& receipts, const Query& lines);
