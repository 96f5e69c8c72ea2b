// Cost of storing a receipt and of drawing a receipt number against a database
// that already holds a few years of receipts, beside the plain SQLCipher C API
// doing the same inserts on the same file, and the online backup of that file
// with and without receipts stored meanwhile. Prints figures; never fails a build.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/db/CipherSettings.h"
#include "core/receipts/ReceiptLines.h"
#include "core/receipts/ReceiptStore.h"
#include "BenchData.h"
#include "Summary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <sqlcipher/sqlite3.h>
#include <thread>
#include <vector>

namespace {

constexpr int kFixtureReceipts = 100000;
constexpr int kReceiptsPerDay = 100;
constexpr int kFixtureStudents = 5000;
constexpr int kLinesPerReceipt = 5;
constexpr int kOps = 10000;
constexpr double kStoreTargetMs = 2.0;
constexpr double kDrawTargetMs = 0.5;
constexpr auto kStoreEvery = std::chrono::milliseconds(100);
// A copy that starts again at every store would never end; storing stops after
// a minute so that the benchmark does.
constexpr int kStoreLimit = 600;

// ---- receipts as the entry window collects them -------------------------------

struct FeeItem
{
    // The price is text because it goes unchanged into a line's cell and into a bound value.
    const char* code;
    const char* name;
    const char* unit;
    const char* price;
};

const FeeItem kFeeItems[] = {
    {"XF001", "学费", "学期", "3000"},  {"JC001", "教材费", "套", "260"},
    {"ZL001", "资料费", "份", "80"},    {"KS001", "考试费", "次", "120"},
    {"BM001", "报名费", "次", "50"},    {"ZS001", "住宿费", "学期", "1200"},
    {"CF001", "餐费", "月", "450"},     {"XZ001", "校服费", "套", "180"},
    {"BX001", "保险费", "年", "100"},   {"HD001", "活动费", "次", "60"},
    {"KC001", "课时费", "课时", "150"}, {"JJ001", "教具费", "套", "90"},
};
// makeReceipt steps through the items by five modulo this count. Its lines get different items
// because 5 and 12 share no factor, so a changed table needs that checked again.
constexpr int kFeeItemCount = sizeof(kFeeItems) / sizeof(kFeeItems[0]);

// makeReceipt picks from this table with a literal 6, and loadFixture from the next one with a
// literal 5. A change in either length has to be carried over there.
const char* const kDiscounts[] = {"10", "9.5", "9", "8.8", "8.5", "8"};
const char* const kPaytypes[] = {"现金", "微信", "支付宝", "银行卡", "转账"};

// Distinct students for indexes up to 20 * 25 * 25.
TStudent student(int i)
{
    static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    static const QString first = QStringLiteral("子梓浩宇欣雨思佳俊一嘉可明文晓志家雅诗天博若婉晨");
    static const QString second = QStringLiteral("涵轩怡萱琪然杰豪辰睿彤妍瑶琳轩峰磊婷颖洋鑫悦菲源");
    static const QStringList schools = {QStringLiteral("第一中学"), QStringLiteral("实验小学"),
                                        QStringLiteral("外国语学校")};
    static const QStringList grades = {QStringLiteral("一年级"), QStringLiteral("二年级"),
                                       QStringLiteral("三年级"), QStringLiteral("四年级"),
                                       QStringLiteral("五年级"), QStringLiteral("六年级")};
    TStudent s;
    s.StudentName = QString(surnames.at(i % 20)) + first.at(i / 20 % 25) + second.at(i / 500 % 25);
    s.School = schools.at(i % schools.size());
    s.Grade = grades.at(i % grades.size());
    // The index padded to eight digits gives each student an own number: 42 becomes 13800000042.
    s.StudentPhone = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    return s;
}

// Five lines priced by the arithmetic of the entry grid; the last line of every
// hundredth receipt may carry a fee item typed by hand, which storing registers.
CollectedReceipt makeReceipt(int k, const TStudent& s, const QString& receiptNo, const QString& date,
                             bool handTypedItem)
{
    CollectedReceipt r;
    r.main.ReceiptNo = receiptNo;
    r.main.Status = QStringLiteral("正常");
    r.main.ReceiptDate = date;
    r.main.Paytype = QStringLiteral("现金");
    r.student = s;
    r.lines.resize(kLinesPerReceipt);
    LineTotals totals;
    for (int j = 0; j < kLinesPerReceipt; ++j) {
        // Offsets 0, 5, 10, 3, 8 modulo twelve: five different items per receipt.
        const FeeItem& item = kFeeItems[(k * 3 + j * 5) % kFeeItemCount];
        // Receipt k = 1 gets items 3, 8, 1, 6 and 11 for its five lines.
        ReceiptLine& l = r.lines[j];
        l[ColLineNo] = QString::number(j + 1);
        l[ColCode] = QString::fromUtf8(item.code);
        l[ColName] = QString::fromUtf8(item.name);
        l[ColUnit] = QString::fromUtf8(item.unit);
        l[ColNum] = QString::number(1 + (k + j) % 3);
        l[ColPrice] = QString::fromUtf8(item.price);
        l[ColDiscount] = QString::fromUtf8(kDiscounts[(k + j) % 6]);
        // With the flag set, receipt 99 ends in a line with code LS99, receipt 199 in one with
        // LS199, and so on: 100 of the 10,000 stored. Price, quantity and discount stay those of
        // the item picked above.
        if (handTypedItem && j == kLinesPerReceipt - 1 && k % 100 == 99) {
            l[ColCode] = QStringLiteral("LS%1").arg(k);
            l[ColName] = QStringLiteral("临时收费%1").arg(k);
            l[ColUnit] = QStringLiteral("次");
        }
        // Has to run after the line's cells are filled, since it calculates from them. Each turn
        // overwrites totals, and the values from the last line are the ones that go into the
        // receipt.
        totals = RecalculateLine(r.lines, j, false);
    }
    r.totalText = FixedText(totals.total);
    r.actualText = FixedText(totals.actual);
    return r;
}

// ---- the same rows through the plain C API --------------------------------------

// Bound values of one receipt, in the column order of the statements below.
struct PlainReceipt
{
    // The place in the list is the place of the placeholder, so a change to a statement's columns
    // must be made in toPlain too.
    QList<QByteArray> header;
    QList<QList<QByteArray>> lines;
};

// Turns a receipt into the UTF-8 values that the plain statements bind. Line values come from
// FillStoredLine, so this path stores the amounts the program's own code works out and only the
// way of writing differs. The receipt's totals and texts must be complete before the call, because
// the values are copies.
PlainReceipt toPlain(const CollectedReceipt& r)
{
    const TReceiptMain& m = r.main;
    const TStudent& s = r.student;
    PlainReceipt p;
    // The 24 fields stand in the order of the placeholders in kInsertMain; the pointers only spare
    // copies of the strings.
    for (const QString* v :
         {&m.Status,    &m.ReceiptNo, &m.ReceiptDate, &m.Paytype, &m.Accountant,  &m.Cashier,
          &m.Creater,   &m.TotalNum,  &m.TotalNumBig, &m.Total,   &m.TotalBig,    &m.Actual,
          &m.ActualBig, &m.Remark,    &s.School,      &s.Grade,   &s.StudentName, &s.StudentPhone,
          &s.IDCard,    &s.Address,   &s.Major,       &s.Teacher, &s.Classtime,   &s.Classroom})
        p.header << v->toUtf8();
    int index = 0;
    for (const ReceiptLine& line : r.lines) {
        // Lines that do not count are passed over before the index goes up, so stored lines are
        // numbered from 1 without gaps.
        if (!IsCountedLine(line)) continue;
        TReceiptDetail d;
        TProduct item;
        FillStoredLine(line, ++index, &d, &item);
        QList<QByteArray> v;
        v << QByteArray::number(d.index) << m.ReceiptNo.toUtf8() << item.Code.toUtf8() << item.Name.toUtf8()
          << item.ProUnit.toUtf8() << d.Num.toUtf8() << item.Price.toUtf8() << item.Discount.toUtf8()
          << item.DiscountPrice.toUtf8() << d.SubTotal.toUtf8();
        // Counts down because the statement names its columns from SubTotal12 to SubTotal1; the
        // same holds for the actual amounts below.
        for (int i = 12; i >= 1; --i)
            v << d.SubTotalDigits[i].toUtf8();
        v << d.ActualSubTotal.toUtf8();
        for (int i = 12; i >= 1; --i)
            v << d.ActualSubTotalDigits[i].toUtf8();
        v << d.Remark.toUtf8();
        p.lines << v;
    }
    return p;
}

// The column sets of the receipt store's own header and line statements.
const char kInsertMain[] =
    "insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, Cashier, "
    "Creater, "
    "TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, School, Grade, StudentName, "
    "StudentPhone, "
    "IDCard, Address, Major, Teacher, Classtime, Classroom, PrintCount, StatusEditCount, DataEditCount) "
    "values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)";
// Takes 36 values: ten up to SubTotal, its twelve digits, ActualSubTotal with its twelve, and the
// remark.
const char kInsertDetail[] =
    "insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, ProUnit, Num, Price, Discount, "
    "DiscountPrice, SubTotal, SubTotal12, SubTotal11, SubTotal10, SubTotal9, SubTotal8, SubTotal7, "
    "SubTotal6, SubTotal5, SubTotal4, SubTotal3, SubTotal2, SubTotal1, ActualSubTotal, ActualSubTotal12, "
    "ActualSubTotal11, ActualSubTotal10, ActualSubTotal9, ActualSubTotal8, ActualSubTotal7, "
    "ActualSubTotal6, ActualSubTotal5, ActualSubTotal4, ActualSubTotal3, ActualSubTotal2, "
    "ActualSubTotal1, Remark) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?)";

class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_st != nullptr; }
    // Values must outlive the call: they are bound without a copy.
    bool run(const QList<QByteArray>& values = {})
    {
        for (int i = 0; i < values.size(); ++i)
            sqlite3_bind_text(m_st, i + 1, values[i].constData(), static_cast<int>(values[i].size()),
                              SQLITE_STATIC);
        const int rc = sqlite3_step(m_st);
        sqlite3_reset(m_st);
        return rc == SQLITE_DONE;
    }
    // The first column of the first row, for a count.
    qint64 value()
    {
        const qint64 v = sqlite3_step(m_st) == SQLITE_ROW ? sqlite3_column_int64(m_st, 0) : -1;
        sqlite3_reset(m_st);
        return v;
    }

