// The trail: every change to a receipt leaves one row, in the change's own
// transaction, with who, where, what and the amounts before and after.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/ReceiptActions.h"
#include "core/history/ReceiptLog.h"
#include "core/history/ReceiptsChanged.h"
#include "core/history/RecycleBin.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/ReceiptStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class ReceiptLogTest : public ::testing::Test
{
protected:
    TestEnv env;

    void SetUp() override
    {
        AppState::CurrentUser.Realname = QStringLiteral("王主管");
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(9, 0, 0)));
    }

    // A receipt of one line, quantity × price at full price, stored new.
    QString store(const char* price)
    {
        CollectedReceipt r;
        r.main.ReceiptNo = NewReceiptNo();
        r.main.Status = QStringLiteral("正常");
        r.student.StudentName = QStringLiteral("张三");
        ReceiptLine l;
        l[ColName] = QStringLiteral("学费");
        l[ColNum] = QStringLiteral("1");
        l[ColPrice] = QString::fromLatin1(price);
        l[ColDiscount] = QStringLiteral("10");
        r.lines << l;
        const LineTotals t = RecalculateLine(r.lines, 0, false);
        r.totalText = FixedText(t.total);
        r.actualText = FixedText(t.actual);
        EXPECT_EQ(StoreNewReceipt(r), SaveResult::Saved);
        return r.main.ReceiptNo;
    }

    // The trail of a receipt as "action old→new status old→new actual reason user" lines.
    QStringList trail(const QString& no)
    {
        Query q;
        EXPECT_TRUE(ReceiptTrail(q, no));
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            const auto f = [&](const char* name) { return q.asString(r, QString::fromLatin1(name)); };
            EXPECT_EQ(f("Desk"), DeskName());
            EXPECT_EQ(f("LogTime").size(), 19);
            out << QStringLiteral("%1 %2→%3 %4→%5 %6 %7")
                       .arg(f("Action"), f("OldStatus"), f("NewStatus"), f("OldActual"), f("NewActual"), f("Reason"),
                            f("UserName"));
        }
        return out;
    }
};

TEST_F(ReceiptLogTest, EveryChangeLeavesOneRow)
{
    const QString no = store("100");
    // An edit to 80 by another user.
    AppState::CurrentUser.Realname = QStringLiteral("李会计");
    CollectedReceipt edit;
    edit.main.ReceiptNo = no;
    edit.student.StudentName = QStringLiteral("张三");
    ReceiptLine l;
    l[ColName] = QStringLiteral("学费");
    l[ColNum] = QStringLiteral("1");
    l[ColPrice] = QStringLiteral("80");
    l[ColDiscount] = QStringLiteral("10");
    edit.lines << l;
    RecalculateLine(edit.lines, 0, false);
    edit.totalText = edit.actualText = QStringLiteral("80.00");
    edit.expectedEditCount = QStringLiteral("0");
    ASSERT_EQ(StoreEditedReceipt(edit), SaveResult::Saved);
    // The same edit again with the counter it was opened with: refused, not recorded.
    EXPECT_EQ(StoreEditedReceipt(edit), SaveResult::Refused);

    ASSERT_TRUE(CountReceiptPrints({no}));
    ASSERT_TRUE(SetReceiptStatus(no, QStringLiteral("作废"), QStringLiteral("收错了")));
    ASSERT_TRUE(SetReceiptStatus(no, QStringLiteral("正常")));
    ASSERT_EQ(MoveReceiptsToBin({no}), 1);
    ASSERT_EQ(UnDeleteReceipts({no}, QStringLiteral("误删")), 1);
    ASSERT_EQ(MoveAllReceiptsToBin(), 1);
    ASSERT_EQ(ShiftDeleteReceipts({no}), 1);

    // Removed for good, the receipt's trail stays.
    EXPECT_EQ(trail(no), (QStringList{
                             QStringLiteral("新建 →正常 →100  王主管"),
                             QStringLiteral("修改 正常→正常 100→80  李会计"),
                             QStringLiteral("打印 正常→正常 80→80  李会计"),
                             QStringLiteral("作废 正常→作废 80→80 收错了 李会计"),
                             QStringLiteral("改状态 作废→正常 80→80  李会计"),
                             QStringLiteral("删除 正常→正常 80→80  李会计"),
                             QStringLiteral("恢复 正常→正常 80→80 误删 李会计"),
                             QStringLiteral("删除 正常→正常 80→80  李会计"),
                             QStringLiteral("彻底删除 正常→正常 80→80  李会计"),
                         }));
    EXPECT_EQ(env.reportCount(), 0);
}

