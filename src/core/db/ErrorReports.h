#pragma once
// Errors of the database helpers are reported once, through one reporter (the
// windows install ShowErrorReport), and never thrown.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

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