private:
    sqlite3_stmt* m_st = nullptr;
};

// Stops at the first failure and leaves what is already inserted. The caller must have a
// transaction open around it, or a header could remain without all its lines.
bool insertPlain(Statement& header, Statement& detail, const PlainReceipt& p)
{
    if (!header.run(p.header)) return false;
    for (const QList<QByteArray>& line : p.lines)
        if (!detail.run(line)) return false;
    return true;
}

sqlite3* openRaw(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        !ApplyCipher(db, key, RecordedCipher(), nullptr) ||
        sqlite3_exec(db,
                     "select count(*) from sqlite_master; pragma journal_mode=WAL; pragma synchronous=FULL;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path),
                     db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// ---- fixture ------------------------------------------------------------------

// Receipts numbered as the delivered rule draws them (SJ, the day, four counter
// digits), a hundred a day from 2018-10-18, with their students and fee items.
// One transaction of prepared statements: the helpers would take many minutes.
bool loadFixture(const QString& path, const QByteArray& key)
{
    sqlite3* db = openRaw(path, key);
    if (!db) return false;
    // A negative cache size counts in KiB, so this is 64 MiB, enough to keep much of the growing
    // tables in memory during the long transaction.
    sqlite3_exec(db, "pragma cache_size=-65536; begin;", nullptr, nullptr, nullptr);
    bool ok;
    {
        // The block ends the statements' lives before the connection is closed below.
        Statement header(db, kInsertMain);
        Statement detail(db, kInsertDetail);
        Statement pupil(
            db, "insert into tb_Student (School, Grade, StudentName, StudentPhone) values (?, ?, ?, ?)");
        // Discount is fixed at 10 and the price is bound twice, as Price and as DiscountPrice, so
        // the items are stored at full price.
        Statement item(db, "insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice) "
                           "values (?, ?, ?, ?, 10, ?)");
        ok = header.ok() && detail.ok() && pupil.ok() && item.ok();
        // From here on ok guards each insert and each loop, so the first failure stops all further
        // work and leads to the message below.
        for (const FeeItem& f : kFeeItems)
            ok = ok && item.run({f.code, f.name, f.unit, f.price, f.price});
        for (int i = 0; ok && i < kFixtureStudents; ++i) {
            const TStudent s = student(i);
            ok = pupil.run(
                {s.School.toUtf8(), s.Grade.toUtf8(), s.StudentName.toUtf8(), s.StudentPhone.toUtf8()});
        }
        const QDate first(2018, 10, 18);
        for (int i = 0; ok && i < kFixtureReceipts; ++i) {
            const QDate day = first.addDays(i / kReceiptsPerDay);
            // The counter starts again at 1 every day. Receipt 250 falls on 2018-10-20 with
            // counter 51, which gives SJ201810200051.
            const int counter = i % kReceiptsPerDay + 1;
            const QString no = QStringLiteral("SJ%1%2")
                                   .arg(day.toString(QStringLiteral("yyyyMMdd")))
                                   .arg(counter, 4, 10, QLatin1Char('0'));
            // Five minutes apart from 08:00: counter 51 is at 12:15, and the last, 100, at 16:20,
            // so a day's receipts stay within that day.
            const QDateTime at(day, QTime(8, 0).addSecs(counter * 300));
            CollectedReceipt r = makeReceipt(i, student(i % kFixtureStudents), no, DateTimeText(at), false);
            r.main.Paytype = QString::fromUtf8(kPaytypes[i % 5]);
            // Makes the 50th and the 100th receipt of each day void.
            if (i % 50 == 49) r.main.Status = QStringLiteral("作废");
            // Runs before toPlain, which copies the fields as they are at that moment.
            CompleteReceipt(r);
            ok = insertPlain(header, detail, toPlain(r));
        }
    }
    if (!ok) std::fprintf(stderr, "fixture insert failed: %s\n", sqlite3_errmsg(db));
    // After a failure nothing is committed, and closing the connection rolls the open transaction
    // back. On success the checkpoint moves the log into the database file and empties it, so the
    // measurements do not start with a large log.
    ok = ok &&
         sqlite3_exec(db, "commit; pragma wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// ---- figures ------------------------------------------------------------------

struct Figures
{
    double median = 0, p90 = 0, max = 0, mean = 0; // ms
};

// Sorts its own copy of the samples and gives the figures in milliseconds. Without samples all of
// them stay 0, which is also how a measurement that could not start appears in the table.
Figures summarize(std::vector<qint64> ns)
{
    Figures f;
    if (ns.empty()) return f;
    std::sort(ns.begin(), ns.end());
    // Nearest rank: the smallest sample with at least q of all samples at or below it.
    const auto rank = [&ns](double q) {
        // For five samples q = 0.5 gives the third and q = 0.9 the fifth. The lower bound of 1
        // keeps the index valid for very small q.
        const auto i = static_cast<size_t>(std::ceil(q * static_cast<double>(ns.size())));
        return ns[std::max<size_t>(i, 1) - 1] / 1e6;
    };
    f.median = rank(0.5);
    f.p90 = rank(0.9);
    f.max = ns.back() / 1e6;
    f.mean = std::accumulate(ns.begin(), ns.end(), 0.0) / static_cast<double>(ns.size()) / 1e6;
    return f;
}

// A target of 0 means none, and the row then ends after the four figures.
void printRow(const char* what, const Figures& f, double targetMs = 0)
{
    std::printf("%-46s %8.3f %8.3f %8.3f %8.3f", what, f.median, f.p90, f.max, f.mean);
    if (targetMs > 0) std::printf("   <= %.1f  %s", targetMs, f.median <= targetMs ? "met" : "MISSED");
    std::printf("\n");
}

// ---- measurements ---------------------------------------------------------------

// Ten thousand receipts saved as the entry window saves them. One in ten comes
// from a new student; the others repeat students already on file. The number is
// drawn before the clock starts, as the window shows it before saving.
std::vector<qint64> measureStore(std::vector<PlainReceipt>* stored, int* failures)
{
    std::vector<qint64> ns;
    ns.reserve(kOps);
    QElapsedTimer timer;
    for (int k = 0; k < kOps; ++k) {
        // Turn 30 takes the new student 5003. Turn 1 takes 7919 % 5000 = 2919, and turn 2 takes
        // 838, so the known students come in scattered order. The largest product, about 79
        // million, fits an int.
        const int who = k % 10 == 0 ? kFixtureStudents + k / 10 : k * 7919 % kFixtureStudents;
        // Building the receipt and drawing its number happen before the clock starts, so only
        // StoreNewReceipt is timed.
        CollectedReceipt r = makeReceipt(k, student(who), NewReceiptNo(), DateTimeText(Now()), true);
        timer.start();
        const SaveResult result = StoreNewReceipt(r);
        ns.push_back(timer.nsecsElapsed());
        if (result != SaveResult::Saved) ++*failures;
        // Taken after storing, so that the plain run gets the receipt as it stands after
        // StoreNewReceipt. Receipts that did not save are added as well.
        stored->push_back(toPlain(r));
    }
    return ns;
}

// Draws without saving: the number stays free, so every draw probes once and
// hands out the same number again.
std::vector<qint64> measureIdleDraws()
{
    std::vector<qint64> ns;
    ns.reserve(kOps);
    QElapsedTimer timer;
    // Using the length of each number keeps the draws from being optimised away, and a sum of 0
    // reveals that none was drawn.
    qint64 sink = 0;
    for (int k = 0; k < kOps; ++k) {
        timer.start();
        sink += NewReceiptNo().size();
        ns.push_back(timer.nsecsElapsed());
    }
    if (sink == 0) std::fprintf(stderr, "no receipt number drawn\n");
    return ns;
}

// Every drawn number is taken before the next draw (a header on the program's own
// connection, outside the clock), so each draw skips one taken number.
std::vector<qint64> measureTakenDraws()
{
    std::vector<qint64> ns;
    ns.reserve(kOps);
    // Works on the program's own connection, so no second writer competes for the file. The
    // statement ends with this function, before main closes that connection.
    Statement take(Connection(),
                   "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate) values ('正常', ?, ?)");
    // Returns no samples if the insert cannot be prepared, which shows as zeros in the table.
    if (!take.ok()) return ns;
    QElapsedTimer timer;
    for (int k = 0; k < kOps; ++k) {
        timer.start();
        const QString no = NewReceiptNo();
        ns.push_back(timer.nsecsElapsed());
        // The temporary values live until the call is over, which is long enough for binding
        // without a copy.
        take.run({no.toUtf8(), DateTimeText(Now()).toUtf8()});
    }
    return ns;
}

// The receipt number's place among the bound values of toPlain.
constexpr int kHeaderNumber = 1, kLineNumber = 1;

// The plain inserts store the receipts under the stored number with this in
// front: the stored numbers are taken (the number is unique), and every drawn
// number begins with the rule's prefix, so these neither collide with the
// program's numbers nor land among them in the index.
constexpr char kPlainPrefix[] = "P";

PlainReceipt renumbered(PlainReceipt p)
{
    const QByteArray no = kPlainPrefix + p.header[kHeaderNumber];
    p.header[kHeaderNumber] = no;
    for (QList<QByteArray>& line : p.lines)
        line[kLineNumber] = no;
    return p;
}

qint64 countReceipts(sqlite3* db)
{
    Statement count(db, "select count(*) from tb_ReceiptMain");
    return count.ok() ? count.value() : -1;
}

struct PlainRun
{
    std::vector<qint64> ns; // of the receipts that stored
    int failed = 0;
    QByteArray firstError;
    qint64 before = -1, after = -1; // receipts in the file
};

// The floor: the stored receipts once more under numbers of their own, header
// and lines through prepared statements, each receipt its own transaction with
// a full sync. A receipt that does not store is counted and left out of the
// figures: its time is that of a failure, not of an insert.
PlainRun measurePlainInserts(const QString& path, const QByteArray& key,
                             const std::vector<PlainReceipt>& receipts)
{
    PlainRun run;
    std::vector<PlainReceipt> own;
    own.reserve(receipts.size());
    for (const PlainReceipt& p : receipts)
        own.push_back(renumbered(p));
    sqlite3* db = openRaw(path, key);
    if (!db) {
        run.failed = static_cast<int>(own.size());
        run.firstError = "cannot open the file";
        return run;
    }
    run.before = countReceipts(db);
    {
        Statement begin(db, "begin immediate");
        Statement commit(db, "commit");
        Statement header(db, kInsertMain);
        Statement detail(db, kInsertDetail);
        if (!begin.ok() || !commit.ok() || !header.ok() || !detail.ok()) {
            run.failed = static_cast<int>(own.size());
            run.firstError = sqlite3_errmsg(db);
            own.clear();
        }
        run.ns.reserve(own.size());
        QElapsedTimer timer;
        for (const PlainReceipt& p : own) {
            timer.start();
            const bool ok = begin.run() && insertPlain(header, detail, p) && commit.run();
            const qint64 elapsed = timer.nsecsElapsed();
            if (ok) {
                run.ns.push_back(elapsed);
                continue;
            }
            if (++run.failed == 1) run.firstError = sqlite3_errmsg(db);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        }
    }
    run.after = countReceipts(db);
    sqlite3_close(db);
    return run;
}

qint64 storedReceipts()
{
    const QStringList n = GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain"));
    return n.isEmpty() ? -1 : n.first().toLongLong();
}

struct BusyBackup
{
    QString path, error;
    double ms = 0;
    int stored = 0, failed = 0;
    bool stopped = false; // kStoreLimit reached before the backup ended
    qint64 before = 0, after = 0;
};

// The backup made on a thread of its own (its own connection, as the automatic
// backup does) while this thread stores a receipt every kStoreEvery through the
// program's connection, until the backup is done.
BusyBackup measureBusyBackup(const QString& db, const QByteArray& key, const QString& folder)
{
    BusyBackup b;
    b.before = storedReceipts();
    std::atomic_bool done = false;
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        b.path = MakeBackup(db, key, folder, QDateTime::currentDateTime(), &b.error);
        b.ms = timer.nsecsElapsed() / 1e6;
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0;; ++k) {
        std::this_thread::sleep_until(start + k * kStoreEvery);
        if (done) break;
        if (k == kStoreLimit) {
            b.stopped = true;
            break;
        }
        CollectedReceipt r = makeReceipt(kOps + k, student(k * 7919 % kFixtureStudents), NewReceiptNo(),
                                         DateTimeText(Now()), true);
        if (StoreNewReceipt(r) == SaveResult::Saved)
            ++b.stored;
        else
            ++b.failed;
    }
    worker.join();
    b.after = storedReceipts();
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = PrepareBenchData(dir);
    if (db.isEmpty()) return 1;
    AppState::CurrentUser.Realname = QStringLiteral("超级管理员");
    AppState::Setting.MoneySymbols = QStringLiteral("¥");
    const QByteArray key = DatabaseKey().toUtf8();

    QElapsedTimer load;
    load.start();
    if (!loadFixture(db, key)) return 1;
    std::printf("fixture: %d receipts of %d lines, %d students, loaded in %.1f s\n", kFixtureReceipts,
                kLinesPerReceipt, kFixtureStudents, load.nsecsElapsed() / 1e9);
    if (!TestConnection()) return 1;

    std::vector<PlainReceipt> stored;
    int failures = 0;
    const Figures store = summarize(measureStore(&stored, &failures));
    const Figures idle = summarize(measureIdleDraws());
    const Figures taken = summarize(measureTakenDraws());
    CloseConnection();
    const PlainRun plainRun = measurePlainInserts(db, key, stored);
    const Figures plain = summarize(plainRun.ns);

    std::printf("\nms per operation, %d operations each: median, 90th percentile, maximum, mean.\n", kOps);
    std::printf("store: StoreNewReceipt of %d lines, its number drawn beforehand off the clock.\n",
                kLinesPerReceipt);
    std::printf("draw: NewReceiptNo. plain: the stored receipts again, each under its number with %s in\n"
                "front, through prepared statements of the C API, each in its own transaction, WAL with\n"
                "synchronous=FULL; only the receipts that stored are timed. Targets are for the median.\n",
                kPlainPrefix);
    std::printf("%-46s %8s %8s %8s %8s   %s\n", "", "median", "p90", "max", "mean", "target");
    printRow("store: StoreNewReceipt, 5 lines", store, kStoreTargetMs);
    printRow("draw: NewReceiptNo, nothing saved in between", idle, kDrawTargetMs);
    printRow("draw: NewReceiptNo, each number taken", taken, kDrawTargetMs);
    printRow("plain: BEGIN; header; 5 lines; COMMIT", plain);
    std::printf("plain: %zu of %zu receipts stored", plainRun.ns.size(), stored.size());
    if (plainRun.failed > 0)
        std::printf(", %d FAILED (the first: %s)", plainRun.failed, plainRun.firstError.constData());
    std::printf("; the file went from %lld to %lld receipts\n", plainRun.before, plainRun.after);
    if (plainRun.ns.empty())
        std::printf("store median / plain median: none, no plain insert stored\n");
    else
        std::printf("store median / plain median: %.2fx\n", store.median / plain.median);
    if (failures > 0) std::printf("(%d of %d stores did not save)\n", failures, kOps);
    const double plainMedian = plainRun.ns.empty() ? -1 : plain.median;

    // The automatic backup of this database: online copy, integrity check of the copy, rename.
    QElapsedTimer backupTimer;
    backupTimer.start();
    QString error;
    const QString backup =
        MakeBackup(db, key, dir.filePath(QStringLiteral("Backup")), QDateTime::currentDateTime(), &error);
    const double backupMs = backupTimer.nsecsElapsed() / 1e6;
    QElapsedTimer verifyTimer;
    verifyTimer.start();
    qint64 receipts = 0;
    VerifyDatabaseFile(backup, key, &receipts, nullptr);
    const double verifyMs = verifyTimer.nsecsElapsed() / 1e6;
    if (backup.isEmpty())
        std::printf("\nbackup failed: %s\n", qPrintable(error));
    else
        std::printf("\nbackup alone of %lld receipts (%.1f MB): %.0f ms, of which the check of the copy "
                    "about %.0f ms (target 2000 ms)\n",
                    receipts, QFileInfo(backup).size() / 1e6, backupMs, verifyMs);

    // The same backup while the desk stores receipts: the copy holds one read
    // transaction, so it is the file as it stood then and is not started again.
    const BusyBackup busy = measureBusyBackup(db, key, dir.filePath(QStringLiteral("Backup")));
    if (busy.path.isEmpty()) {
        std::printf("backup while storing failed: %s\n", qPrintable(busy.error));
        return 0;
    }
    qint64 copied = -1;
    QString problem;
    const bool verifies = VerifyDatabaseFile(busy.path, key, &copied, &problem);
    std::printf("backup while storing a receipt every %lld ms: %.0f ms, the check of the copy included; "
                "%d receipts stored meanwhile",
                static_cast<long long>(kStoreEvery.count()), busy.ms, busy.stored);
    if (busy.failed > 0) std::printf(" (%d did not save)", busy.failed);
    if (busy.stopped) std::printf("; NOT DONE while storing, storing stopped after %d", kStoreLimit);
    std::printf("\n");
    if (!backup.isEmpty()) std::printf("backup while storing / backup alone: %.2fx\n", busy.ms / backupMs);
    PrintSummary("store_ms", store.median, "ms", plainMedian);
    if (plainMedian > 0) PrintSummary("store_ratio", store.median / plainMedian, "x");
    PrintSummary("draw_ms", std::max(idle.median, taken.median), "ms");
    if (!backup.isEmpty()) PrintSummary("backup_s", backupMs / 1000, "s");
    PrintSummary("backup_busy_s", busy.ms / 1000, "s");
    if (verifies)
        std::printf("copy made while storing: verifies, %lld receipts, %s %lld before and %lld after\n",
                    copied, busy.before <= copied && copied <= busy.after ? "between" : "NOT between",
                    busy.before, busy.after);
    else
        std::printf("copy made while storing: DOES NOT VERIFY: %s\n", qPrintable(problem));
    return 0;
}
