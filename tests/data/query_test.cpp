// Results kept packed: every kind of cell reads back as it was given, in rows
// found through their marks and in rows of shared cells; and the find panel's
// search over the cells themselves.

#include "core/base/NumberText.h"
#include "core/db/Query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <variant>

namespace {

using Value = std::variant<std::monostate, qint64, double, QByteArray>; // null, integer, number, text
struct Cell
{
    Value value;
    bool blob = false;
};

void append(Query& q, const Cell& c)
{
    if (std::holds_alternative<qint64>(c.value)) {
        q.appendInteger(std::get<qint64>(c.value));
    } else if (std::holds_alternative<double>(c.value)) {
        q.appendFloat(std::get<double>(c.value));
    } else if (std::holds_alternative<QByteArray>(c.value)) {
        const QByteArray& b = std::get<QByteArray>(c.value);
        if (c.blob)
            q.appendBlob(b.constData(), int(b.size()));
        else
            q.appendText(b.constData(), int(b.size()));
    } else {
        q.appendNull();
    }
}

// The cell of q at (row, column) is exactly c: its type, its value bit for bit, its text.
void expectCell(const Query& q, int row, int column, const Cell& c)
{
    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
    if (std::holds_alternative<qint64>(c.value)) {
        ASSERT_EQ(q.type(row, column), Query::Integer);
        EXPECT_EQ(q.asInteger(row, column), std::get<qint64>(c.value));
        EXPECT_EQ(q.value(row, column).toLongLong(), std::get<qint64>(c.value));
    } else if (std::holds_alternative<double>(c.value)) {
        const double want = std::get<double>(c.value);
        ASSERT_EQ(q.type(row, column), Query::Float);
        const double got = q.asFloat(row, column);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " for " << want;
        EXPECT_EQ(q.asString(row, column), ShortestText(want));
    } else if (std::holds_alternative<QByteArray>(c.value)) {
        ASSERT_EQ(q.type(row, column), c.blob ? Query::Blob : Query::Text);
        EXPECT_EQ(q.textView(row, column), std::get<QByteArray>(c.value));
    } else {
        EXPECT_EQ(q.type(row, column), Query::Null);
        EXPECT_TRUE(q.asString(row, column).isEmpty());
    }
}

// Values at the edges of each way a cell is kept.
std::vector<Cell> edgeCells()
{
    std::vector<Cell> cells;
    for (const qint64 v :
         {qint64(0), qint64(-1), qint64(1), qint64(1) << 48, -(qint64(1) << 48), qint64(1) << 49,
          std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        cells.push_back({v});
    for (const double v : {0.0, -0.0, 0.1, 0.07, -0.01, 1200.5, -2.25, 0.1 + 0.2, 999999999999999.0, 1e15,
                           -1e15, 9999999999.99, 123456789.123, 2.0 / 3.0, 1e300, 5e-324, 1e21,
                           std::numeric_limits<double>::infinity()})
        cells.push_back({v});
    for (const int n : {0, 1, 127, 128, 300})
        cells.push_back({QByteArray(n, 'x')});
    cells.push_back({QByteArray("\xEF\xBB\xBF一中")});
    cells.push_back({QByteArray("\x00\xFF pic", 6), true});
    cells.push_back({});
    return cells;
}

} // namespace

namespace {
// The same rows as cells shared from the packed result.
Query sharedCopy(const Query& q)
{
    Query out;
    out.open(q.fieldNames());
    const int handle = out.shareCells(q);
    for (int r = 0; r < q.recordCount(); ++r) {
        for (int c = 0; c < q.fieldCount(); ++c)
            out.appendShared(handle, q, r, c);
        out.endRow();
    }
    return out;
}
} // namespace

// Every edge value in a late column of a wide row (found from a mark), in rows
// whose early cells are long enough that the marks no longer reach, and the
// same rows copied cell by cell, row by row, shared into a result of shared
// cells and joined from parts.
TEST(Query, EveryKindOfCellReadsBackAsGiven)
{
    const std::vector<Cell> edges = edgeCells();
    const int fields = 20, at = 17;
    QStringList names;
    for (int c = 0; c < fields; ++c)
        names << QStringLiteral("f%1").arg(c);
    Query q;
    q.open(names);
    std::vector<std::vector<Cell>> rows;
    for (size_t i = 0; i < edges.size() * 2; ++i) {
        std::vector<Cell> row;
        for (int c = 0; c < fields; ++c)
            row.push_back({qint64(c)});
        row[size_t(at)] = edges[i % edges.size()];
        row[2] = {QByteArray(i < edges.size() ? 5 : 70000, 'a')}; // the second half: marks past 64 KB
        row[18] = edges[(i + 3) % edges.size()];
        for (const Cell& c : row)
            append(q, c);
        q.endRow();
        rows.push_back(row);
    }
    Query copied, shared, wholeRows, rowsOfShared;
    copied.open(names);
    shared.open(names);
    wholeRows.open(names);
    rowsOfShared.open(names);
    const int handle = shared.shareCells(q);
    for (int r = 0; r < q.recordCount(); ++r) {
        for (int c = 0; c < fields; ++c) {
            copied.appendCell(q, r, c);
            shared.appendShared(handle, q, r, c);
        }
        copied.endRow();
        shared.endRow();
        wholeRows.appendRow(q, r);
    }
    for (int r = 0; r < shared.recordCount(); ++r) rowsOfShared.appendRow(shared, r);
    // Read in parts and joined: the first part takes over the others' storage,
    // or copies rows of shared cells.
    Query joined, secondHalf, sharedJoined;
    joined.open(names);
    secondHalf.open(names);
    sharedJoined.open(names);
    for (int r = 0; r < q.recordCount(); ++r) (r < q.recordCount() / 2 ? joined : secondHalf).appendRow(q, r);
    joined.takeRows(std::move(secondHalf));
    EXPECT_EQ(secondHalf.recordCount(), 0);
    Query sharedPart = sharedCopy(q);
    sharedJoined.takeRows(std::move(sharedPart));
    // Two parts of cells shared from the same result, written apart and joined.
    Query sharedFirst, sharedSecond;
    sharedFirst.open(names);
    sharedSecond.open(names);
    const int first = sharedFirst.shareCells(q), second = sharedSecond.shareCells(q);
    for (int r = 0; r < q.recordCount(); ++r) {
        const bool early = r < q.recordCount() / 3;
        for (int c = 0; c < fields; ++c)
            (early ? sharedFirst : sharedSecond).appendShared(early ? first : second, q, r, c);
        (early ? sharedFirst : sharedSecond).endRow();
    }
    sharedFirst.takeRows(std::move(sharedSecond));
    for (const Query* result :
         {&q, &copied, &shared, &wholeRows, &rowsOfShared, &joined, &sharedJoined, &sharedFirst}) {
        ASSERT_EQ(result->recordCount(), int(rows.size()));
        for (int r = 0; r < result->recordCount(); ++r)
            for (int c = 0; c < fields; ++c)
                expectCell(*result, r, c, rows[size_t(r)][size_t(c)]);
    }
    EXPECT_TRUE(copied.startsWith(q));
    EXPECT_TRUE(q.startsWith(shared));
    EXPECT_TRUE(wholeRows.startsWith(q));

    // A row's cells found in one pass read as the calls by row and column; past
    // the fields and the rows they are NULL.
    Query::Cell cells[fields + 2];
    for (const Query* result : {&q, &shared})
        for (int r = 0; r <= result->recordCount(); ++r) {
            result->rowCells(r, fields + 2, cells);
            for (int c = 0; c < fields + 2; ++c) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                ASSERT_EQ(cells[c].type(), result->type(r, c));
                EXPECT_EQ(cells[c].textView(), result->textView(r, c));
                EXPECT_EQ(cells[c].asInteger(), result->asInteger(r, c));
                const double a = cells[c].asFloat(), b = result->asFloat(r, c);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            }
        }
}

namespace {

// Name, Code and Total are searched; Hidden and Pic are not shown.
Query findFixture()
{
    Query q;
    q.open({QStringLiteral("Name"), QStringLiteral("Code"), QStringLiteral("Hidden"), QStringLiteral("Total"),
            QStringLiteral("Count"), QStringLiteral("Pic")});
    const std::vector<std::vector<Cell>> rows = {
        {{QByteArray("张三")}, {QByteArray("AbC-12")}, {QByteArray("SECRET")}, {1200.5}, {qint64(3)}, {}},
        // 0x4847464544434241: the bytes "ABCDEFGH" in memory, never its text.
        {{QByteArray("Amy")}, {QByteArray("x")}, {}, {300.0}, {qint64(0x4847464544434241)}, {}},
        {{QByteArray("ab")}, {QByteArray("cd")}, {QByteArray("zz")}, {}, {qint64(0)}, {}},
        {{QByteArray("")}, {}, {}, {0.07}, {qint64(-5)}, {}},
        {{QByteArray("第一中学")}, {QByteArray("R01")}, {}, {1e21}, {}, {QByteArray("needle-in-blob"), true}},
        {{QByteArray("\xC3\x89"
                     "COLE")},
         {QByteArray("r02")},
         {},
         {2.0 / 3.0},
         {qint64(12)},
         {}},
        // Not UTF-8: a byte that only a cell's own marks could continue.
        {{QByteArray("q\xE4")}, {QByteArray("ww")}, {}, {}, {}, {}},
    };
    for (const auto& row : rows) {
        for (const Cell& c : row)
            append(q, c);
        q.endRow();
    }
    return q;
}


// What the find panel must match: the cell's text as Query gives it, ASCII letters in either case.
std::vector<int> naiveFind(const Query& q, const QByteArray& needle, const QList<int>& columns)
{
    std::vector<int> out;
    for (int r = 0; r < q.recordCount(); ++r)
        for (const int c : columns) {
            const Query::CellType t = q.type(r, c);
            if ((t == Query::Text || t == Query::Integer || t == Query::Float) &&
                q.asString(r, c).toUtf8().toLower().contains(needle.toLower())) {
                out.push_back(r);
                break;
            }
        }
    return out;
}

} // namespace

TEST(QueryFind, MatchesWhatTheCellsShowAndNothingElse)
{
    const Query packed = findFixture();
    const Query shared = sharedCopy(packed);
    const QList<int> shown{0, 1, 3, 4, 5}; // not Hidden (2)
    const struct
    {
        const char* needle;
        std::vector<int> rows;
    } cases[] =
        {
            {"张", {0}},      {"amy", {1}},      {"AMY", {1}}, // letters without regard to case, either side
            {"abc-1", {0}},   {"r0", {4, 5}},    {"secret", {}}, // a column not shown
            {"zz", {}},       {"1200.5", {0}},                   // a number by its shortest text
            {"1,200.50", {}},                                    // not by the grid's money form
            {"1200.50", {}},  {"300", {1}},      {"0.07", {3}},
            {"-5", {3}},      {"7", {1, 3, 5}},  {"e+21", {4}},
            {"12", {0, 5}},   {"abcdefgh", {}}, // a number's bytes in memory are not its text
            {"bcd", {}},                        // never across two cells
            {"abcd", {}},     {"cd", {2}},       {"中学", {4}},
            {"cole", {5}},    {"blob", {}},      // blobs are not searched
            {"x", {1}},       {"\xE4\x82w", {}}, // nor through what holds a text's length
            {"\x82ww", {}},   {"q\xE4", {6}},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        const QByteArray needle(c.needle);
        EXPECT_EQ(packed.findRows(needle, shown), c.rows);
        EXPECT_EQ(shared.findRows(needle, shown), c.rows);
        const std::vector<int> among{1, 3, 4, 5, 6};
        std::vector<int> within;
        for (int r : c.rows)
            if (r != 0 && r != 2) within.push_back(r);
        EXPECT_EQ(packed.findRows(needle, shown, &among), within);
    }
    EXPECT_EQ(packed.findRows("zz", {2}), std::vector<int>{2});
}

// Thousands of rows over many chunks, with needles near chunk ends and in every
// kind of cell: the same rows as a plain look at each cell's text.
TEST(QueryFind, AgreesWithEachCellsTextOverManyChunks)
{
    std::mt19937 random(7);
    const char* words[] = {"学生", "Ab", "ab", "12", "中学", "x-1", "E", "0.5", "SJ2018", "正常"};
    Query q;
    q.open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("m"),
            QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
            QStringLiteral("g"), QStringLiteral("h")});
    for (int r = 0; r < 12000; ++r) {
        for (int c = 0; c < q.fieldCount(); ++c) {
            switch ((r + c) % 5) {
            case 0:
                q.appendInteger(qint64(random() % 5000) - 100);
                break;
            case 1:
                q.appendFloat(double(random() % 100000) / (c % 2 ? 100.0 : 7.0));
                break;
            case 2:
                q.appendNull();
                break;
            default: {
                QByteArray t;
                for (int k = int(random() % 4); k >= 0; --k)
                    t += words[random() % std::size(words)];
                if (random() % 50 == 0) t += QByteArray(200, 'y'); // a long text now and then
                q.appendText(t.constData(), int(t.size()));
            }
            }
        }
        q.endRow();
    }
    const QList<int> columns{0, 2, 3, 5, 6, 9};
    for (const char* needle :
         {"学生", "ab", "B1", "12", "0.5", "-", "e", "2e", "中学x", "9", "正常学生", "yy"}) {
        SCOPED_TRACE(needle);
        const std::vector<int> want = naiveFind(q, needle, columns);
        EXPECT_EQ(q.findRows(needle, columns), want);
        std::vector<int> everyOther;
        for (int r = 0; r < q.recordCount(); r += 2)
            everyOther.push_back(r);
        std::vector<int> wantEveryOther;
        for (int r : want)
            if (r % 2 == 0) wantEveryOther.push_back(r);
        EXPECT_EQ(q.findRows(needle, columns, &everyOther), wantEveryOther);
    }
}

// A long result is searched in parts side by side: the rows come back whole and in order.
TEST(QueryFind, ALongResultSearchedInPartsGivesTheSameRows)
{
    Query q;
    q.open({QStringLiteral("name"), QStringLiteral("total")});
    for (int r = 0; r < 120000; ++r) {
        const QByteArray name = "学生" + QByteArray::number(r % 7919) + (r % 3 ? "" : "Ab");
        q.appendText(name.constData(), int(name.size()));
        q.appendFloat((r % 1000) / 4.0);
        q.endRow();
    }
    for (const char* needle : {"学生79", "ab", "7.5"}) {
        SCOPED_TRACE(needle);
        EXPECT_EQ(q.findRows(needle, {0, 1}), naiveFind(q, needle, {0, 1}));
    }
}
