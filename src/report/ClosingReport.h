#pragma once
// The daily closing slip (日结单) through a template of its own. It lives in a
// folder of its own below the templates (Data/Template/日结/), so the receipt
// template menu, which lists only the files of Data/Template itself, never
// offers it. Its data sets:
//   "s"  the print settings row, as for receipts (Logo, Label …)
//   "c"  the slip, one row: Title, ClosingNO ("（未确认）" before it is
//        confirmed), Day, Operator, PrintTime, PrintedBy, the counts, the
//        amounts (Received, Refunded, Expected, Counted, Difference as exact
//        text with two decimals; Counted and Difference empty when nothing was
//        counted), FirstNO, LastNO, Gaps, GapText, LastClosing, Changes
//   "p"  one row per payment method: Paytype, Receipts, Received, Refunds,
//        Refunded, Expected, Counted, Difference
//   "x"  one row per change since the day's last closing: Time, ReceiptNO,
//        UserName, Action, Change

#include "core/history/DailyClosing.h"
#include "report/ReceiptReport.h"

namespace report {

QString ClosingTemplatePath();

void LoadClosingData(const ClosingSlip& slip, const QString& closingNo, DataSources* data);
// A made-up slip of three payment methods and one change, for the designer.
void LoadSampleClosingData(DataSources* data);
QMap<QString, QStringList> ClosingDataFields();

// Loads the template and prepares it with the data; *message says what went wrong.
ReceiptReportResult PrepareClosingReport(const QString& templatePath, const DataSources& data,
                                         PreparedReport* out, QString* message);

} // namespace report
