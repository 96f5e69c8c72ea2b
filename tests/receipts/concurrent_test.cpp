// Several desks storing receipts at the same moment on one database: every
// receipt gets a number of its own and arrives whole.

#include "core/db/ADOHelper.h"
#include "support/TestEnv.h"

#include <QProcess>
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

} // namespace
