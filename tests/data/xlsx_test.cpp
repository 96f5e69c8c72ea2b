// The Excel 2007+ writer read back by two independent readers: openpyxl for what
// each cell holds (kind, value, number format, bold), the frozen header and the
// sheet names; LibreOffice for what a spreadsheet shows of a long export. Failed
// and stopped writes leave nothing behind.

#include "core/base/Decimal.h"
#include "core/base/Progress.h"
#include "core/xls/XlsWriter.h"
#include "core/xls/XlsxWriter.h"
#include "support/WorkbookReaders.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

using ::testing::HasSubstr;

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string Show(const OpenpyxlCell& c)
{
    return (c.type + u'|' + c.value + u'|' + c.format + (c.bold ? QStringLiteral("|bold") : QString()))
        .toStdString();
}

// Stops the work once it reached `stopAt` steps; remembers what it was told.
class StopAt : public Progress
{
public:
    explicit StopAt(qint64 stopAt) : m_stopAt(stopAt) {}
    bool step(qint64 done, qint64 total) override
    {
        EXPECT_GE(done, m_last) << "steps go forward";
        EXPECT_LE(done, total);
        m_last = done;
        m_total = total;
        ++m_calls;
        return done < m_stopAt;
    }
    qint64 m_stopAt;
    qint64 m_last = 0;
    qint64 m_total = -1;
    int m_calls = 0;
};

class XlsxTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QList<OpenpyxlSheet> read(const QString& file)
    {
        QList<OpenpyxlSheet> sheets;
        QString error;
        EXPECT_TRUE(ReadWithOpenpyxl(file, &sheets, &error)) << error.toStdString();
        return sheets;
    }

    QTemporaryDir dir;
};

// Each kind of value in each kind of column, as openpyxl finds it: type, value
// (Python's shortest text of the number), number format.
TEST_F(XlsxTest, CellsKeepTheirKindsAndFormats)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        XlsKind kind;
        QVariant value;
        const char* expected; // type|value|format
    } cases[] = {
        {XlsKind::General, 42, "n|42|General"},
        {XlsKind::General, 8.8, "n|8.8|General"},
        {XlsKind::General, 13800000000LL, "n|13800000000|General"},
        {XlsKind::General, 9007199254740993LL, "s|9007199254740993|General"}, // no double holds it
        {XlsKind::General, true, "n|1|General"},
        {XlsKind::General, nan, "s|NaN|General"},
        {XlsKind::General, QStringLiteral("0012"), "s|0012|General"},
        {XlsKind::General, QDate(2018, 10, 18), "d|2018-10-18T00:00:00|yyyy-mm-dd"},
        {XlsKind::General, QDateTime(QDate(2018, 10, 18), QTime(9, 30, 5)),
         "d|2018-10-18T09:30:05|yyyy-mm-dd hh:mm:ss"},
        {XlsKind::Money, 9.97, "n|9.97|#,##0.00"},
        {XlsKind::Money, 1200.5, "n|1200.5|#,##0.00"},
        {XlsKind::Money, 0.1 + 0.2, "n|0.3|#,##0.00"}, // to 16 digits, as the grid shows it
        {XlsKind::Money, QStringLiteral("69.79"), "n|69.79|#,##0.00"},
        {XlsKind::Money, QStringLiteral("免费"), "s|免费|General"},
        {XlsKind::Date, QStringLiteral("2018-10-18 09:30:00"), "d|2018-10-18T09:30:00|yyyy-mm-dd hh:mm:ss"},
        {XlsKind::Date, QStringLiteral("2018-10-18 09:30"), "d|2018-10-18T09:30:00|yyyy-mm-dd hh:mm"},
        {XlsKind::Date, QStringLiteral("2018-10-18"), "d|2018-10-18T00:00:00|yyyy-mm-dd"},
        {XlsKind::Date, QStringLiteral("2018-02-30"), "s|2018-02-30|General"},
        {XlsKind::Date, QStringLiteral("1899-12-31"), "s|1899-12-31|General"}, // before Excel's dates
        {XlsKind::Date, QStringLiteral("下周一"), "s|下周一|General"},
        {XlsKind::Text, 13800000000LL, "s|13800000000|@"},
        {XlsKind::Text, QStringLiteral("11010519491231002X"),
         "s|11010519491231002X|@"}, // the column stays text for what is typed later
    };
    XlsTable t{QStringLiteral("类型"), {}, {{}}};
    for (const auto& c : cases) {
        t.header << QStringLiteral("列");
        t.columns.append({c.kind, 0});
        t.rows[0] << c.value;
    }
    const QString file = path(QStringLiteral("类型.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsx(file, t, &error)) << error.toStdString();
    const QList<OpenpyxlSheet> sheets = read(file);
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets[0].rows.size(), 2);
    const QList<OpenpyxlCell>& row = sheets[0].rows[1];
    ASSERT_EQ(row.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Show(row[qsizetype(i)]), cases[i].expected) << "column " << i;
}

