#include "core/xls/XlsReader.h"
#include "core/xls/XlsWriter.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <freexl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads must
// stay in the global namespace, where QString is declared, and not move into the unnamed one
// below.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Cut to 300 characters, as some cells here hold thousands.
[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).left(300).toStdString() << ']';
}

namespace {

using ::testing::HasSubstr;

// A file that cannot be opened gives no bytes, just as an empty one does.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros return from the function they stand in. A failure
// therefore ends only this helper: the calling test is marked as failed but goes on.
void WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// There is no bounds check: at + 4 must not pass the end of b. The numbers in the file are
// little-endian whatever the host uses.
quint32 U32At(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 U16At(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// A cell value and the text a user sees for it.
struct Shown
{
    QVariant value;
    QString text;
};

Shown Text(const QString& s)
{
    return {s, s};
}
// The text is spelled out by hand and not formatted from v, so that 1e-7 shown as 0.0000001 really
// tests the reader's formatting.
Shown Number(double v, const char* text)
{
    return {v, QString::fromLatin1(text)};
}
const Shown kEmpty{QVariant(), QString()};

struct Fixture
{
    XlsTable table;
    QList<QStringList> shown; // header row first, each row as wide as the widest
};

// Builds the table to write together with the rows a reader must give back. Only the shown rows
// are padded to the widest row; table.rows stays ragged, so the writer gets short rows as they
// are. Under six captions, an empty row {} goes to the writer without cells and is expected back
// as six empty strings.
Fixture MakeFixture(const QString& sheetName, const QStringList& header, const QList<QList<Shown>>& rows)
{
    Fixture f;
    f.table.sheetName = sheetName;
    f.table.header = header;
    qsizetype width = header.size();
    for (const auto& row : rows)
        width = std::max(width, row.size());
    QStringList head = header;
    while (head.size() < width)
        head.append(QString());
    f.shown.append(head);
    for (const auto& row : rows) {
        QVariantList values;
        QStringList texts;
        for (const Shown& cell : row) {
            values.append(cell.value);
            texts.append(cell.text);
        }
        while (texts.size() < width)
            texts.append(QString());
        f.table.rows.append(values);
        f.shown.append(texts);
    }
    return f;
}

// ---- python3-xlrd as the second reader ----

// Debian's python3-xlrd lives in the system interpreter, which may not be the first on PATH.
QString XlrdPython()
{
    // The interpreters are tried once per process, and a failed search is kept just like a found
    // path. waitForFinished is also false for a program that cannot start, so a missing candidate
    // simply leads to the next one.
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

struct XlrdSheet
{
    QString name;
    QJsonArray rows; // each row an array of [ctype, value]
};

// Every sheet as xlrd reads it. Its warnings go to stderr, which must stay empty.
std::vector<XlrdSheet> ReadWithXlrd(const QString& path)
{
    // Each cell becomes [ctype, value], the form XlrdDifference reads. The path is passed as an
    // argument and not pasted into the script, so quotes or Chinese characters in it need no
    // escaping.
    static const char* script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], logfile=sys.stderr)
sys.stdout.write(json.dumps([{"name": s.name, "rows": [[[c.ctype, c.value] for c in s.row(r)] for r in range(s.nrows)]}
                             for s in book.sheets()]))
)";
    std::vector<XlrdSheet> sheets;
    const QString python = XlrdPython();
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. Hence the
    // return by hand on the next line, and hence callers assert the number of sheets before they
    // index the result.
    EXPECT_FALSE(python.isEmpty()) << "no python3 with xlrd (python3-xlrd)";
    if (python.isEmpty()) return sheets;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(p.waitForFinished(300000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.isEmpty()) << "xlrd warned: " << err.toStdString();
    const QJsonArray book = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const auto& s : book)
        sheets.push_back({s[QStringLiteral("name")].toString(), s[QStringLiteral("rows")].toArray()});
    return sheets;
}

// First difference between an xlrd sheet and table rows [first, end) under the
// header; numbers compare as numbers, texts exactly. Empty when they match.
std::string XlrdDifference(const XlrdSheet& sheet, const XlsTable& t, qsizetype first, qsizetype end)
{
    // The header is one row more than the range, hence the + 1. Only too many rows fail at once;
    // missing ones are compared below as rows without cells.
    if (sheet.rows.size() > end - first + 1)
        return "rows: " + std::to_string(sheet.rows.size()) + " expected " + std::to_string(end - first + 1);
    for (qsizetype r = 0; r < end - first + 1; ++r) {
        QVariantList expected;
        for (const QString& caption : t.header)
            expected.append(caption);
        // Sheet row 0 is the header, so sheet row r holds table row first + r - 1. In the second
        // sheet of the long table, where first is 65535, row 1 is compared with table row 65535.
        if (r > 0) expected = t.rows.at(first + r - 1);
        // xlrd counts rows up to the last one with a cell.
        const QJsonArray got = r < sheet.rows.size() ? sheet.rows.at(r).toArray() : QJsonArray();
        for (qsizetype c = 0; c < std::max(got.size(), expected.size()); ++c) {
            const QVariant want = c < expected.size() ? expected.at(c) : QVariant();
            // A cell that xlrd does not list counts as empty, so a short row matches trailing
            // empty values.
            const QJsonArray cell = c < got.size() ? got.at(c).toArray() : QJsonArray{0, QString()};
            const int ctype = cell.at(0).toInt();
            const QJsonValue value = cell.at(1);
            bool same;
            // In xlrd, ctype 0 is empty, 1 text, 2 number and 6 blank. What is neither empty nor a
            // string must come back as a number, so true has to be stored as the number 1 and not
            // as a boolean cell, which has a ctype of its own.
            if (want.isNull() || (want.typeId() == QMetaType::QString && want.toString().isEmpty()))
                same = (ctype == 0 || ctype == 6) && value.toString().isEmpty();
            else if (want.typeId() == QMetaType::QString)
                same = ctype == 1 && value.toString() == want.toString();
            else
                same = ctype == 2 && value.toDouble() == want.toDouble();
            if (!same)
                return "cell " + std::to_string(r) + "," + std::to_string(c) + ": xlrd " +
                       QJsonDocument(cell).toJson(QJsonDocument::Compact).left(200).toStdString() +
                       " expected " + want.toString().left(200).toStdString();
        }
    }
    return {};
}

// ---- the workbook stream: our container puts it first, from file offset 512 ----

struct Record
{
    quint16 type;
    qsizetype pos; // stream offset of the record header
    QByteArray data;
};

// The globals substream's records, up to and including its EOF.
QList<Record> GlobalsRecords(const QByteArray& file)
{
    QList<Record> records;
    // A record is a type and a length, two bytes each, followed by its data. The loop runs only
    // while a whole header is left and mid() clips the data at the end of the file, so a short
    // file ends the list without an EOF record instead of being read past its end.
    for (qsizetype at = 512; at + 4 <= file.size();) {
        const Record r{U16At(file, at), at - 512, file.mid(at + 4, U16At(file, at + 2))};
        records.append(r);
        at += 4 + r.data.size();
        if (r.type == 0x000A) break;
    }
    return records;
}

struct SstString
{
    QString text;
    qsizetype streamPos; // where its header starts
    qsizetype recordPos; // where the record holding the header starts
};

// The shared strings as laid out in SST and CONTINUE records. Empty, with the rule
// in *broken, when a rule Excel insists on is broken: a string's header and first
// character in one record, a continued string's record opening with its flag
// byte, no surrogate pair split between records, no record ending mid-character.
std::vector<SstString> SharedStringsOf(const QList<Record>& records, std::string* broken)
{
    std::vector<SstString> strings;
    // The number of strings read so far is the index of the one at fault. On success *broken is
    // left untouched, so callers must pass in an empty string to tell the two outcomes apart.
    const auto fail = [&](const char* rule) {
        *broken = std::string(rule) + " at string " + std::to_string(strings.size());
        return std::vector<SstString>();
    };
    auto it =
        std::find_if(records.cbegin(), records.cend(), [](const Record& r) { return r.type == 0x00FC; });
    if (it == records.cend()) return fail("no SST");
    // The SST data opens with two four-byte counts, first of all references, then of distinct
    // strings. The strings themselves start at offset 8.
    const quint32 unique = U32At(it->data, 4);
    qsizetype pos = 8;
    // Moves the iterator even when it returns false. Both callers give up at that point, so it is
    // not dereferenced past the end.
    const auto next = [&] { return ++it != records.cend() && it->type == 0x003C; };
    while (strings.size() < unique) {
        // Between two strings a new record starts straight with the next string's header. Only a
        // string that is continued gets a flag byte first, hence position 0 here and 1 further
        // down.
        if (pos == it->data.size()) {
            if (!next()) return fail("missing CONTINUE");
            pos = 0;
        }
        // A header is two bytes of length, counted in UTF-16 units, and one byte of flags.
        if (pos + 3 > it->data.size()) return fail("header split");
        const int length = U16At(it->data, pos);
        quint8 flags = it->data.at(pos + 2);
        // Bit 0 means two bytes per character. Other bits announce additional data around the
        // text, which this walk would take for characters.
        if (flags & ~1) return fail("unexpected option flags");
        // Recorded before pos moves past the header. The 4 is the size of the record's own header,
        // so the first string, at data offset 8, lies 12 bytes after recordPos.
        SstString s{QString(), it->pos + 4 + pos, it->pos};
        pos += 3;
        while (s.text.size() < length) {
            if (pos == it->data.size()) {
                // The record ran out while text is still due. No text so far means that the
                // string's header was the last thing in it.
                if (s.text.isEmpty()) return fail("first character apart from the header");
                if (s.text.back().isHighSurrogate()) return fail("surrogate pair split");
                if (!next()) return fail("missing CONTINUE");
                // Read afresh for each record, as a string may change between one and two bytes
                // per character where it is continued.
                flags = it->data.at(0);
                pos = 1;
            }
            const int unit = flags & 1 ? 2 : 1;
            // Takes the rest of the string or the whole characters left in the record, whichever
            // is less. With one byte left and two-byte characters, 1 / 2 gives 0: the record ends
            // inside a character.
            const qsizetype n = std::min<qsizetype>(length - s.text.size(), (it->data.size() - pos) / unit);
            if (n == 0) return fail("record ends mid-character");
            // The cast to quint8 keeps a one-byte é, 0xE9, from turning negative where char is
            // signed and becoming another character.
            for (qsizetype k = 0; k < n; ++k)
                s.text.append(
                    QChar(char16_t(unit == 2 ? U16At(it->data, pos + 2 * k) : quint8(it->data.at(pos + k)))));
            pos += n * unit;
        }
        strings.push_back(s);
    }
    if (pos != it->data.size()) return fail("bytes after the last string");
    return strings;
}

class XlsTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // The reader drops trailing empty rows.
    void ExpectOurReaderSees(const QString& file, QList<QStringList> shown)
    {
        while (!shown.isEmpty() && std::all_of(shown.last().cbegin(), shown.last().cend(),
                                               [](const QString& s) { return s.isEmpty(); }))
            shown.removeLast();
        QList<QStringList> rows;
        QString error;
        ASSERT_TRUE(ReadXlsFirstSheet(file, &rows, &error)) << error.toStdString();
        ASSERT_EQ(rows.size(), shown.size());
        for (qsizetype r = 0; r < rows.size(); ++r)
            ASSERT_EQ(rows.at(r), shown.at(r)) << "row " << r;
    }

