// Master-data core: the import run's duplicate rules and batches, the templates,
// the fee-item picker rows, the discounted price and the student registration.

#include "core/db/ADOHelper.h"
#include "core/xls/XlsReader.h"
#include "core/masterdata/BaseHelper.h"
#include "core/masterdata/ImportHelper.h"
#include "support/TestEnv.h"
#include "support/WorkbookReaders.h"

#include <gtest/gtest.h>

namespace {
// Returns a whole result set as text, so that a table can be compared with one nested literal. A
// failed query is recorded through EXPECT, since ASSERT needs a function that returns nothing.
QList<QStringList> rows(const QString& sql)
{
    Query q;
    EXPECT_TRUE(GetQuery(q, sql));
    QList<QStringList> out;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < q.fieldCount(); ++c)
            row << q.asString(r, c);
        out << row;
    }
    return out;
}

// Cells in import column order: school, class, name, phone. The six later student columns are left
// out, so these rows are already shorter than the template.
QStringList student(const QString& school, const QString& grade, const QString& name)
{
    return {school, grade, name, QStringLiteral("13800000000")};
}
} // namespace

// The discount counts in tenths, so the result is price x discount / 10: 99.9 x 8.8 / 10 = 87.912,
// and 100 x 8.8 / 10 = 88 without trailing zeros. If either text is blank or not a plain number,
// nothing is computed.
TEST(DiscountPrice, PriceTimesTenthsInShortestText)
{
    const struct
    {
        const char* price;
        const char* discount;
        const char* expected; // nullptr: nothing computed
    } cases[] = {
        {"100", "8.8", "88"},  {"99.9", "8.8", "87.912"}, {"100", "10", "100"}, {"-5", "5", "-2.5"},
        {"0.1", "3", "0.03"},  {"100", "", nullptr},      {"", "8.8", nullptr}, {"100", "  ", nullptr},
        {"abc", "8", nullptr}, {"100", "8折", nullptr},   {"-", "8", nullptr},
    };
    for (const auto& c : cases) {
        // The marker text shows that a refused input leaves the output untouched, which the
        // returned flag alone would not.
        QString out = QStringLiteral("unchanged");
        const bool computed =
            DiscountPriceText(QString::fromUtf8(c.price), QString::fromUtf8(c.discount), &out);
        EXPECT_EQ(computed, c.expected != nullptr) << c.price << " x " << c.discount;
        EXPECT_EQ(out, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("unchanged"))
            << c.price << " x " << c.discount;
    }
}

TEST(SgProductRows, CodeOrNameContainingTheTextNewestFirst)
{
    TestEnv env;
    const char* items[][4] = {{"A01", "语文课本", "120", "8.8"},
                              {"B02", "数学", "99.5", "10"},
                              {"C03", "英语A01讲义", "15", "10"},
                              {"D04", "美术", "30", "9"}};
    // The plain price is also bound as DiscountPrice, although 120 x 8.8 / 10 would be 105.6. The
    // 120.00 expected further down therefore comes from the stored column.
    for (const auto& i : items)
        ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, "
                                             "DiscountPrice, Remark) values (?, ?, '本', ?, ?, ?, '')"),
                              {QString::fromUtf8(i[0]), QString::fromUtf8(i[1]), QString::fromUtf8(i[2]),
                               QString::fromUtf8(i[3]), QString::fromUtf8(i[2])}));
    const auto codes = [](const QList<QStringList>& list) {
        QStringList out;
        for (const QStringList& r : list)
            out << r.at(1);
        return out;
    };
    EXPECT_EQ(codes(SgProductRows(QStringLiteral("A01"))), (QStringList{"C03", "A01"}));
    // Outer blanks are dropped before the search, so this finds 数学; text that is blank altogether
    // filters nothing.
    EXPECT_EQ(codes(SgProductRows(QStringLiteral(" 数 "))), (QStringList{"B02"}));
    EXPECT_EQ(codes(SgProductRows(QStringLiteral("  "))), (QStringList{"D04", "C03", "B02", "A01"}));
    EXPECT_TRUE(SgProductRows(QStringLiteral("无此项")).isEmpty());

    const QList<QStringList> all = SgProductRows(QString());
    // The first cell is the place in the list, not the order of insertion: A01 was inserted first
    // but stands fourth of four. Prices get two decimals, while the discount keeps its stored
    // text.
    EXPECT_EQ(all.last(), (QStringList{"4", "A01", "语文课本", "本", "120.00", "8.8", "120.00", ""}));
    EXPECT_EQ(all.at(1).at(4), QStringLiteral("15.00"));
    EXPECT_EQ(env.reportCount(), 0);
}

