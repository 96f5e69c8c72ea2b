// Several desks storing receipts at the same moment on one database: every
// receipt gets a number of its own and arrives whole.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/ReceiptStore.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(ConcurrentDesks, FourDesksStoringAtOnceNeverShareANumber)
{
    TestEnv env;
    constexpr int kDesks = 4, kEach = 500;
    CloseConnection(); // the desks are other processes
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int d = 0; d < kDesks; ++d) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(TF_STORE_WORKER), {env.dir(), QString::number(kEach), QString::number(d + 1)});
        ASSERT_TRUE(p->waitForStarted());
        desks.push_back(std::move(p));
    }
    for (auto& p : desks) {
        ASSERT_TRUE(p->waitForFinished(600000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    const auto number = [](const char* sql) { return GetValueList(QString::fromUtf8(sql)).value(0).toInt(); };
    EXPECT_EQ(number("select count(*) from tb_ReceiptMain"), kDesks * kEach);
    EXPECT_EQ(number("select count(distinct ReceiptNO) from tb_ReceiptMain"), kDesks * kEach);
    // Whole: five lines each, and the stored total is the sum of its lines.
    EXPECT_EQ(number("select count(*) from tb_ReceiptDetail"), kDesks * kEach * 5);
    EXPECT_EQ(number("select count(*) from tb_ReceiptMain m where (select count(*) from tb_ReceiptDetail d "
                     "where d.ReceiptNO = m.ReceiptNO) <> 5 or abs(m.Total - (select sum(d.SubTotal) from "
                     "tb_ReceiptDetail d where d.ReceiptNO = m.ReceiptNO)) > 0.001"),
              0);
    EXPECT_EQ(env.reportCount(), 0);
}

// A desk freezes half-way through a save, holding the numbering row: the
// server ends its session within seconds, and the next desk's save goes
// through before its wait for the row runs out (10 s).
TEST(ConcurrentDesks, AFrozenDeskHoldingTheNumberingRowHoldsUpNoOtherDesk)
{
    if (!TestEnv::sharedStore()) GTEST_SKIP() << "no server: TALLYFERN_TEST_PG is not set";
    TestEnv env;
    AppState::CurrentUser.Realname = QStringLiteral("前台2");
    QProcess frozen;
    frozen.start(QStringLiteral(TF_STORE_WORKER), {env.dir(), QStringLiteral("hold")});
    ASSERT_TRUE(frozen.waitForStarted());
    // Killed however the test ends, also while stopped.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> killer(&frozen, [](QProcess* p) {
        ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished(10000);
    });
    ASSERT_TRUE(frozen.waitForReadyRead(20000));
    ASSERT_EQ(frozen.readLine().trimmed(), QByteArray("held"));
    ASSERT_EQ(::kill(static_cast<pid_t>(frozen.processId()), SIGSTOP), 0);

    CollectedReceipt r;
    r.main.ReceiptNo = NewReceiptNo();
    r.main.Status = QStringLiteral("正常");
    r.main.ReceiptDate = DateTimeText(Now());
    r.student.StudentName = QStringLiteral("张三");
    r.lines.resize(1);
    r.lines[0][ColName] = QStringLiteral("学费");
    r.lines[0][ColNum] = QStringLiteral("1");
    r.lines[0][ColPrice] = QStringLiteral("100");
    r.lines[0][ColDiscount] = QStringLiteral("10");
    const LineTotals t = RecalculateLine(r.lines, 0, false);
    r.totalText = FixedText(t.total);
    r.actualText = FixedText(t.actual);
    QElapsedTimer waited;
    waited.start();
    QString message;
    EXPECT_EQ(StoreNewReceipt(r, &message), SaveResult::Saved) << message.toStdString();
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_EQ(GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringList{"1"});
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