    // An empty result means that the string table kept the rules SharedStringsOf checks. It says
    // nothing about the texts being the right ones.
    static std::string SstRuleBroken(const QString& file)
    {
        std::string broken;
        SharedStringsOf(GlobalsRecords(ReadBytes(file)), &broken);
        return broken;
    }

    // Each test gets its own folder, removed with its content afterwards, so tests can reuse file
    // names.
    QTemporaryDir dir;
};

TEST_F(XlsTest, MixedTableReadsBackThroughBothReaders)
{
    // Texts past one record's 8224 bytes go on in a CONTINUE record, in either encoding;
    // surrogate pairs are never split between two records.
    const QString chinese = QStringLiteral("收费项目说明，").repeated(720); // 5040 characters, 10080 bytes
    const QString latin1 = QStringLiteral("Zürich café £5 ±×. ").repeated(500); // compressed, 9500 bytes
    const QString pairs = QStringLiteral("𠮷").repeated(3000);                  // 12000 bytes
    // The x in front of the second run of pairs moves them by one unit, so a record boundary can
    // fall inside a pair in one text where it would fall between pairs in the other. The short and
    // empty rows at the end check that a reader fills them up to the full width.
    const Fixture f =
        MakeFixture(QStringLiteral("学生/信息:2024"),
                    {QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("金额"),
                     QStringLiteral("备注"), QStringLiteral("日期"), QStringLiteral("已收")},
                    {
                        {Text(QStringLiteral("张三")),
                         {QVariant::fromValue(13800138000LL), QStringLiteral("13800138000")},
                         Number(120.5, "120.5"),
                         Text(QStringLiteral("学费（春季）")),
                         Text(QStringLiteral("2018-10-18 09:05:00")),
                         {true, QStringLiteral("1")}},
                        {Text(QStringLiteral("Café £5 ±×")),
                         {-42, QStringLiteral("-42")},
                         Number(0.1, "0.1"),
                         kEmpty,
                         Text(QStringLiteral("2024-03-05")),
                         {false, QStringLiteral("0")}},
                        {kEmpty,
                         {0, QStringLiteral("0")},
                         Number(2.675, "2.675"),
                         Text(chinese),
                         {QString(), QString()},
                         kEmpty},
                        {Text(QStringLiteral("𠮷野家")), Number(-1234567.875, "-1234567.875"),
                         Number(1e-7, "0.0000001"), Text(latin1)},
                        {Text(pairs), Text(QStringLiteral("x") + pairs), Text(QStringLiteral("张三"))},
                        {},
                    });
    const QString file = path(QStringLiteral("学生信息.xls"));
    QString error;
    ASSERT_TRUE(WriteXls(file, f.table, &error)) << error.toStdString();

    EXPECT_EQ(SstRuleBroken(file), "");
    ExpectOurReaderSees(file, f.shown);
    const auto sheets = ReadWithXlrd(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, QStringLiteral("学生_信息_2024"));
    EXPECT_EQ(XlrdDifference(sheets[0], f.table, 0, f.table.rows.size()), "");
}

