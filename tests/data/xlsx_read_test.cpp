// Workbooks written by other hands (openpyxl, LibreOffice, packages put together
// part by part) read as their spreadsheet shows them; hostile and damaged ones
// are refused with a message naming the file, and the next workbook reads; a
// stray cell far away or a huge declared range keeps the answer small.

#include "core/xls/XlsReader.h"
#include "core/xls/XlsWriter.h"
#include "support/FixtureWorkbooks.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gmock/gmock.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).left(300).toStdString() << ']';
}

namespace {

using ::testing::HasSubstr;

QList<QStringList> Rows(std::initializer_list<const char*> rows)
{
    QList<QStringList> out;
    for (const char* r : rows)
        out.append(QString::fromUtf8(r).split(u'|'));
    return out;
}

// The types fixture as a spreadsheet shows it; `formulas` the cached results
// (openpyxl writes formulas without them).
QList<QStringList> TypesShown(bool formulas)
{
    QList<QStringList> rows = Rows({
        "姓名|电话|金额|日期|时刻|时间|已收|公式|备注",
        "张三|13800138000|120.5|2024-03-01|2024-03-01 08:30:15|13:45:00|TRUE|3|学费（春季）",
        "Café £5|-42|0.1|1900-03-01|1999-12-31 23:59:59|00:00:01|FALSE|ab|",
        "|0|-1234567.875||||||𠮷野家",
    });
    for (qsizetype r = 1; r < rows.size() && !formulas; ++r)
        rows[r][7].clear();
    return rows;
}

class XlsxReadTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QString make(const char* kind, int n = -1)
    {
        const QString file = path(QString::fromLatin1(kind) + QStringLiteral(".xlsx"));
        QString why;
        EXPECT_TRUE(MakeWorkbook(QString::fromLatin1(kind), file, n, &why)) << why.toStdString();
        return file;
    }

    static QList<QStringList> Read(const QString& file)
    {
        QList<QStringList> rows;
        QString error;
        EXPECT_TRUE(ReadXlsFirstSheet(file, &rows, &error)) << error.toStdString();
        return rows;
    }

    QTemporaryDir dir;
};

TEST_F(XlsxReadTest, WorkbooksOfOtherWritersReadAsTheyShow)
{
    // 1904 dates, a custom date format with quoted text, a number format with a
    // quoted "m", [h]:mm:ss, [Red]0.0; rich text joined without its phonetic
    // guide; cells without references; the first sheet in the workbook's order
    // stored as sheet2.xml; formatted empty cells past the last value.
    const QDate day1904(1904, 1, 1);
    const QList<QStringList> handmade{
        Rows({"学生姓名|电话|日期|长度|时长|真假|公式|错误"}).first(),
        {QStringLiteral("张三 "), QStringLiteral("13800138000"), day1904.addDays(43000).toString(Qt::ISODate),
         QStringLiteral("12.5"), QStringLiteral("12:00:00"), QStringLiteral("TRUE"), QStringLiteral("公式值"),
         QStringLiteral("#REF!")},
        Rows({"李四|-0.5|1904-01-02|<a&b>|FALSE|||"}).first(),
        QStringList(8),
        Rows({"|1904-01-02 18:00:00||||||"}).first(),
    };
    const struct
    {
        const char* name;
        QString file;
        QList<QStringList> shown;
    } cases[] = {
        {"openpyxl", FixtureWorkbook(QStringLiteral("openpyxl-types.xlsx")), TypesShown(false)},
        {"LibreOffice .xlsx", FixtureWorkbook(QStringLiteral("libreoffice-types.xlsx")), TypesShown(true)},
        {"LibreOffice .xls", FixtureWorkbook(QStringLiteral("libreoffice-types.xls")), TypesShown(true)},
        {"made part by part", make("handmade"), handmade},
        // 12,000 characters over three CONTINUE records of LibreOffice's own layout
        {"LibreOffice .xls with a long text",
         FixtureWorkbook(QStringLiteral("libreoffice-long-text.xls")),
         {Rows({"姓名|备注|电话"}).first(),
          {QStringLiteral("张三"), QStringLiteral("收费说明").repeated(3000), QStringLiteral("13800138000")},
          Rows({"李四|短|13800138001"}).first()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.file), c.shown) << c.name;

    // Told apart by content: an .xlsx named .xls, an .xls named .xlsx.
    const QString renamed = path(QStringLiteral("其实是新格式.xls"));
    const QString renamedOld = path(QStringLiteral("其实是旧格式.xlsx"));
    ASSERT_TRUE(QFile::copy(FixtureWorkbook(QStringLiteral("libreoffice-types.xlsx")), renamed));
    ASSERT_TRUE(QFile::copy(FixtureWorkbook(QStringLiteral("libreoffice-types.xls")), renamedOld));
    EXPECT_EQ(Read(renamed), TypesShown(true));
    EXPECT_EQ(Read(renamedOld), TypesShown(true));
}

// The committed fixtures were made by these tools: made again now, they read the same.
TEST_F(XlsxReadTest, FreshlyWrittenByOpenpyxlAndLibreOffice)
{
    if (!PythonHas("openpyxl")) GTEST_SKIP() << "no python3-openpyxl";
    const QString fresh = make("types");
    EXPECT_EQ(Read(fresh), TypesShown(false));

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "no LibreOffice (libreoffice-calc-nogui)";
    // One conversion, with a profile of its own so that a running LibreOffice does not take it.
    const QString out = path(QStringLiteral("converted"));
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + path(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                      QStringLiteral("--outdir"), out, fresh});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(Read(out + QStringLiteral("/types.xlsx")), TypesShown(true));
}