// In SQL a comparison with NULL is not true, so a student stored with a NULL school or grade would
// be missed by a plain = and could be entered twice. Null strings must therefore reach the table
// as ''.
TEST(BaseHelper, StudentWithBlankFieldsIsFoundAgain)
{
    TestEnv env;
    TStudent s; // every field a null string, as a fresh form gives
    s.StudentName = QStringLiteral("张三");
    ASSERT_FALSE(ExistsStudent(s));
    ASSERT_TRUE(InsertStudent(s));
    EXPECT_TRUE(ExistsStudent(s));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from tb_Student where School = '' and Grade = ''")),
              (QList<QStringList>{{"1"}}));
}

TEST(ImportRun, StudentsDuplicateOnClassAndNameOrBlankName)
{
    TestEnv env;
    // No phone is set here: the blank phone in the first row expected below shows that the
    // matching import row, which has one, did not overwrite the stored student.
    TStudent stored;
    stored.School = QStringLiteral("一中");
    stored.Grade = QStringLiteral("一班");
    stored.StudentName = QStringLiteral("张三");
    ASSERT_TRUE(InsertStudent(stored));
    TImportRun run(ImportKind::Students);
    run.add(student("二中", "一班", "张三"));     // stored: class and name match, school not compared
    run.add(student("一中", "一班", "   "));      // blank name
    run.add(student("一中", "二班", "张三"));     // another class
    run.add(student("一中", "二班", "张三"));     // inserted earlier in this run
    run.add(student(" 一中 ", "一班", " 李四 ")); // kept as it stands
    run.add({QStringLiteral("一中"), QStringLiteral("三班"), QStringLiteral("王五")}); // short row
    run.commit();
    // The counts are read after commit(). The match with the stored student, the blank name and
    // the repeat within the run make three duplicates; a blank name has no count of its own.
    EXPECT_EQ(run.succeeded(), 3);
    EXPECT_EQ(run.duplicates(), 3);
    EXPECT_EQ(
        rows(QStringLiteral("select School, Grade, StudentName, StudentPhone, Classroom from tb_Student "
                            "order by Id")),
        (QList<QStringList>{{"一中", "一班", "张三", "", ""},
                            {"一中", "二班", "张三", "13800000000", ""},
                            {" 一中 ", "一班", " 李四 ", "13800000000", ""},
                            {"一中", "三班", "王五", "", ""}}));
    // Missing and blank cells are stored as blank texts, never as NULL.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from tb_Student where Classroom is null")),
              (QList<QStringList>{{"0"}}));
    EXPECT_EQ(env.reportCount(), 0);
}

TEST(ImportRun, FeeItemsDuplicateOnCodeAndName)
{
    TestEnv env;
    // Gets Id 1, so "Id > 1" in the query below leaves just the imported rows.
    ASSERT_TRUE(InsertProduct(TProduct{{},
                                       QStringLiteral("A01"),
                                       QStringLiteral("学费"),
                                       QStringLiteral("期"),
                                       QStringLiteral("100"),
                                       QStringLiteral("10"),
                                       QStringLiteral("100"),
                                       {}}));
    TImportRun run(ImportKind::Products);
    run.add({"A01", "学费", "期", "200", "10", "200", ""});  // same code and name
    // 50 x 8 / 10 would be 40, so a stored 45 must come from the sixth cell.
    run.add({"A01", "书费", "本", "50", "8", "45", "备注"}); // same code, other name
    run.add({"B01", "学费", "期", "200", "10", "200", ""});  // same name, other code
    run.add({"B02", " ", "期", "1", "10", "1", ""});         // blank name
    run.commit();
    EXPECT_EQ(run.succeeded(), 2);
    EXPECT_EQ(run.duplicates(), 2);
    // The discounted price is read from its column, not computed.
    EXPECT_EQ(rows(QStringLiteral("select Code, Name, ProUnit, Price, Discount, DiscountPrice, Remark from "
                                  "tb_Product where Id > 1 order by Id")),
              (QList<QStringList>{{"A01", "书费", "本", "50", "8", "45", "备注"},
                                  {"B01", "学费", "期", "200", "10", "200", ""}}));
}