// FreeXL reads a text across at most one CONTINUE record; Excel and xlrd read
// longer ones, up to the 32,767 characters a cell holds.
TEST_F(XlsTest, TextsSpanningSeveralContinueRecordsReadBackThroughXlrd)
{
    // 5000 pairs are 10,000 UTF-16 units or 20,000 bytes, which need at least three records of at
    // most 8224 bytes.
    const QString pairs = QStringLiteral("𠮷").repeated(5000);
    XlsTable t{QStringLiteral("长文本"),
               {QStringLiteral("文本")},
               {{pairs},
                {QStringLiteral("x") + pairs},
                {QStringLiteral("é").repeated(17000)},
                {QStringLiteral("收费").repeated(8000)}}};
    const QString file = path(QStringLiteral("长文本.xls"));
    QString error;
    ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();
    EXPECT_EQ(SstRuleBroken(file), "");
    const auto sheets = ReadWithXlrd(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(XlrdDifference(sheets[0], t, 0, t.rows.size()), "");

    // Longer texts keep what a cell holds, without half a surrogate pair.
    t.rows = {{QStringLiteral("a").repeated(40000)}, {pairs.repeated(4)}};
    ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();
    const auto cut = ReadWithXlrd(file);
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(cut[0].rows.size(), 3);
    // 40,000 letters are cut at 32,767. The 20,000 pairs are 40,000 units, and a cut at 32,767
    // would halve a pair, so 32,766 units remain, which is 16,383 pairs. The indexes pick the
    // first row under the header, its first column and the value behind the ctype.
    EXPECT_EQ(cut[0].rows[1].toArray()[0].toArray()[1].toString(), QStringLiteral("a").repeated(32767));
    EXPECT_EQ(cut[0].rows[2].toArray()[0].toArray()[1].toString(), QStringLiteral("𠮷").repeated(16383));
}

// FreeXL alone cuts a text that runs over more than one CONTINUE record and reads
// the texts after it as garbage ("\rT\rT..."), or finds no sheet at all; the
// reader reads such texts itself. Past what a cell holds (32,767 characters) the
// export keeps the start, and that is what comes back.
TEST_F(XlsTest, LongTextsOfOurExportReadBackWhole)
{
    const QString file = path(QStringLiteral("长文本.xls"));
    for (const int length : {12000, 40000}) {
        for (const QString& unit : {QStringLiteral("汉"), QStringLiteral("T"), QStringLiteral("𠮷")}) {
            const QString text = unit.repeated(length / unit.size());
            // A number and a text behind it, and a short text in the next row.
            XlsTable t{QStringLiteral("长文本"),
                       {QStringLiteral("备注"), QStringLiteral("电话"), QStringLiteral("姓名")},
                       {{text, 13800138000LL, QStringLiteral("张三")},
                        {QStringLiteral("短"), QVariant(), QStringLiteral("李四")}}};
            QString error;
            ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();
            const qsizetype kept = text.size() <= 32767
                                       ? text.size()
                                       : (QChar::isHighSurrogate(text.at(32766).unicode()) ? 32766 : 32767);
            ExpectOurReaderSees(file,
                                {t.header,
                                 {text.left(kept), QStringLiteral("13800138000"), QStringLiteral("张三")},
                                 {QStringLiteral("短"), QString(), QStringLiteral("李四")}});
        }
    }
}

TEST_F(XlsTest, SheetNamesAreOnesExcelAccepts)
{
    // Each forbidden character becomes one underscore, so "]:" gives two, and quotes at the ends
    // are dropped. The limit is 31 UTF-16 units: 20 pairs are 40 units, a cut at 31 would fall
    // inside the sixteenth pair, and so 15 pairs stay.
    const struct
    {
        QString wanted;
        QString name;
    } cases[] = {
        {QStringLiteral("[a]:b*c?d/e\\f"), QStringLiteral("_a__b_c_d_e_f")},
        {QStringLiteral("'收费'"), QStringLiteral("收费")},
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("长").repeated(40), QStringLiteral("长").repeated(31)},
        {QStringLiteral("𠮷").repeated(20), QStringLiteral("𠮷").repeated(15)}, // never half a pair
    };
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("名称.xls"));
        QString error;
        ASSERT_TRUE(WriteXls(file, {c.wanted, {QStringLiteral("列")}, {}}, &error)) << error.toStdString();
        const auto sheets = ReadWithXlrd(file);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, c.name) << c.wanted.toStdString();
    }
}