TEST_F(XlsxReadTest, HostileAndDamagedPackagesAreRefusedAndTheNextReads)
{
    QByteArray handmade;
    {
        QFile f(make("handmade"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        handmade = f.readAll();
    }
    const QString truncated = path(QStringLiteral("truncated.xlsx"));
    {
        QFile f(truncated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(handmade.left(handmade.size() / 2));
    }
    const struct
    {
        const char* name;
        QString file;
        const char* mentions;
    } cases[] = {
        // A sheet part of 65 MB in 66 KB, recorded as such, and recorded as 4 KB.
        {"ZIP bomb", make("bomb"), "超过 64 MB"},
        {"ZIP bomb that lies about its size", make("lying-bomb"), "已损坏"},
        {"entity declarations", make("entities"), "DTD"},
        {"cut short", truncated, "不完整"},
        {"a ZIP without a workbook", make("no-workbook"), "没有 Excel 工作表"},
        {"a sheet that is no XML", make("not-xml"), "已损坏"},
        {"a shared string that is not there", make("bad-index"), "已损坏"},
        {"200,001 cells", make("cells", 200001), "超过 20 万个"},
        {"67 MB of cell text", make("text"), "文字超过 64 MB"},
    };
    for (const auto& c : cases) {
        WorkbookSheet sheet{1, 1, {{0, 0, QStringLiteral("旧内容")}}};
        QString error;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ReadWorkbookFirstSheet(c.file, &sheet, &error)) << c.name;
        EXPECT_LT(timer.elapsed(), 15000) << c.name;
        EXPECT_TRUE(sheet.cells.isEmpty() && sheet.rowCount == 0) << c.name;
        EXPECT_THAT(error.toStdString(), HasSubstr(QDir::toNativeSeparators(c.file).toStdString())) << c.name;
        EXPECT_THAT(error.toStdString(), HasSubstr(c.mentions)) << c.name << ": " << error.toStdString();
    }
    EXPECT_EQ(Read(FixtureWorkbook(QStringLiteral("libreoffice-types.xlsx"))), TypesShown(true));
}

// Damaged XML in every part, past the ZIP checksums: rows or a message of the
// reader's own, never a reader that ended on the way (as FreeXL may on a damaged
// .xls); the cases are the same on every machine.
TEST_F(XlsxReadTest, DamagedPartsGiveRowsOrTheReadersMessage)
{
    constexpr int kCases = 200;
    QString why;
    ASSERT_TRUE(MakeWorkbook(QStringLiteral("damaged"), dir.path(), kCases, &why)) << why.toStdString();
    int read = 0, refused = 0;
    for (int i = 0; i < kCases; ++i) {
        const QString file = path(QStringLiteral("%1.xlsx").arg(i));
        WorkbookSheet sheet;
        QString error;
        if (ReadWorkbookFirstSheet(file, &sheet, &error)) {
            ++read;
            continue;
        }
        ++refused;
        EXPECT_THAT(error.toStdString(), HasSubstr("不是有效的 Excel 工作簿（.xlsx）"))
            << "case " << i << ": " << error.toStdString();
    }
    std::printf("%d damaged packages: %d read, %d refused\n", kCases, read, refused);
}

// A stray cell in the last cell of a sheet, and an .xls whose declared range is
// the whole sheet: the answer holds the cells, not the range.
TEST_F(XlsxReadTest, StrayCellsAndHugeRangesStaySmall)
{
    const struct
    {
        const char* name;
        QString file;
        int rows, columns;
    } strays[] = {
        {"x in XFD1048576", make("stray"), 1048576, 16384},
        {"x in IV65536 (LibreOffice .xls)", FixtureWorkbook(QStringLiteral("stray-cell.xls")), 65536, 256},
    };
    for (const auto& c : strays) {
        WorkbookSheet sheet;
        QString error;
        ASSERT_TRUE(ReadWorkbookFirstSheet(c.file, &sheet, &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(sheet.rowCount, c.rows) << c.name;
        EXPECT_EQ(sheet.columnCount, c.columns) << c.name;
        ASSERT_EQ(sheet.cells.size(), 13) << c.name; // the title row, two students and the x
        EXPECT_EQ(sheet.cells.at(6).text, QStringLiteral("学生0")) << c.name;
        EXPECT_EQ(sheet.cells.at(7).text, QStringLiteral("13800000000")) << c.name;
        EXPECT_EQ(sheet.cells.last().text, QStringLiteral("x")) << c.name;
        // The grid of every cell is refused, not built.
        QList<QStringList> rows;
        EXPECT_FALSE(ReadXlsFirstSheet(c.file, &rows, &error)) << c.name;
        EXPECT_THAT(error.toStdString(), HasSubstr("范围太大")) << c.name;
    }

    // Our own export with its DIMENSIONS record saying 65,536 x 256: trailing empty
    // rows and columns never leave the reader.
    const QString file = path(QStringLiteral("大范围.xls"));
    XlsTable t{QStringLiteral("学生"),
               {QStringLiteral("姓名"), QStringLiteral("电话")},
               {{QStringLiteral("张三"), 13800138000LL}, {QStringLiteral("李四"), QVariant()}}};
    QString error;
    ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(QByteArrayLiteral("\x00\x02\x0e\x00\x00\x00\x00\x00\x03\x00\x00\x00"));
    ASSERT_GT(at, 0) << "no DIMENSIONS record of three rows";
    qToLittleEndian<quint32>(65536, bytes.data() + at + 8);
    qToLittleEndian<quint16>(256, bytes.data() + at + 14);
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_EQ(Read(file), Rows({"姓名|电话", "张三|13800138000", "李四|"}));
}

} // namespace
