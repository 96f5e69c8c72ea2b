// The master-data writes the windows call: lookup lists, students and fee
// items, each one statement that counts only when it changed a row.

#include "core/db/ADOHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QString idOf(const QString& table, const QString& name)
{
    const QStringList ids =
        GetValueList(QStringLiteral("select ID from %1 where Name = ?").arg(table), {name});
    return ids.isEmpty() ? QString() : ids.first();
}

// Each write answers whether it changed a row; what it left is the list's names.
TEST(LookupLists, EachWriteCountsOnlyWhenItChangedARow)
{
    TestEnv env;
    const QString table = QStringLiteral("tb_Classroom");
    ASSERT_TRUE(DeleteAllListItems(table) || GetNameList(table).isEmpty());
    const struct
    {
        const char* what;
        std::function<bool()> write;
        bool changed;
        QStringList names;
    } steps[] = {
        {"add",
         [&] { return AddListName(table, QStringLiteral("一号教室")); },
         true,
         {QStringLiteral("一号教室")}},
        {"add a name with quotes",
         [&] { return AddListName(table, QStringLiteral("O'Neil \"二号\"")); },
         true,
         {QStringLiteral("一号教室"), QStringLiteral("O'Neil \"二号\"")}},
        {"rename",
         [&] {
             return RenameListItem(table, idOf(table, QStringLiteral("一号教室")),
                                   QStringLiteral("三号教室"));
         },
         true,
         {QStringLiteral("三号教室"), QStringLiteral("O'Neil \"二号\"")}},
        {"rename a key that is no number",
         [&] { return RenameListItem(table, QStringLiteral("x"), QStringLiteral("y")); },
         false,
         {QStringLiteral("三号教室"), QStringLiteral("O'Neil \"二号\"")}},
        {"delete a key that is gone",
         [&] { return DeleteListItem(table, QStringLiteral("999999")); },
         false,
         {QStringLiteral("三号教室"), QStringLiteral("O'Neil \"二号\"")}},
        {"delete",
         [&] { return DeleteListItem(table, idOf(table, QStringLiteral("三号教室"))); },
         true,
         {QStringLiteral("O'Neil \"二号\"")}},
        {"delete all", [&] { return DeleteAllListItems(table); }, true, {}},
        {"delete all of an empty list", [&] { return DeleteAllListItems(table); }, false, {}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.write(), s.changed) << s.what;
        EXPECT_EQ(GetNameList(table), s.names) << s.what;
    }
    EXPECT_EQ(env.reportCount(), 0);
}

// A table name is written into the statement: anything but an identifier is refused and reported.
TEST(LookupLists, ATableNameThatIsNoIdentifierIsRefused)
{
    TestEnv env;
    const QString bad = QStringLiteral("tb_School]; delete from [tb_Grade");
    const QStringList grades = GetNameList(QStringLiteral("tb_Grade"));
    EXPECT_FALSE(AddListName(bad, QStringLiteral("x")));
    EXPECT_FALSE(RenameListItem(bad, QStringLiteral("1"), QStringLiteral("x")));
    EXPECT_FALSE(DeleteListItem(bad, QStringLiteral("1")));
    EXPECT_FALSE(DeleteAllListItems(bad));
    EXPECT_EQ(env.takeReports().size(), 4u);
    EXPECT_EQ(GetNameList(QStringLiteral("tb_Grade")), grades);
}

TStudent student(const char* name, const char* phone)
{
    TStudent s;
    s.School = QStringLiteral("实验小学");
    s.Grade = QStringLiteral("三年级");
    s.StudentName = QString::fromUtf8(name);
    s.StudentPhone = QString::fromLatin1(phone);
    return s;
}

// A student is changed, read back and removed by its key; the other rows stay.
TEST(Students, UpdateFindAndDeleteGoByTheKey)
{
    TestEnv env;
    ASSERT_TRUE(InsertStudent(student("张三", "13800000001")));
    ASSERT_TRUE(InsertStudent(student("李四", "13800000002")));
    const QString id = GetValueList(QStringLiteral("select Id from tb_Student where StudentName = ?"),
                                    {QStringLiteral("张三")})
                           .value(0);
    ASSERT_FALSE(id.isEmpty());

    TStudent changed = student("张三丰", "13900000000");
    changed.id = id;
    changed.Classroom = QStringLiteral("二楼");
    EXPECT_TRUE(UpdateStudent(changed));
    const std::optional<TStudent> found = FindStudent(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->StudentName, QStringLiteral("张三丰"));
    EXPECT_EQ(found->StudentPhone, QStringLiteral("13900000000"));
    EXPECT_EQ(found->Classroom, QStringLiteral("二楼"));
    // A field left unset is stored blank, never NULL (NULL would escape the duplicate check).
    EXPECT_TRUE(
        Exists(QStringLiteral("select * from tb_Student where Id = ? and Teacher = ''"), {id.toLongLong()}));

    TStudent nobody = changed;
    nobody.id = QStringLiteral("999999");
    EXPECT_FALSE(UpdateStudent(nobody));
    EXPECT_FALSE(FindStudent(QStringLiteral("999999")));
    EXPECT_FALSE(DeleteStudent(QStringLiteral("abc")));

    EXPECT_TRUE(DeleteStudent(id));
    EXPECT_FALSE(FindStudent(id));
    EXPECT_EQ(GetValueList(QStringLiteral("select StudentName from tb_Student")),
              QStringList{QStringLiteral("李四")});
    EXPECT_TRUE(DeleteAllStudents());
    EXPECT_FALSE(DeleteAllStudents());
    EXPECT_EQ(env.reportCount(), 0);
}

// The same for a fee item, prices kept as the exact texts given.
TEST(Products, UpdateFindAndDeleteGoByTheKey)
{
    TestEnv env;
    ASSERT_TRUE(DeleteAllProducts() || GetValueList(QStringLiteral("select Id from tb_Product")).isEmpty());
    TProduct p;
    p.Code = QStringLiteral("XF01");
    p.Name = QStringLiteral("学费");
    p.ProUnit = QStringLiteral("学期");
    p.Price = QStringLiteral("1200.5");
    p.Discount = QStringLiteral("8.8");
    p.DiscountPrice = QStringLiteral("1056.44");
    ASSERT_TRUE(InsertProduct(p));
    p.id = GetValueList(QStringLiteral("select Id from tb_Product")).value(0);
    p.Name = QStringLiteral("书本费");
    p.Price = QStringLiteral("0.1");
    EXPECT_TRUE(UpdateProduct(p));
    const std::optional<TProduct> found = FindProduct(p.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, QStringLiteral("书本费"));
    EXPECT_EQ(found->Price, QStringLiteral("0.1"));
    EXPECT_EQ(found->Discount, QStringLiteral("8.8"));
    EXPECT_EQ(found->Remark, QStringLiteral(""));
    EXPECT_FALSE(DeleteProduct(QStringLiteral("999999")));
    EXPECT_TRUE(DeleteProduct(p.id));
    EXPECT_FALSE(FindProduct(p.id));
    EXPECT_FALSE(DeleteAllProducts());
    EXPECT_EQ(env.reportCount(), 0);
}

} // namespace