// 70,000 rows: past one sheet's 65,536 rows, and big enough that the FAT needs
// more sectors than the header lists (DIFAT sectors).
TEST_F(XlsTest, LongTableGoesOnInFurtherSheetsEachWithTheHeader)
{
    const int count = 70000;
    XlsTable t{QStringLiteral("历史记录").repeated(8),
               {QStringLiteral("序号"), QStringLiteral("单号"), QStringLiteral("金额"),
                QStringLiteral("数量"), QStringLiteral("电话"), QStringLiteral("日期"),
                QStringLiteral("学生"), QStringLiteral("备注")},
               {}};
    t.rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        static const char* fractions[] = {"", ".25", ".5", ".75"};
        const QString amount = QString::number(i) + QLatin1String(fractions[i % 4]);
        const QString phone = QString::number(13800000000LL + i);
        const QString date = QStringLiteral("2018-10-%1 09:05:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        const QString student = QStringLiteral("学生%1").arg(i);
        const QString no = QStringLiteral("R%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString remark = i % 3 ? QString() : QStringLiteral("备注");
        t.rows.append({i + 1, no, amount.toDouble(), -(i % 7), phone.toLongLong(), date, student,
                       remark.isEmpty() ? QVariant() : QVariant(remark)});
    }

    const QString file = path(QStringLiteral("历史记录.xls"));
    QString error;
    ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();

    const QByteArray bytes = ReadBytes(file);
    ASSERT_EQ((bytes.size() - 512) % 512, 0);
    const quint32 sectors = (bytes.size() - 512) / 512;
    const quint32 fatNeeded = (sectors + 127) / 128;
    ASSERT_GT(fatNeeded, 109u) << "the table no longer needs DIFAT sectors";
    const quint32 fatSectors = U32At(bytes, 0x2C);
    EXPECT_GE(fatSectors, fatNeeded);
    EXPECT_GE(109 + 127 * U32At(bytes, 0x48), fatSectors);

    // Far more cells than an import takes: the program's reader refuses the sheet.
    QList<QStringList> rows;
    EXPECT_FALSE(ReadXlsFirstSheet(file, &rows, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("超过 20 万个"));
    const auto sheets = ReadWithXlrd(file);
    ASSERT_EQ(sheets.size(), 2u);
    const QString base = QStringLiteral("历史记录").repeated(8);
    EXPECT_EQ(sheets[0].name, base.left(31));
    EXPECT_EQ(sheets[1].name, base.left(27) + QStringLiteral(" (2)"));
    EXPECT_EQ(XlrdDifference(sheets[0], t, 0, 65535), "");
    EXPECT_EQ(XlrdDifference(sheets[1], t, 65535, count), "");
}

// 20,000 short distinct strings of every encoding: record boundaries of the
// shared string table fall at many different places in and between strings.
TEST_F(XlsTest, ManyDistinctStringsSpanManyContinueRecords)
{
    XlsTable t{QStringLiteral("字符串"), {QStringLiteral("甲"), QStringLiteral("乙")}, {}};
    QStringList order = t.header; // the table holds strings in the order they first appear
    for (int i = 0; i < 10000; ++i) {
        // 7919 has no factor in common with 100000, so the remainder differs for each i below
        // 10000 and no string comes twice; a repeat would put order out of step with the table.
        // The largest product is about 79 million, which fits an int. The prefixes give one-byte
        // texts, two-byte texts and texts that start with a surrogate pair.
        const QString a = (i % 3 == 0   ? QStringLiteral("v")
                           : i % 3 == 1 ? QStringLiteral("学")
                                        : QStringLiteral("𠮷")) +
                          QString::number(i * 7919 % 100000);
        // Zero to ten leading é vary the length, which keeps moving the places where records end.
        const QString b = QStringLiteral("é").repeated(i % 11) + QStringLiteral("名") + QString::number(i);
        t.rows.append({a, b});
        order << a << b;
    }
    const QString file = path(QStringLiteral("字符串.xls"));
    QString error;
    ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();

    const auto sheets = ReadWithXlrd(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(XlrdDifference(sheets[0], t, 0, t.rows.size()), "");
    QList<QStringList> shown{t.header};
    for (const QVariantList& row : std::as_const(t.rows))
        shown.append({row[0].toString(), row[1].toString()});
    ExpectOurReaderSees(file, shown);

    const QList<Record> records = GlobalsRecords(ReadBytes(file));
    // Makes sure that the table really crosses many record boundaries, since with few of them the
    // layout rules would hardly be put to the test.
    ASSERT_GE(
        std::count_if(records.cbegin(), records.cend(), [](const Record& r) { return r.type == 0x003C; }),
        20);
    for (const Record& r : records)
        EXPECT_LE(r.data.size(), 8224);
    std::string broken;
    const auto strings = SharedStringsOf(records, &broken);
    // Comes before the count, because a broken rule also gives an empty list, and the wrong count
    // would hide the reason.
    ASSERT_EQ(broken, "");
    ASSERT_EQ(qsizetype(strings.size()), order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        ASSERT_EQ(strings[i].text, order[i]) << i;

    // EXTSST: Excel finds every n-th string through it.
    const auto extSst =
        std::find_if(records.cbegin(), records.cend(), [](const Record& r) { return r.type == 0x00FF; });
    ASSERT_NE(extSst, records.cend());
    // The record starts with the number of strings per bucket, followed by eight bytes for each
    // bucket. The rounding up covers a last bucket that is only partly filled: 20,002 strings at 8
    // per bucket would make 2,501 buckets.
    const int perBucket = U16At(extSst->data, 0);
    EXPECT_GE(perBucket, 8);
    const qsizetype buckets = (extSst->data.size() - 2) / 8;
    ASSERT_EQ(buckets, (order.size() + perBucket - 1) / perBucket);
    for (qsizetype k = 0; k < buckets; ++k) {
        // Each entry points at the first string of its bucket, once by its place in the stream and
        // once by its distance from the start of the record that holds it, record header included.
        const SstString& s = strings[k * perBucket];
        EXPECT_EQ(U32At(extSst->data, 2 + 8 * k), s.streamPos) << "bucket " << k;
        EXPECT_EQ(U16At(extSst->data, 6 + 8 * k), s.streamPos - s.recordPos) << "bucket " << k;
    }
}

TEST_F(XlsTest, FailedWriteLeavesTheOldFileAndSuccessReplacesIt)
{
    const QString file = path(QStringLiteral("导出.xls"));
    QString error;
    ASSERT_TRUE(WriteXls(file, {QStringLiteral("旧"), {QStringLiteral("旧列")}, {{1}}}, &error));
    const QByteArray before = ReadBytes(file);

    // 256 columns are the most a sheet can have, so wide is just accepted and tooWide, with a
    // single cell more, is refused.
    XlsTable wide{QStringLiteral("宽"), {}, {QVariantList(256, 5)}};
    wide.header.resize(256, QStringLiteral("列"));
    XlsTable tooWide = wide;
    tooWide.rows[0].append(6);
    EXPECT_FALSE(WriteXls(file, tooWide, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("导出.xls"));
    EXPECT_EQ(ReadBytes(file), before);

    // Here the table is acceptable and the place is not: the folder does not exist, so it is the
    // writing that fails.
    const QString missing = path(QStringLiteral("无此文件夹/导出.xls"));
    error.clear();
    EXPECT_FALSE(WriteXls(missing, wide, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("导出.xls"));
    EXPECT_FALSE(QFileInfo::exists(missing));

    ASSERT_TRUE(WriteXls(file, wide, &error)) << error.toStdString();
    QList<QStringList> rows;
    ASSERT_TRUE(ReadXlsFirstSheet(file, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], wide.header);
    EXPECT_EQ(rows[1], QStringList(256, QStringLiteral("5")));
    // Hidden files are listed too, so a temporary file left behind by a failed or a successful
    // write would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("导出.xls")});
}

// Numbers under a date or time format are shown in the program's formats. Our
// writer has no such format, so the fixture rewrites the format of cell XF 15.
TEST_F(XlsTest, DateAndTimeCellsReadInTheProgramsFormats)
{
    // Serial day numbers count from this date: 2018-10-18 09:05 is 43391 + 545 / 1440, about
    // 43391.378. The second column holds only the fraction, .378, which is the time of day.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const QList<QDateTime> moments{QDateTime(QDate(2018, 10, 18), QTime(9, 5)),
                                   QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59)),
                                   QDateTime(QDate(1999, 12, 31), QTime(0, 0))};
    XlsTable t{QStringLiteral("日期"), {}, {}};
    for (const QDateTime& m : moments) {
        const double serial = epoch.secsTo(m) / 86400.0;
        t.rows.append({serial, serial - std::floor(serial)});
    }
    const struct
    {
        quint16 format; // built-in number formats
        QString pattern;
    } cases[] = {{14, QStringLiteral("yyyy-MM-dd")},
                 {22, QStringLiteral("yyyy-MM-dd HH:mm:ss")},
                 {21, QStringLiteral("HH:mm:ss")}};
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("日期.xls"));
        QString error;
        ASSERT_TRUE(WriteXls(file, t, &error)) << error.toStdString();
        QByteArray bytes = ReadBytes(file);
        int xf = 0;
        // xf++ runs only for XF records, as && stops before it for others. The patch keeps the
        // length, so the offsets stay right while bytes changes. 512 skips the file header; the 6
        // skips the record header of four bytes and the two-byte font index in front of the
        // format.
        for (const Record& r : GlobalsRecords(bytes))
            if (r.type == 0x00E0 && xf++ == 15) qToLittleEndian(c.format, bytes.data() + 512 + r.pos + 6);
        // Exactly 16 XF records mean that number 15 existed and was patched. Without this check a
        // change in the writer would look like a fault in the reader.
        ASSERT_EQ(xf, 16);
        WriteBytes(file, bytes);

        QList<QStringList> rows;
        ASSERT_TRUE(ReadXlsFirstSheet(file, &rows, &error)) << error.toStdString();
        // The header has no captions but still comes back as a row, so moment i is found at row i
        // + 1.
        ASSERT_EQ(rows.size(), moments.size() + 1);
        for (qsizetype i = 0; i < moments.size(); ++i) {
            // A time format shows the fraction of the day; dates need the whole serial.
            EXPECT_EQ(rows[i + 1][0], moments[i].toString(c.pattern)) << c.format;
            if (c.format == 21) {
                EXPECT_EQ(rows[i + 1][1], moments[i].toString(c.pattern));
            }
        }
    }
}

TEST_F(XlsTest, UnreadableFilesGiveAMessageNamingTheFile)
{
    const QString valid = path(QStringLiteral("有效.xls"));
    XlsTable t{QStringLiteral("学生"), {QStringLiteral("姓名"), QStringLiteral("电话")}, {}};
    for (int i = 0; i < 2000; ++i)
        t.rows.append({QStringLiteral("学生%1").arg(i), 13800138000LL + i});
    QString error;
    ASSERT_TRUE(WriteXls(valid, t, &error));
    const QByteArray bytes = ReadBytes(valid);
    // A workbook that says it is encrypted: its CODEPAGE record, right after BOF, becomes FILEPASS.
    QByteArray encrypted = bytes;
    // BOF takes 4 bytes of header and 16 of data, so the next record starts at 20. The check
    // guards this offset, as the patch would otherwise change the type of some other record.
    ASSERT_EQ(U16At(encrypted, 512 + 20), 0x0042);
    qToLittleEndian<quint16>(0x002F, encrypted.data() + 512 + 20);

    const struct
    {
        const char* name;
        QByteArray content; // null: no file at all
        const char* mentions;
    } cases[] = {
        {"截断.xls", bytes.left(bytes.size() / 2), ""},
        {"只有文件头.xls", bytes.left(1024), ""},
        {"空文件.xls", QByteArray(""), "空"},
        {"文本.xls", QByteArrayLiteral("姓名,电话\n张三,13800138000\n"), ""},
        {"新格式.xls", QByteArrayLiteral("PK\x03\x04\x14\0\x06\0") + QByteArray(2000, 'x'), ".xlsx"},
        {"加密.xls", encrypted, "密码"},
        {"不存在.xls", QByteArray(), "不存在"},
    };
    for (const auto& c : cases) {
        const QString file = path(QString::fromUtf8(c.name));
        // isNull and not isEmpty: the empty file has to be written, with no bytes in it, while
        // null content leaves the path without a file.
        if (!c.content.isNull()) WriteBytes(file, c.content);
        // Filled beforehand to catch a read that fails but leaves old rows with the caller.
        QList<QStringList> rows{{QStringLiteral("旧内容")}};
        error.clear();
        EXPECT_FALSE(ReadXlsFirstSheet(file, &rows, &error)) << c.name;
        EXPECT_TRUE(rows.isEmpty()) << c.name;
        EXPECT_THAT(error.toStdString(), HasSubstr(c.name));
        EXPECT_THAT(error.toStdString(), HasSubstr(c.mentions)) << c.name;
    }
}

// ---- damaged workbooks: FreeXL runs in the reader program, never in this process ----

// A student sheet our writer made (five columns, two rows) with one byte changed:
// the first text cell's record (LABELSST, at file offset 1518) says it is 0 bytes
// long instead of 10. FreeXL then reads past its buffers and dies, with or without
// AddressSanitizer.
QString CrashingWorkbook()
{
    // Built from this source file's own path, so the source folder must be in place when the tests
    // run.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
           QStringLiteral("/fixtures/damaged-cell-record.xls");
}

QString Damaged(const QString& fileName)
{
    // Holds the complete message, because tests compare it for equality. A reader that crashes,
    // stalls, exits with an error or sends a malformed answer leads to this same text.
    return QStringLiteral("无法读取文件 %1：文件已损坏或格式不受支持").arg(fileName);
}

// The old way: FreeXL in this process, every cell read.
void ReadInProcess(const QString& path)
{
    const void* h = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &h) == FREEXL_OK &&
        freexl_select_active_worksheet(h, 0) == FREEXL_OK) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(h, &rows, &columns);
        FreeXL_CellValue cell;
        // Printing makes the process read the bytes each text cell points to. Fetching the cells
        // alone could leave a bad pointer unnoticed.
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c)
                if (freexl_get_cell_value(h, r, c, &cell) == FREEXL_OK &&
                    (cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT))
                    std::fprintf(stderr, "%s", cell.value.text_value);
    }
    freexl_close(h);
}

