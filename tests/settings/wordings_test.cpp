// The school's wordings: row 2 always, row 1 only when asked, all or nothing.

#include "core/db/ADOHelper.h"
#include "core/settings/Wordings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

QStringList row(int id)
{
    Query q;
    EXPECT_TRUE(GetQuery(q, QStringLiteral("select Status, Cashier from tb_Translate where Id = ?"), {id}));
    return {q.asString(0, QStringLiteral("Status")), q.asString(0, QStringLiteral("Cashier"))};
}

TEST(Wordings, RowTwoAlwaysRowOneOnlyWhenAskedAndAllOrNothing)
{
    TestEnv env;
    const QStringList originals = row(1);
    const QList<Wording> two{
        {QStringLiteral("Status"), QStringLiteral("状态"), QStringLiteral("收据状态")},
        {QStringLiteral("Cashier"), QStringLiteral("出纳"), QStringLiteral("说明 'a\"b")}};
    ASSERT_TRUE(SaveWordings(two, false));
    EXPECT_EQ(row(2), (QStringList{QStringLiteral("收据状态"), QStringLiteral("说明 'a\"b")}));
    EXPECT_EQ(row(1), originals);
    ASSERT_TRUE(SaveWordings(two, true));
    EXPECT_EQ(row(1), (QStringList{QStringLiteral("状态"), QStringLiteral("出纳")}));

    // A column the table does not have fails the whole save.
    const QList<Wording> broken{{QStringLiteral("Status"), QString(), QStringLiteral("改了")},
                                {QStringLiteral("NoSuchColumn\" = 1; --"), QString(), QStringLiteral("x")}};
    EXPECT_FALSE(SaveWordings(broken, false));
    EXPECT_EQ(env.takeReports().size(), 1u);
    EXPECT_EQ(row(2).first(), QStringLiteral("收据状态"));
    EXPECT_FALSE(SaveWordings({}, true));
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