// A change that fails leaves no row; receipts a bulk action does not touch are not recorded.
TEST_F(ReceiptLogTest, AFailedChangeLeavesNoRow)
{
    const QString no = store("100");
    const QString other = store("50");
    ASSERT_GE(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("no_void"), QStringLiteral("tb_ReceiptMain"),
                                                  QStringLiteral("update"), QStringLiteral("new.Status = '作废'"))),
              0);
    EXPECT_FALSE(SetReceiptStatus(no, QStringLiteral("作废"), QStringLiteral("x")));
    env.takeReports();
    EXPECT_EQ(trail(no).size(), 1);
    // Restoring a receipt that is not in the bin records nothing.
    EXPECT_EQ(UnDeleteReceipts({other}, QStringLiteral("x")), 0);
    EXPECT_EQ(trail(other).size(), 1);
}

// The lists hear of every change to what they show, once, after its commit;
// a refused or failed change, and a removal from the bin, tell them nothing.
TEST_F(ReceiptLogTest, TheListsAreToldOfEachCommittedChange)
{
    int told = 0;
    QObject listener;
    QObject::connect(ReceiptsChanged::instance(), &ReceiptsChanged::changed, &listener, [&told] { ++told; });
    const QString no = store("100");
    EXPECT_EQ(told, 1);
    CollectedReceipt stale;
    stale.main.ReceiptNo = no;
    stale.student.StudentName = QStringLiteral("张三");
    stale.expectedEditCount = QStringLiteral("7");
    const struct
    {
        const char* what;
        std::function<bool()> change;
        int tells;
    } changes[] = {
        {"a refused edit", [&] { return StoreEditedReceipt(stale) == SaveResult::Refused; }, 0},
        {"a print", [&] { return CountReceiptPrints({no}); }, 1},
        {"a status", [&] { return SetReceiptStatus(no, QStringLiteral("正常")); }, 1},
        {"a failed status",
         [&] {
             return TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("no_void"), QStringLiteral("tb_ReceiptMain"),
                                                             QStringLiteral("update"),
                                                             QStringLiteral("new.Status = '作废'"))) >= 0 &&
                    !SetReceiptStatus(no, QStringLiteral("作废")) && !env.takeReports().empty();
         },
         0},
        {"the move to the bin", [&] { return MoveReceiptsToBin({no}) == 1; }, 1},
        {"the way back", [&] { return UnDeleteReceipts({no}) == 1; }, 1},
        {"everything to the bin", [&] { return MoveAllReceiptsToBin() == 1; }, 1},
        {"the removal for good", [&] { return ShiftDeleteReceipts({no}) == 1; }, 0},
    };
    for (const auto& c : changes) {
        const int before = told;
        EXPECT_TRUE(c.change()) << c.what;
        EXPECT_EQ(told - before, c.tells) << c.what;
    }
    EXPECT_EQ(env.reportCount(), 0);
}

// The trail window's list: a period, narrowed by user, action and receipt.
TEST_F(ReceiptLogTest, TheListNarrowsByPeriodUserActionAndReceipt)
{
    const QString first = store("100");
    SetClock(QDateTime(QDate(2026, 3, 6), QTime(10, 0, 0)));
    AppState::CurrentUser.Realname = QStringLiteral("李会计");
    const QString second = store("50");
    ASSERT_TRUE(CountReceiptPrints({first, second}));

    const auto rows = [](const QString& begin, const QString& end, const QString& user, const QString& action,
                         const QString& receipt) {
        Query q;
        EXPECT_TRUE(ReadReceiptLog(q, begin, end, user, action, receipt));
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.asString(r, QStringLiteral("ReceiptNO")) + u' ' + q.asString(r, QStringLiteral("Action"));
        return out;
    };
    const QString all0 = QStringLiteral("2026-03-01 00:00:00"), all1 = QStringLiteral("2026-03-31 23:59:59");
    EXPECT_EQ(rows(all0, all1, {}, {}, {}).size(), 4);
    EXPECT_EQ(rows(all0, QStringLiteral("2026-03-05 23:59:59"), {}, {}, {}), QStringList{first + QStringLiteral(" 新建")});
    EXPECT_EQ(rows(all0, all1, QStringLiteral("李会计"), QStringLiteral("打印"), {}),
              (QStringList{second + QStringLiteral(" 打印"), first + QStringLiteral(" 打印")}));
    EXPECT_EQ(rows(all0, all1, {}, {}, first), (QStringList{first + QStringLiteral(" 打印"), first + QStringLiteral(" 新建")}));
    EXPECT_EQ(ReceiptLogUsers(), (QStringList{QStringLiteral("李会计"), QStringLiteral("王主管")}));
}

} // namespace