TEST(XlsDamageTest, FixtureCrashesFreeXLInProcess)
{
    // In this style the child process runs the test binary anew instead of going on from a plain
    // fork, so threads in the parent cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only when the child dies, whatever it printed. This shows that the fixture really
    // brings FreeXL down; otherwise the next test would prove nothing about surviving it.
    EXPECT_DEATH(ReadInProcess(CrashingWorkbook()), "");
}

TEST_F(XlsTest, WorkbookThatCrashesFreeXLGivesAMessage)
{
    const QString file = path(QStringLiteral("学生信息导入.xls"));
    ASSERT_TRUE(QFile::copy(CrashingWorkbook(), file));
    QList<QStringList> rows{{QStringLiteral("旧内容")}};
    QString error;
    EXPECT_FALSE(ReadXlsFirstSheet(file, &rows, &error));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(error, Damaged(QStringLiteral("学生信息导入.xls")));
}

// splitmix64: the same damage on every machine.
class Damage
{
public:
    explicit Damage(quint64 seed) : m_state(seed) {}

    // The result depends only on the seed and on how many numbers were drawn before, as each call
    // moves m_state on by a fixed step and mixes a copy of it.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above zero, since it is the divisor.
    qsizetype below(qsizetype n) { return static_cast<qsizetype>(next() % quint64(n)); }