// A row whose insert fails is reported and counted nowhere. When the failure
// takes the whole transaction with it, the other rows of the batch are run again,
// so the counts still say what is stored.
TEST(ImportRun, FailedInsertCountsNowhereAndTheBatchSurvives)
{
    // ABORT undoes the failing statement alone, while ROLLBACK ends the transaction and takes the
    // rows inserted before 坏 with it. Both passes must end with the same rows and counts.
    for (const char* action : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(action);
        TestEnv env;
        ASSERT_TRUE(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("refuse"), QStringLiteral("tb_Student"),
                                                        QStringLiteral("insert"), QStringLiteral("new.StudentName = '坏'"),
                                                        QStringLiteral("refused"), QLatin1String(action))) >= 0);
        TImportRun run(ImportKind::Students);
        run.add(student("一中", "一班", "甲"));
        run.add(student("一中", "一班", "甲")); // duplicate of a row of the same batch
        run.add(student("一中", "一班", "乙"));
        run.add(student("一中", "一班", "坏"));
        run.add(student("一中", "一班", "丙"));
        run.commit();
        // 甲, 乙 and 丙 succeed and the second 甲 is a duplicate. 坏 is in neither count, so the two
        // add up to 4 for 5 rows.
        EXPECT_EQ(run.succeeded(), 3);
        EXPECT_EQ(run.duplicates(), 1);
        EXPECT_EQ(rows(QStringLiteral("select StudentName from tb_Student order by Id")),
                  (QList<QStringList>{{"甲"}, {"乙"}, {"丙"}}));
        const auto reports = env.takeReports();
        // One report even when the batch is run again, so the refused row must not be reported
        // twice. The size is asserted first because front() needs an element.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.front().first, QStringLiteral("ExecSQL"));
        EXPECT_TRUE(reports.front().second.contains(QStringLiteral("refused")));
    }
}

// Failures all through a run: each failed row is reported once and counted
// nowhere, the others are stored once, on the file whether the failure ends the
// statement or the whole transaction, and on the shared store under the
// savepoints that follow the first failure.
TEST(ImportRun, SeveralFailedRowsAndTheRestStoredOnce)
{
    for (const char* action : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(action);
        TestEnv env;
        ASSERT_TRUE(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("refuse"), QStringLiteral("tb_Student"),
                                                             QStringLiteral("insert"),
                                                             QStringLiteral("new.StudentName like '坏%'"),
                                                             QStringLiteral("refused"), QLatin1String(action))) >= 0);
        TImportRun run(ImportKind::Students);
        for (const char* name : {"甲", "坏1", "乙", "坏2", "甲", "丙", "坏3", "丁"})
            run.add(student("一中", "一班", QString::fromUtf8(name)));
        EXPECT_TRUE(run.commit());
        EXPECT_EQ(run.succeeded(), 4);
        EXPECT_EQ(run.duplicates(), 1);
        EXPECT_EQ(rows(QStringLiteral("select StudentName from tb_Student order by Id")),
                  (QList<QStringList>{{"甲"}, {"乙"}, {"丙"}, {"丁"}}));
        EXPECT_EQ(env.takeReports().size(), 3u);
    }
}

// A cancelled run stores nothing, whatever it had inserted or met before; a
// committed one stores every row at once.
TEST(ImportRun, CancelledRunStoresNothing)
{
    TestEnv env;
    ASSERT_TRUE(TestEnv::asOwner(TestEnv::failingTrigger(QStringLiteral("refuse"), QStringLiteral("tb_Product"),
                                                         QStringLiteral("insert"), QStringLiteral("new.Name = '坏'"),
                                                         QStringLiteral("refused"), QStringLiteral("ROLLBACK"))) >= 0);
    {
        TImportRun run(ImportKind::Products);
        for (int i = 0; i < 2500; ++i)
            run.add({QStringLiteral("C%1").arg(i), i == 1200 ? QStringLiteral("坏") : QStringLiteral("学费%1").arg(i)});
        EXPECT_EQ(run.succeeded(), 2499);
        run.cancel();
        EXPECT_EQ(run.succeeded(), 0);
        run.add({QStringLiteral("C9"), QStringLiteral("晚到")}); // an ended run takes no more rows
    } // nor does it store anything when it goes
    EXPECT_EQ(rows(QStringLiteral("select count(*) from tb_Product")), (QList<QStringList>{{"0"}}));
    EXPECT_FALSE(InTransaction());
    env.takeReports();

    TImportRun run(ImportKind::Products);
    run.add({QStringLiteral("A1"), QStringLiteral("书费")});
    EXPECT_TRUE(run.commit());
    EXPECT_EQ(rows(QStringLiteral("select Code, Name from tb_Product")), (QList<QStringList>{{"A1", "书费"}}));
}