// The header is bold and frozen on every sheet; a grid's detail rows follow
// their own kinds; columns are as wide as given, else as their texts (Chinese
// counting two); the file is its owner's alone and replaces an older one.
TEST_F(XlsxTest, HeaderLayoutsWidthsAndReplacement)
{
    const QString file = path(QStringLiteral("历史记录.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsx(file, {QStringLiteral("旧"), {QStringLiteral("旧")}, {{1}}}, &error));

    XlsTable t{
        QStringLiteral("历史记录"),
        {QStringLiteral("单据编号"), QStringLiteral("收费日期"), QStringLiteral("实收金额"),
         QStringLiteral("一个很长很长的学校名称列")},
        {{QStringLiteral("R001"), QStringLiteral("2018-10-18 09:30:00"), 1200.5, QStringLiteral("一中")},
         {QStringLiteral("收费名称"), QStringLiteral("数量"), QStringLiteral("金额")},
         {QStringLiteral("学费"), 2, 600.25}}};
    t.columns = {{XlsKind::Text, 0}, {XlsKind::Date, 150}, {XlsKind::Money, 0}};
    t.layouts = {{XlsKind::General, XlsKind::General, XlsKind::General},
                 {XlsKind::General, XlsKind::General, XlsKind::Money}};
    t.rowLayout = {0, 1, 2};
    ASSERT_TRUE(WriteXlsx(file, t, &error)) << error.toStdString();
    EXPECT_EQ(files(), QStringList{QStringLiteral("历史记录.xlsx")});
    EXPECT_EQ(QFileInfo(file).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    const QList<OpenpyxlSheet> sheets = read(file);
    ASSERT_EQ(sheets.size(), 1);
    const OpenpyxlSheet& s = sheets[0];
    EXPECT_EQ(s.name, QStringLiteral("历史记录"));
    EXPECT_EQ(s.freeze, QStringLiteral("A2"));
    ASSERT_EQ(s.rows.size(), 4);
    for (const OpenpyxlCell& c : s.rows[0])
        EXPECT_TRUE(c.bold) << Show(c);
    EXPECT_FALSE(s.rows[1][0].bold);
    EXPECT_EQ(Show(s.rows[1][1]), "d|2018-10-18T09:30:00|yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(Show(s.rows[1][2]), "n|1200.5|#,##0.00");
    EXPECT_EQ(Show(s.rows[2][1]), "s|数量|General");
    EXPECT_EQ(Show(s.rows[3][1]), "n|2|General"); // a quantity under the date column stays a number
    EXPECT_EQ(Show(s.rows[3][2]), "n|600.25|#,##0.00");

    ASSERT_EQ(s.widths.size(), 4);
    EXPECT_NEAR(s.widths[1], (150 - 5) / 7.0, 1.0); // 150 pixels
    EXPECT_GE(s.widths[3], 24);                     // 12 Chinese characters
    EXPECT_LT(s.widths[0], s.widths[3]);
}

TEST_F(XlsxTest, SheetNamesExcelAccepts)
{
    const struct
    {
        QString wanted;
        QString name;
    } cases[] = {
        {QStringLiteral("单据统计"), QStringLiteral("单据统计")},
        {QStringLiteral("历史[2018]:a*b?c/d\\e"), QStringLiteral("历史_2018__a_b_c_d_e")},
        {QStringLiteral("'学生'"), QStringLiteral("学生")},
        {QStringLiteral("   "), QStringLiteral("Sheet1")},
        {QStringLiteral("收").repeated(40), QStringLiteral("收").repeated(31)},
        {QStringLiteral("a").repeated(30) + QStringLiteral("'b"), QStringLiteral("a").repeated(30)},
    };
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("名.xlsx"));
        QString error;
        ASSERT_TRUE(WriteXlsx(file, {c.wanted, {QStringLiteral("列")}, {}}, &error)) << error.toStdString();
        const QList<OpenpyxlSheet> sheets = read(file);
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets[0].name, c.name) << c.wanted.toStdString();
    }
}

// A write that fails says why and where, keeps an older file as it was and
// leaves no part of a workbook in the folder.
TEST_F(XlsxTest, FailedWriteLeavesTheOldFile)
{
    const QString file = path(QStringLiteral("导出.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsx(file, {QStringLiteral("旧"), {QStringLiteral("旧列")}, {{1}}}, &error));
    const QByteArray before = ReadBytes(file);

    XlsTable longText{
        QStringLiteral("长"), {QStringLiteral("备注")}, {{QStringLiteral("短")}, {QString(32768, u'字')}}};
    XlsTable wide{QStringLiteral("宽"), {}, {QVariantList(16385, 5)}};
    const struct
    {
        const char* what;
        const XlsTable& table;
        const char* says;
    } cases[] = {{"text too long", longText, "第 3 行第 1 列的文字有 32768 个字符"},
                 {"too many columns", wide, "表格有 16385 列"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(WriteXlsx(file, c.table, &error));
        EXPECT_THAT(error.toStdString(), HasSubstr("导出.xlsx"));
        EXPECT_THAT(error.toStdString(), HasSubstr(c.says));
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(files(), QStringList{QStringLiteral("导出.xlsx")});
    }
    const QString missing = path(QStringLiteral("无此文件夹/导出.xlsx"));
    EXPECT_FALSE(WriteXlsx(missing, longText, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("文件夹不存在"));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Stopping through the progress leaves the folder as it was, for both writers
// and for a table large enough to be written row by row.
TEST_F(XlsxTest, StoppedWriteLeavesNothing)
{
    XlsTable t{QStringLiteral("学生"), {QStringLiteral("姓名"), QStringLiteral("金额")}, {}};
    t.columns = {{}, {XlsKind::Money, 0}};
    for (int i = 0; i < 30000; ++i)
        t.rows.append({QStringLiteral("学生%1").arg(i), i * 1.25});
    const QString old = path(QStringLiteral("旧.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsx(old, {QStringLiteral("旧"), {QStringLiteral("旧列")}, {{1}}}, &error));
    const QByteArray before = ReadBytes(old);
    using Writer = bool (*)(const QString&, const XlsTable&, QString*, Progress*);
    const struct
    {
        const char* what;
        Writer write;
        qsizetype rows;
        qint64 stopAt;
    } cases[] = {{"xlsx held whole", WriteXlsx, 5000, 3000},
                 {"xlsx row by row", WriteXlsx, 30000, 20000},
                 {"xlsx at the end", WriteXlsx, 30000, 30000},
                 {"xls", WriteXls, 30000, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XlsTable part = t;
        part.rows = t.rows.mid(0, c.rows);
        for (const QString& target : {path(QStringLiteral("新.xlsx")), old}) {
            StopAt progress(c.stopAt);
            error = QStringLiteral("not cleared");
            EXPECT_FALSE(c.write(target, part, &error, &progress));
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(progress.m_total, c.rows);
            EXPECT_GT(progress.m_calls, 1);
            EXPECT_EQ(files(), QStringList{QStringLiteral("旧.xlsx")});
            EXPECT_EQ(ReadBytes(old), before);
        }
    }
    // Left to go on, the same progress sees the work to its end.
    StopAt never(std::numeric_limits<qint64>::max());
    ASSERT_TRUE(WriteXlsx(old, t, &error, &never)) << error.toStdString();
    EXPECT_EQ(never.m_last, t.rows.size());
}

// Past the 1,048,575 data rows of a sheet the table goes on in a second sheet,
// which starts with the header row again.
TEST_F(XlsxTest, LongTableGoesOnInASecondSheet)
{
    const QString python = OpenpyxlPython();
    ASSERT_FALSE(python.isEmpty()) << "no python3 with openpyxl (python3-openpyxl)";
    XlsTable t{QStringLiteral("收费记录").repeated(8), {QStringLiteral("序号")}, {}};
    const int rows = 1048575 + 2;
    t.rows.reserve(rows);
    for (int i = 0; i < rows; ++i)
        t.rows.append(QVariantList{i});
    const QString file = path(QStringLiteral("长表.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsx(file, t, &error)) << error.toStdString();
    t.rows.clear();

    // The sheets' sizes from their dimensions; the cells of the short one.
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
for ws in book.worksheets: print(ws.title, ws.max_row)
print([[c.value for c in r] for r in book.worksheets[-1].iter_rows()])
)"),
                     file});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString base = QStringLiteral("收费记录").repeated(8).left(31);
    const QString second = base.left(27) + QStringLiteral(" (2)");
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{base + QStringLiteral(" 1048576"), second + QStringLiteral(" 3"),
                           QStringLiteral("[['序号'], [1048575], [1048576]]")}));
}

// LibreOffice opens a long export and shows every cell as the grid shows it:
// money with two decimals and thousands separators, dates in the program's form.
TEST_F(XlsxTest, LibreOfficeShowsALongExportExactly)
{
    if (SofficeProgram().isEmpty()) GTEST_SKIP() << "soffice not found: install libreoffice-calc-nogui";
    const int rows = 70000;
    XlsTable t{QStringLiteral("历史记录"),
               {QStringLiteral("单据编号"), QStringLiteral("学生姓名"), QStringLiteral("收费日期"),
                QStringLiteral("应收金额"), QStringLiteral("数量"), QStringLiteral("学生电话")},
               {}};
    t.columns = {{}, {}, {XlsKind::Date, 0}, {XlsKind::Money, 0}, {}, {XlsKind::Text, 0}};
    QStringList expected{t.header.join(u',')};
    const QDateTime start(QDate(2018, 10, 18), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        const QString no = QStringLiteral("SJ%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString name = i % 7 == 0 ? QStringLiteral("王\"小\"明") : QStringLiteral("学生%1").arg(i);
        const QString when = start.addSecs(i * 61).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Up to ten million yuan, in fen.
        const Decimal amount =
            Decimal::fromUnits(Decimal::Rep(qint64(i) * 7919 * 1013 % 1'000'000'000) * 10'000'000);
        const QString phone = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        t.rows.append({no, name, when, amount.toShortest().toDouble(), i % 5, phone.toLongLong()});
        const QString shownName = name.contains(u'"') ? QStringLiteral("\"王\"\"小\"\"明\"") : name;
        QString money = MoneyText(amount);
        if (money.contains(u',')) money = u'"' + money + u'"';
        expected << QStringList{no, shownName, when, money, QString::number(i % 5), phone}.join(u',');
    }
    const QString file = path(QStringLiteral("历史记录.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsx(file, t, &error)) << error.toStdString();
    QStringList lines;
    ASSERT_TRUE(LibreOfficeCsv(file, &lines, &error)) << error.toStdString();
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
}

} // namespace