    // Works on its own copy, so the caller's bytes stay whole. b must not be empty, as each kind
    // of damage calls below(b.size()). The kinds draw different amounts of numbers, so a change to
    // one of them also changes the later cases of the same seed.
    QByteArray apply(QByteArray b)
    {
        switch (below(4)) {
        case 0: // bit flips
            // One to three flips. Two of them can hit the same bit and cancel out, so a copy may
            // come out undamaged, which is why a successful read is a valid result.
            for (qsizetype k = below(3) + 1; k > 0; --k) {
                const qsizetype at = below(b.size());
                b[at] = char(b[at] ^ (1 << below(8)));
            }
            break;
        case 1: // bytes replaced, often by the values that mean "none" or "huge"
            for (qsizetype k = below(3) + 1; k > 0; --k) {
                static const char special[] = {0, '\x01', '\x7f', '\x80', '\xff', '\xfe'};
                const qsizetype at = below(b.size());
                b[at] = below(2) ? special[below(6)] : char(next());
            }
            break;
        case 2: // cut short
            // Removes at least one byte, as below stops at size - 1, and may leave an empty file.
            b.truncate(below(b.size()));
            break;
        default: { // a run of random bytes
            const qsizetype at = below(b.size());
            // The run is one to sixteen bytes, clipped at the end of the file: when at is the last
            // byte, only that one is replaced.
            for (qsizetype k = std::min<qsizetype>(below(16) + 1, b.size() - at); k > 0; --k)
                b[at + k - 1] = char(next());
        }
        }
        return b;
    }

private:
    quint64 m_state;
};

