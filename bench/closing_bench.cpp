// The daily closing slip of a busy day: 2,000 receipts on one day of a year
// of 100,000 (each with two lines, three operators, four ways of paying, every
// fiftieth void, every hundredth refunded in part), worked out for one operator
// and for everyone, the first time and again, beside the day's documents read
// bare; then the slip to prepared pages through the delivered template, and
// confirming a closing. Prints figures only. CLOSING_BENCH_RECEIPTS and
// CLOSING_BENCH_DAY set other counts.

#include "BenchData.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/DailyClosing.h"
#include "core/history/NumberAudit.h"
#include "report/ClosingReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int setting(const char* name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

const int kReceipts = setting("CLOSING_BENCH_RECEIPTS", 100000);
const int kOnTheDay = setting("CLOSING_BENCH_DAY", 2000);
const QDate kDay(2018, 6, 15);
const QStringList kOperators = {QStringLiteral("王老师"), QStringLiteral("李老师"), QStringLiteral("赵老师")};
const QStringList kPaytypes = {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"),
                               QStringLiteral("现金、微信")};

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The day's receipts numbered SJyyyyMMdd0001 … as the delivered rule draws
// them; the others spread over the rest of the year.
void fill()
{
    Transaction t(QStringLiteral("bench"));
    const QString head = QStringLiteral(
        "insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, Cashier, "
        "Creater, "
        "TotalNum, Total, Actual, StudentName, PrintCount, StatusEditCount, DataEditCount) values "
        "(0, ?, ?, ?, ?, '李会计', '王出纳', ?, 2, ?, ?, ?, 0, 0, 0)");
    const QString line =
        QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, ProUnit, Num, Price, "
                       "Discount, DiscountPrice, "
                       "SubTotal, ActualSubTotal) values (?, ?, 'C01', '课时费', '节', 1, ?, 10, ?, ?, ?)");
    const QString refund =
        QStringLiteral("insert into tb_Refund (RefundNO, OriginalNO, RefundTime, Refunder, Reason, "
                       "Amount) values (?, ?, ?, ?, '退课', ?)");
    const int otherDays = 364;
    std::vector<int> counter(otherDays + 1, 0);
    int refunds = 0;
    for (int i = 0; i < kReceipts; ++i) {
        const bool onTheDay = i < kOnTheDay;
        const int dayIndex = onTheDay ? 0 : 1 + i % otherDays;
        const QDate day =
            onTheDay ? kDay : QDate(2018, 1, 1).addDays(dayIndex < 166 ? dayIndex - 1 : dayIndex);
        const int n = ++counter[dayIndex];
        const QString no = QStringLiteral("SJ%1%2")
                               .arg(day.toString(QStringLiteral("yyyyMMdd")))
                               .arg(n, 4, 10, QLatin1Char('0'));
        const QString when =
            DateText(day) + QStringLiteral(" %1:%2:%3")
                                .arg(8 + n * 12 / std::max(1, kOnTheDay + 1), 2, 10, QLatin1Char('0'))
                                .arg(n % 60, 2, 10, QLatin1Char('0'))
                                .arg((n * 7) % 60, 2, 10, QLatin1Char('0'));
        const QString amount =
            QStringLiteral("%1.%2").arg(100 + i % 900).arg(i % 100, 2, 10, QLatin1Char('0'));
        InsertSQL(head, {i % 50 == 0 ? QStringLiteral("作废") : QStringLiteral("正常"), no, when,
                         kPaytypes.at(i % kPaytypes.size()), kOperators.at(i % kOperators.size()), amount,
                         amount, QStringLiteral("学生%1").arg(i % 5000)});
        for (int l = 1; l <= 2; ++l)
            InsertSQL(line, {l, no, amount, amount, amount, amount});
        if (i % 100 == 1) {
            // A refund of part of it, the same day, as a document of its own.
            const QString back = QStringLiteral("TF%1%2")
                                     .arg(day.toString(QStringLiteral("yyyyMMdd")))
                                     .arg(++refunds, 4, 10, QLatin1Char('0'));
            InsertSQL(head, {QStringLiteral("正常"), back, when, kPaytypes.at(i % 2),
                             kOperators.at(i % kOperators.size()), QStringLiteral("-50"),
                             QStringLiteral("-50"), QStringLiteral("学生%1").arg(i % 5000)});
            InsertSQL(refund, {back, no, when, kOperators.at(0), QStringLiteral("50")});
        }
    }
    t.commit();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (PrepareBenchData(dir).isEmpty()) return 1;
    QDir().mkpath(dir.filePath(QStringLiteral("Data/Template/日结")));
    QFile::copy(QStringLiteral(TF_TEMPLATE_DIR "/日结/日结单.fr3"), report::ClosingTemplatePath());
    AppState::CurrentUser.Realname = kOperators.at(0);
    AppState::CurrentUser.Power = QStringLiteral("管理员");
    SetClock(QDateTime(kDay, QTime(21, 0)));

    QElapsedTimer t;
    t.start();
    fill();
    const double filling = ms(t);
    CloseConnection(); // the first slip reads from a fresh connection, as after a start

    ClosingSlip slip;
    t.start();
    ComputeClosingSlip(kDay, kOperators.at(0), &slip);
    const double first = ms(t);
    std::vector<double> one, all;
    ClosingSlip everyone;
    for (int i = 0; i < 5; ++i) {
        t.start();
        ComputeClosingSlip(kDay, kOperators.at(0), &slip);
        one.push_back(ms(t));
        t.start();
        ComputeClosingSlip(kDay, QString(), &everyone);
        all.push_back(ms(t));
    }
    // The engine's share: the day's documents read bare, nothing worked out.
    std::vector<double> bare;
    for (int i = 0; i < 5; ++i) {
        Query q;
        t.start();
        GetQuery(
            q,
            QStringLiteral("select ReceiptNO, Status, Paytype, Actual, IsDeleted from tb_ReceiptMain where "
                           "ReceiptDate between ? and ?"),
            {DateText(kDay) + QStringLiteral(" 00:00:00"), DateText(kDay) + QStringLiteral(" 23:59:59")});
        bare.push_back(ms(t));
    }
    // The numbering audit of the day, which gives the first and last number and the gaps.
    std::vector<double> audit;
    for (int i = 0; i < 5; ++i) {
        QList<AuditDay> days;
        t.start();
        AuditNumbers(kDay, kDay, &days);
        audit.push_back(ms(t));
    }
    report::DataSources data;
    report::PreparedReport pages;
    QString message;
    t.start();
    report::LoadClosingData(everyone, QString(), &data);
    const bool prepared = report::PrepareClosingReport(report::ClosingTemplatePath(), data, &pages,
                                                       &message) == report::ReceiptReportResult::Prepared;
    const double print = ms(t);
    QString no;
    t.start();
    const SaveResult confirmed = ConfirmClosing(slip, QString(), &no, &message);
    const double confirm = ms(t);

    std::printf("daily closing slip: %d receipts on %s of %d in the year (release build)\n", kOnTheDay,
                qPrintable(DateText(kDay)), kReceipts);
    std::printf("%-48s %8.0f ms\n", "filling the year (one transaction)", filling);
    std::printf("%-48s %10s %10s\n", "", "measured", "target");
    std::printf("%-48s %8.1f ms %7s ms\n", "slip of one operator, first after opening", first, "200");
    std::printf("%-48s %8.1f ms %7s ms  (%d receipts, %d refunds, %lld lines)\n",
                "slip of one operator, again", median(one), "200", slip.receipts, slip.refunds,
                static_cast<long long>(slip.lines.size()));
    std::printf("%-48s %8.1f ms %7s ms  (%d receipts, expected %s)\n", "slip of everyone", median(all), "200",
                everyone.receipts, qPrintable(FixedText(everyone.expected())));
    std::printf("%-48s %8.1f ms\n", "  of which the numbering audit of the day", median(audit));
    std::printf("%-48s %8.1f ms\n", "  the day's documents read bare (engine's limit)", median(bare));
    std::printf("%-48s %8.1f ms  (%s)\n", "slip to prepared pages (日结单.fr3)", print,
                prepared ? qPrintable(QStringLiteral("%1 page(s)").arg(pages.pages.size()))
                         : qPrintable(message));
    std::printf("%-48s %8.1f ms  (%s)\n", "confirming the closing (one transaction)", confirm,
                confirmed == SaveResult::Saved ? qPrintable(no) : qPrintable(message));
    return 0;
}
