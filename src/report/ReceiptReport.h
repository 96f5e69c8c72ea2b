#pragma once
// A receipt through a template: the template loaded afresh from its file, its
// page "Page1" shifted by the print offsets, the three data sets "s" (settings
// row), "t" (the school's wordings) and "d" (the receipt joined with its lines).

#include "report/ReportEngine.h"

class Progress;

#include <QMap>
#include <QString>
#include <QStringList>

namespace report {

enum class ReceiptReportResult {
    Prepared,
    TemplateUnreadable, // missing file, broken XML, unknown element
    NoPage1,
    PrepareFailed,      // an unknown data set or field, an unreadable expression
    Cancelled,          // stopped through its progress: nothing prepared
};

// The three data sets for one receipt. A query that fails is reported by the
// database helpers and leaves its data set empty. Besides the stored columns,
// "d" has VerifyCode (the text of the verification QR symbol) and VerifyText
// (the short code printed under it), made with the installation's secret (made
// on the first print), IsRefund (1 for a refund, else 0) and RefundOf (the
// number of the receipt a refund gives back to); "s" has PrintVerifyCode, the
// Config.ini switch for templates that print the code only when asked. For a
// refund, the Title of "s" is the refund title (退费单), so every template
// titles it so.
void LoadReceiptData(const QString& receiptNo, DataSources* data);

// The same three data sets holding a made-up receipt of two lines, for trying a
// template when no receipt is chosen: "s" and "t" as stored, "d" invented.
void LoadSampleReceiptData(DataSources* data);

// The fields each data set offers, by data set name, as the queries give them.
QMap<QString, QStringList> ReceiptDataFields();

// Loads the template, adds the offsets (mm) to Page1's top and left margins and
// prepares it with the data. *message says what went wrong.
ReceiptReportResult PrepareReceiptReport(const QString& templatePath, const DataSources& data, int topOffset,
                                         int leftOffset, PreparedReport* out, QString* message);

// Adds the print offsets (mm) to the margins of the page "Page1"; false when
// the template has no such page.
bool ApplyPrintOffsets(ReportTemplate* t, int topOffset, int leftOffset);

// Several receipts in one report, each laid out on its own pages in the order
// given, the template read once. A receipt that is not stored is left out. The
// progress counts receipts; stopped, *out is left as it was.
ReceiptReportResult PrepareReceipts(const QString& templatePath, const QStringList& receiptNos, int topOffset,
                                    int leftOffset, PreparedReport* out, QString* message,
                                    Progress* progress = nullptr);

} // namespace report