// Thousands of damaged copies of one workbook, read by two threads at once: each
// read gives rows (every row as wide as the sheet) or a message naming the file,
// and this process lives on. Every case follows from the seed and its number, which
// a failure names; on a busy machine the cases stop after a minute.
TEST_F(XlsTest, SeededDamageGivesRowsOrAMessage)
{
    constexpr int kCases = 3000;
    constexpr quint64 kSeed = 20181018;
    XlsTable t{QStringLiteral("学生信息"),
               {QStringLiteral("学生姓名"), QStringLiteral("学生电话"), QStringLiteral("备注")},
               {}};
    for (int i = 0; i < 12; ++i)
        t.rows.append(
            {QStringLiteral("学生%1").arg(i), 13800138000.0 + i, i % 3 ? QVariant(i * 0.5) : QVariant()});
    QString error;
    ASSERT_TRUE(WriteXls(path(QStringLiteral("base.xls")), t, &error)) << error.toStdString();
    const QByteArray base = ReadBytes(path(QStringLiteral("base.xls")));

    // All damage is drawn here in one thread, because case i depends on the state left by the
    // cases before it. Drawn inside the workers, the cases would change with their timing.
    std::vector<QByteArray> damaged;
    Damage damage(kSeed);
    for (int i = 0; i < kCases; ++i)
        damaged.push_back(damage.apply(base));

    struct Result
    {
        bool ran = false;
        bool ok = false;
        QList<QStringList> rows;
        QString error;
    };
    // Full size from the start, so the two threads write to separate elements without a lock and
    // nothing is reallocated under them.
    std::vector<Result> results(kCases);
    const QDeadlineTimer budget(60000);
    const auto work = [&](int first, int step) {
        // The time is looked at before a case starts, so one that has begun is always finished.
        // The threads only store what happened; the checks come after the join.
        for (int i = first; i < kCases && !budget.hasExpired(); i += step) {
            const QString file = path(QStringLiteral("损坏%1.xls").arg(i));
            Result& r = results[i];
            r.ran = true;
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(damaged[i]) != damaged[i].size()) {
                // This text lacks the file name, so the check for the name after the join reports
                // the case as a failure.
                r.error = QStringLiteral("not written");
                continue;
            }
            // Closed before the read, so that no bytes are still waiting in the buffer when the
            // file is opened again.
            f.close();
            r.rows = {{QStringLiteral("旧内容")}};
            r.ok = ReadXlsFirstSheet(file, &r.rows, &r.error);
            QFile::remove(file);
        }
    };
    QElapsedTimer timer;
    timer.start();
    // The new thread takes the odd cases and this one the even ones.
    std::thread other(work, 1, 2);
    work(0, 2);
    other.join();

    int read = 0, refused = 0, crashed = 0;
    for (int i = 0; i < kCases; ++i) {
        const Result& r = results[i];
        // Cases left out when the time ran out are not counted.
        if (!r.ran) continue;
        const QString name = QStringLiteral("损坏%1.xls").arg(i);
        if (r.ok) {
            ++read;
            // first() is called only inside the loop, so a sheet without rows is accepted.
            for (const QStringList& row : r.rows)
                ASSERT_EQ(row.size(), r.rows.first().size()) << "case " << i;
        } else {
            // The split matters only for the line printed at the end. Both kinds of message are
            // valid and must pass the same two checks below.
            if (r.error == Damaged(name))
                ++crashed;
            else
                ++refused;
            ASSERT_TRUE(r.rows.isEmpty()) << "case " << i;
            ASSERT_THAT(r.error.toStdString(), HasSubstr(name.toStdString())) << "case " << i;
        }
    }
    std::printf("%d damaged workbooks in %.1f s: %d read, %d refused by FreeXL, %d ended the reader\n",
                read + refused + crashed, timer.elapsed() / 1000.0, read, refused, crashed);
}

