// One front desk for the concurrency test: stores N receipts of five lines in
// the Data folder of the program folder given, as the entry window does (the
// number drawn before the receipt is filled in, a fresh one when it was taken
// meanwhile). Exit status 0 when every receipt was stored.
//   store_worker PROGRAM_DIR COUNT DESK
// Or a desk caught half-way through a save: it takes the numbering row as a
// save does, says "held" on its standard output and waits there (for a test
// to freeze or kill it).
//   store_worker PROGRAM_DIR hold

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/ReceiptStore.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(2) == u"hold") {
        SetProgramDir(args.at(1));
        Transaction t(QStringLiteral("SaveReceipt"));
        if (!t.isActive() || ExecSQLRows(QStringLiteral("update tb_ReceiptNO set CurrNum = CurrNum")) < 0) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        QThread::sleep(600);
        return 0;
    }
    if (args.size() != 4) return 2;
    SetProgramDir(args.at(1));
    const int count = args.at(2).toInt();
    const QString desk = args.at(3);
    AppState::CurrentUser = TUser{QStringLiteral("1"), QStringLiteral("前台") + desk, {}, QStringLiteral("管理员"),
                                  QStringLiteral("有效")};
    AppState::Setting.MoneySymbols = QStringLiteral("¥");
    SetErrorReporter([](const QString& method, const QString& message) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(message));
    });
    for (int i = 0; i < count; ++i) {
        CollectedReceipt r;
        r.main.ReceiptNo = NewReceiptNo();
        r.main.Status = QStringLiteral("正常");
        r.main.ReceiptDate = DateTimeText(Now());
        r.main.Paytype = QStringLiteral("现金");
        r.student.StudentName = QStringLiteral("学生%1-%2").arg(desk).arg(i);
        r.lines.resize(5);
        LineTotals t;
        for (int j = 0; j < 5; ++j) {
            ReceiptLine& l = r.lines[j];
            l[ColCode] = QStringLiteral("K%1").arg(j);
            l[ColName] = QStringLiteral("项目%1").arg(j);
            l[ColUnit] = QStringLiteral("次");
            l[ColNum] = QString::number(1 + j);
            l[ColPrice] = QStringLiteral("10.5");
            l[ColDiscount] = QStringLiteral("10");
            t = RecalculateLine(r.lines, j, false);
        }
        r.totalText = FixedText(t.total);
        r.actualText = FixedText(t.actual);
        // A desk that waited out the lock keeps its receipt on screen and the
        // operator presses save again: so does the worker, twice at most.
        QString message;
        SaveResult result = StoreNewReceipt(r, &message);
        for (int again = 0; result == SaveResult::Failed && again < 2; ++again) {
            std::fprintf(stderr, "desk %s, receipt %d: saving again\n", qPrintable(desk), i);
            result = StoreNewReceipt(r, &message);
        }
        if (result != SaveResult::Saved) {
            std::fprintf(stderr, "desk %s, receipt %d not stored: %s\n", qPrintable(desk), i, qPrintable(message));
            return 1;
        }
    }
    return 0;
}