TEST(ImportTemplates, TitleRowInColumnOrder)
{
    TestEnv env;
    const struct
    {
        ImportKind kind;
        QStringList title;
    } cases[] = {{ImportKind::Students,
                  {"学校信息", "班级信息", "学生姓名", "学生电话", "身份证号", "现住地址", "上课内容",
                   "上课老师", "上课时间", "上课地点"}},
                 {ImportKind::Products, {"收费编号", "收费名称", "单位", "原价", "折扣", "折后价", "备注"}}};
    for (const auto& c : cases) {
        const QString path = env.dir() + ImportTemplateName(c.kind);
        QString error;
        ASSERT_TRUE(WriteImportTemplate(c.kind, path, &error)) << error.toStdString();
        QList<QStringList> sheet;
        ASSERT_TRUE(ReadXlsFirstSheet(path, &sheet, &error)) << error.toStdString();
        // The sheet holds exactly one row, the titles. Their order is the order in which import
        // rows give their cells: for fee items code, name, unit, price, discount, discounted
        // price, remark.
        EXPECT_EQ(sheet, QList<QStringList>{c.title});
    }
}

// The Excel 2007+ templates: the same title row, bold and frozen, on a sheet
// named for what it holds.
TEST(ImportTemplates, Excel2007Templates)
{
    TestEnv env;
    for (const auto& [kind, sheet] :
         {std::pair{ImportKind::Students, "学生信息"}, std::pair{ImportKind::Products, "收费项目"}}) {
        const QString path = env.dir() + ImportTemplateXlsxName(kind);
        EXPECT_TRUE(path.endsWith(QStringLiteral("导入模板.xlsx")));
        QString error;
        ASSERT_TRUE(WriteImportTemplate(kind, path, &error)) << error.toStdString();
        QList<OpenpyxlSheet> sheets;
        ASSERT_TRUE(ReadWithOpenpyxl(path, &sheets, &error)) << error.toStdString();
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets[0].name, QString::fromUtf8(sheet));
        EXPECT_EQ(sheets[0].freeze, QStringLiteral("A2"));
        ASSERT_EQ(sheets[0].rows.size(), 1);
        QStringList title;
        for (const OpenpyxlCell& c : sheets[0].rows[0]) {
            title << c.value;
            EXPECT_TRUE(c.bold);
        }
        EXPECT_EQ(title, ImportColumns(kind));
    }
}

// What the window stages from a sheet's cells: columns up to the title row's last
// caption (never fewer than the imported fields), rows with something in the
// imported columns; cells far to the right or below, and blank rows, add nothing.
TEST(ImportStaging, ColumnsByTheTitleRowRowsByTheImportedColumns)
{
    const auto sheet = [](int rows, int columns, std::initializer_list<SheetCell> cells) {
        return WorkbookSheet{rows, columns, QList<SheetCell>(cells)};
    };
    const auto c = [](int row, int column, const char* text) {
        return SheetCell{row, column, QString::fromUtf8(text)};
    };
    const struct
    {
        const char* name;
        WorkbookSheet sheet;
        int fields;
        int columns;
        QStringList title;
        QList<QStringList> rows;
    } cases[] = {
        {"a stray x in the last cell of the sheet",
         sheet(1048576, 16384,
               {c(0, 0, "姓名"), c(0, 1, "电话"), c(1, 0, "张三"), c(1, 1, "138"), c(2, 0, "李四"),
                c(1048575, 16383, "x")}),
         2,
         2,
         {"姓名", "电话"},
         {{"张三", "138"}, {"李四"}}},
        {"a note beyond the last caption and a row holding only it",
         sheet(4, 5,
               {c(0, 0, "姓名"), c(0, 1, "电话"), c(1, 0, "张三"), c(1, 4, "备注"), c(3, 4, "只有备注")}),
         2,
         2,
         {"姓名", "电话"},
         {{"张三"}}},
        {"captions past the imported fields are kept, their cells alone do not make a row",
         sheet(3, 3, {c(0, 0, "编号"), c(0, 2, "备注"), c(1, 2, "只有备注"), c(2, 1, "学费"), c(2, 2, "x")}),
         2,
         3,
         {"编号", "", "备注"},
         {{"", "学费", "x"}}},
        {"a short title row keeps the imported fields",
         sheet(2, 3, {c(0, 0, "张三"), c(1, 2, "201")}),
         3,
         3,
         {"张三"},
         {{"", "", "201"}}},
        {"rows of blanks, and empty rows between",
         sheet(6, 2, {c(0, 0, "姓名"), c(2, 0, "  "), c(2, 1, "\t"), c(5, 1, "138")}),
         2,
         2,
         {"姓名"},
         {{"", "138"}}},
        {"an empty sheet", sheet(0, 0, {}), 10, 0, {}, {}},
    };
    for (const auto& k : cases) {
        const ImportRows staged = StagingRows(k.sheet, k.fields);
        EXPECT_EQ(staged.columns, k.columns) << k.name;
        EXPECT_EQ(staged.title, k.title) << k.name;
        EXPECT_EQ(staged.rows, k.rows) << k.name;
    }
}