// Readers that misbehave in every way the program has to survive, and one that
// answers properly (so the others are known to have run).
TEST_F(XlsTest, MisbehavingReaderGivesTheMessage)
{
    const QString workbook = path(QStringLiteral("学生.xls"));
    ASSERT_TRUE(WriteXls(workbook, {QStringLiteral("学生"), {QStringLiteral("姓名")}, {{1}}}, nullptr));
    const struct
    {
        const char* name;
        const char* script; // sh
        const char* first;  // cells of the first row, joined by "|"; null: refused
    } cases[] = {
        // empty, -42, 0.1 and 张三
        {"answers",
         R"(printf 'TFXL2\nS\001\000\000\000\004\000\000\000\003\000\000\000)"
         R"(\000\000\000\000\001\000\000\000I\326\377\377\377)"
         R"(\000\000\000\000\002\000\000\000D\232\231\231\231\231\231\271\077)"
         R"(\000\000\000\000\003\000\000\000T\006\000\000\000\345\274\240\344\270\211Z')",
         "|-42|0.1|张三"},
        {"crashes", "kill -SEGV $$", nullptr},
        {"fails", "exit 3", nullptr},
        {"stalls", "exec sleep 30", nullptr},
        {"talks nonsense", "echo hello", nullptr},
        {"an answer of the old form", R"(printf 'TFXL1\nS\000\000\000\000\000\000\000\000Z')", nullptr},
        {"stops mid-sheet",
         R"(printf 'TFXL2\nS\002\000\000\000\002\000\000\000\002\000\000\000\000\000\000\000\000')", nullptr},
        {"claims a huge sheet",
         R"(printf 'TFXL2\nS\377\377\377\177\001\000\000\000\001\000\000\000)"
         R"(\000\000\000\000\000\000\000\000I\001\000\000\000Z')",
         nullptr},
        {"claims more rows than its cells fill",
         R"(printf 'TFXL2\nS\005\000\000\000\001\000\000\000\001\000\000\000)"
         R"(\000\000\000\000\000\000\000\000I\001\000\000\000Z')",
         nullptr},
        {"cells out of order",
         R"(printf 'TFXL2\nS\001\000\000\000\002\000\000\000\002\000\000\000)"
         R"(\000\000\000\000\001\000\000\000I\001\000\000\000\000\000\000\000\000\000\000\000I\002\000\000\000Z')",
         nullptr},
        {"a text past the end",
         R"(printf 'TFXL2\nS\001\000\000\000\001\000\000\000\001\000\000\000)"
         R"(\000\000\000\000\000\000\000\000T\350\003\000\000abZ')",
         nullptr},
        {"an unknown cell",
         R"(printf 'TFXL2\nS\001\000\000\000\001\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000QZ')",
         nullptr},
        {"goes on after the end", R"(printf 'TFXL2\nS\000\000\000\000\000\000\000\000\000\000\000\000Zx')",
         nullptr},
    };
    SetXlsReaderTimeout(1000);
    for (const auto& c : cases) {
        const QString reader = path(QStringLiteral("reader"));
        WriteBytes(reader, QByteArray("#!/bin/sh\n") + c.script + "\n");
        QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetXlsReaderProgram(reader);
        QList<QStringList> rows{{QStringLiteral("旧内容")}};
        QString error;
        QElapsedTimer timer;
        timer.start();
        const bool ok = ReadXlsFirstSheet(workbook, &rows, &error);
        EXPECT_LT(timer.elapsed(), 10000) << c.name;
        if (c.first) {
            EXPECT_TRUE(ok) << c.name << ": " << error.toStdString();
            EXPECT_EQ(rows, QList<QStringList>{QString::fromUtf8(c.first).split(QLatin1Char('|'))}) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_TRUE(rows.isEmpty()) << c.name;
            EXPECT_EQ(error, Damaged(QStringLiteral("学生.xls"))) << c.name;
        }
    }

    SetXlsReaderProgram(path(QStringLiteral("无此程序")));
    QList<QStringList> rows;
    QString error;
    EXPECT_FALSE(ReadXlsFirstSheet(workbook, &rows, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("学生.xls"));
    EXPECT_THAT(error.toStdString(), HasSubstr("无此程序"));
    SetXlsReaderProgram(QString());
    SetXlsReaderTimeout(0);
}

} // namespace
