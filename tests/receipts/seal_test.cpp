// Verification codes on receipts: the signed format against an independent
// computation, the installation's secret, and what checking a scanned or typed
// code says about genuine, altered, void, binned and removed receipts.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/PgServerSetup.h"
#include "core/history/RecycleBin.h"
#include "core/receipts/ReceiptSeal.h"
#include "support/TestEnv.h"

#include <QRegularExpression>
#include <functional>
#include <libpq-fe.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

// Checks receipt codes from making to reading. Receipts are written straight into the store, their
// codes are built from the stored row as printing does, and CheckSeal() then judges the codes
// after the receipts have been changed, binned or removed. The format is compared with fixed
// reference signatures under a known secret, and the secret itself is tested for being made once
// and kept. On the shared server the key stays with the server, so some steps take another route
// there or are skipped.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kSecret = QStringLiteral("9f2c4e71a0b85d3e6c17f4a29b0e5d8c3a61f7e2d4b09c85e1a3f6d27b4c0e95");

// Puts a known secret in place by the route the store allows: a plain insert for the file, the
// owner's connection for the server.
bool putSecret(const QString& value)
{
    if (!TestEnv::sharedStore())
        return InsertSQL(QStringLiteral("insert into tb_Installation (Name, Value) values ('ReceiptSecret', ?)"),
                         {value});
    // On the server the secret is the owner's, and the key beside it is derived again.
    QString error;
    PGconn* pg = PgConnect(TestEnv::ownerSettings(), &error);
    // The order matters: the key is derived from the secret, so it is prepared only after the
    // script has stored the new one. A failure at one step skips the rest and leaves its reason in
    // error.
    const bool ok = pg &&
                    PgExecScript(pg,
                                 QStringLiteral("delete from tb_Installation; insert into tb_Installation "
                                                "(Name, Value) values ('ReceiptSecret', ?)"),
                                 {value}, &error) >= 0 &&
                    PgPrepareReceiptSeal(pg, &error);
    // PQfinish accepts null, so a failed connection needs no branch of its own.
    PQfinish(pg);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

// Counts the rows because reading the value alone would not reveal a second secret.
int secretRows()
{
    return GetValueList(QStringLiteral("select count(*) from tb_Installation where Name = 'ReceiptSecret'"))
        .value(0)
        .toInt();
}

// Writes a receipt without the entry window. The date is fixed and Total equals Actual. With
// binned set, the deletion flag, time and person are filled together; otherwise all three stay
// NULL.
bool storeReceipt(const QString& no, const QString& status, const QString& actual, bool binned = false)
{
    return InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, StudentName, Total, "
                       "Actual, IsDeleted, DeleteTime, Deleter) values (?, ?, '2026-03-05 09:30:00', "
                       "'张小明', ?, ?, ?, ?, ?)"),
        {status, no, actual, actual, binned ? QVariant(1) : QVariant(),
         binned ? QVariant(QStringLiteral("2026-03-06 08:00:00")) : QVariant(),
         binned ? QVariant(QStringLiteral("王主管")) : QVariant()});
}

// The codes the print path makes: from the stored row, read back as text.
SealTexts sealOf(const QString& no)
{
    // A number can be stored more than once over time, so the newest row is the one that gets
    // sealed.
    Query q;
    GetQuery(
        q,
        QStringLiteral("select ReceiptDate, Actual from tb_ReceiptMain where ReceiptNO = ? order by id desc"),
        {no});
    return SealStoredReceipt(no, q.asString(0, 0), q.asString(0, 1));
}

// The same text with its last signature character replaced by another one.
QString withSignatureChanged(QString text)
{
    // The text must not be empty, since the last position is written without a check.
    const qsizetype last = text.size() - 1;
    // A 0 turns into 1 and everything else into 0. The result therefore always differs, yet
    // remains a legal signature character, so the code is still readable and fails on the
    // signature alone.
    text[last] = text[last] == u'0' ? u'1' : u'0';
    return text;
}

} // namespace

TEST(ReceiptSealFormat, MatchesAnIndependentComputation)
{
    // Reference signatures worked out apart from this program (BLAKE2b-256 of the
    // secret as the key of HMAC-SHA256, first 60 bits in Crockford base32).
    TestEnv env;
    ASSERT_TRUE(putSecret(kSecret));
    // Derived here from the secret itself, which works for both stores even though the server does
    // not give out its key.
    const QByteArray key = ReceiptSealKeyFor(kSecret);
    ASSERT_EQ(key.size(), 32);
    // The file's process reads the key; the server's never leaves the server.
    EXPECT_EQ(ReceiptSealKey(), TestEnv::sharedStore() ? QByteArray() : key);
    // The amount 3260.5 is signed as 3260.50 and the date as 20260305. The signature has twelve
    // characters of five bits each, which makes the 60 bits; the short text shows the same twelve
    // in groups of four.
    const SealTexts a = MakeSealTexts(key, {QStringLiteral("SJ202603050001"), QDate(2026, 3, 5),
                                            Decimal::parse(QStringLiteral("3260.5")).value()});
    EXPECT_EQ(a.qrText, QStringLiteral("TF1:SJ202603050001:20260305:3260.50:E9YSQ2DW5VC2"));
    EXPECT_EQ(a.shortText, QStringLiteral("SJ202603050001 E9YS-Q2DW-5VC2"));
    // Covers a number with Chinese characters and a hyphen, and a negative amount, which keeps its
    // sign and gains two decimals.
    const SealTexts b = MakeSealTexts(
        key, {QStringLiteral("收费-7"), QDate(2018, 10, 18), Decimal::parse(QStringLiteral("-12")).value()});
    EXPECT_EQ(b.qrText, QStringLiteral("TF1:收费-7:20181018:-12.00:BWSBNQCS7Q3Q"));

    // The same codes for stored receipts, whichever store signs them.
    ASSERT_TRUE(storeReceipt(QStringLiteral("SJ202603050001"), QStringLiteral("正常"), QStringLiteral("3260.5")));
    // The row also holds a time, 09:30, but only the day enters the code, so it equals the one
    // computed above.
    EXPECT_EQ(sealOf(QStringLiteral("SJ202603050001")).qrText, a.qrText);
    EXPECT_EQ(sealOf(QStringLiteral("SJ202603050001")).shortText, a.shortText);
    // Inserted directly because storeReceipt() fixes the date, and this reference needs another.
    ASSERT_TRUE(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Actual) values "
                                         "('收费-7', '2018-10-18 16:00:00', '-12')")));
    EXPECT_EQ(sealOf(QStringLiteral("收费-7")).qrText, b.qrText);

    // A stored amount (REAL, read back in its shortest form) is signed with two decimals.
    ASSERT_TRUE(storeReceipt(QStringLiteral("R1"), QStringLiteral("正常"), QStringLiteral("300.000000000")));
    EXPECT_TRUE(sealOf(QStringLiteral("R1")).qrText.contains(QStringLiteral(":20260305:300.00:")));
    // Nothing to sign without a date or an amount.
    EXPECT_FALSE(StoredFacts(QStringLiteral("R1"), QString(), QStringLiteral("300")));
    EXPECT_FALSE(StoredFacts(QStringLiteral("R1"), QStringLiteral("2026-03-05 09:30:00"), QString()));
    // Refusing to sign an incomplete receipt is an ordinary answer and must not be reported as an
    // error.
    EXPECT_EQ(env.reportCount(), 0);
}

TEST(ReceiptSealSecret, IsMadeOnceAtRandomAndKept)
{
    // On the server the administrator's tool makes it (tests/pg/roles_test.cpp).
    if (TestEnv::sharedStore()) GTEST_SKIP() << "the desks cannot make or read the server's secret";
    // Declared outside the blocks so that it outlives the first environment and can be compared
    // with the second one's key.
    QByteArray first;
    {
        TestEnv env;
        // None is delivered: nothing verifies before the first code is made.
        EXPECT_TRUE(ReceiptSealKey().isEmpty());
        // The code is well formed, so the missing key is the reason given, and not a forged or
        // unreadable text.
        EXPECT_EQ(CheckSeal(QStringLiteral("TF1:R1:20260305:300.00:E9YSQ2DW5VC2")).verdict,
                  SealVerdict::NoKey);

        // The first call makes and stores the secret. The second call and the plain read must both
        // find that one, and the table must still hold a single row.
        first = EnsureReceiptSealKey();
        EXPECT_EQ(first.size(), 32);
        EXPECT_EQ(EnsureReceiptSealKey(), first);
        EXPECT_EQ(ReceiptSealKey(), first);
        EXPECT_EQ(secretRows(), 1);
        // The stored form is 64 lower-case hex digits. On a mismatch only the length is printed,
        // not the secret.
        const QString stored = GetValueList(QStringLiteral("select Value from tb_Installation")).value(0);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(stored).hasMatch())
            << stored.size();
        EXPECT_EQ(env.reportCount(), 0);
    }
    {
        // Another installation gets another secret.
        TestEnv env;
        const QByteArray second = EnsureReceiptSealKey();
        EXPECT_EQ(second.size(), 32);
        EXPECT_NE(second, first);
    }
    {
        // A secret another desk stored first is the one used; none is added.
        TestEnv env;
        ASSERT_TRUE(putSecret(kSecret));
        // Read before the ensuring call, so equality afterwards shows that the existing secret was
        // kept.
        const QByteArray theirs = ReceiptSealKey();
        EXPECT_EQ(EnsureReceiptSealKey(), theirs);
        EXPECT_EQ(secretRows(), 1);
    }
}

// Receipts in every state, each sealed while it was as printed.
class ReceiptSealCheck : public ::testing::Test
{
protected:
    // As a member it is built before SetUp() and destroyed after TearDown(), so the store is there
    // for both.
    TestEnv env;
    // The codes by receipt number as they stood at printing; later changes to the rows do not
    // touch them.
    std::map<QString, SealTexts> codes;

    void SetUp() override
    {
        // This user carries out the permanent removal below, so the name comes back as the remover
        // in the last test.
        AppState::CurrentUser = TUser{QStringLiteral("1"),
                                      QStringLiteral("王主管"),
                                      {},
                                      QStringLiteral("管理员"),
                                      QStringLiteral("有效")};
        // Becomes the removal time of the two receipts removed for good.
        SetClock(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
        const QString normal = QStringLiteral("正常");
        ASSERT_TRUE(storeReceipt(QStringLiteral("LIVE01"), normal, QStringLiteral("3260.500000000")));
        ASSERT_TRUE(
            storeReceipt(QStringLiteral("VOID01"), QStringLiteral("作废"), QStringLiteral("120.000000000")));
        // The receipts meant for permanent removal, GONE01 and REUSE01, start in the recycle bin
        // as this one does.
        ASSERT_TRUE(storeReceipt(QStringLiteral("BIN01"), normal, QStringLiteral("80.000000000"), true));
        ASSERT_TRUE(storeReceipt(QStringLiteral("GONE01"), normal, QStringLiteral("50.000000000"), true));
        ASSERT_TRUE(storeReceipt(QStringLiteral("EDIT01"), normal, QStringLiteral("300.000000000")));
        ASSERT_TRUE(storeReceipt(QStringLiteral("LOST01"), normal, QStringLiteral("10.000000000")));
        ASSERT_TRUE(storeReceipt(QStringLiteral("REUSE01"), normal, QStringLiteral("70.000000000"), true));
        // All codes are made before the rows change. Sealed later, EDIT01 would carry 280.00 and
        // its difference would vanish, and LOST01 would have no row to seal.
        for (const char* no : {"LIVE01", "VOID01", "BIN01", "GONE01", "EDIT01", "LOST01", "REUSE01"}) {
            codes[QString::fromLatin1(no)] = sealOf(QString::fromLatin1(no));
            ASSERT_FALSE(codes[QString::fromLatin1(no)].qrText.isEmpty()) << no;
        }
        // After printing: two receipts removed for good, one edited, one lost
        // without a trace, and a removed receipt's number drawn again.
        ASSERT_EQ(ShiftDeleteReceipts({QStringLiteral("GONE01"), QStringLiteral("REUSE01")}), 2);
        ASSERT_TRUE(UpdateSQL(
            QStringLiteral("update tb_ReceiptMain set Actual = '280.000000000' where ReceiptNO = 'EDIT01'")));
        ASSERT_TRUE(DeleteSQL(QStringLiteral("delete from tb_ReceiptMain where ReceiptNO = 'LOST01'")));
        // The new REUSE01 has another amount, 99.00 against 70.00, which lets the tests tell it
        // from the removed one.
        ASSERT_TRUE(storeReceipt(QStringLiteral("REUSE01"), normal, QStringLiteral("99.000000000")));
    }
    void TearDown() override { SetClock(QDateTime()); }

    // The number must be one sealed in SetUp(); for others the map adds an empty entry and the
    // text is empty.
    QString qr(const char* no) { return codes[QString::fromLatin1(no)].qrText; }
    QString typed(const char* no) { return codes[QString::fromLatin1(no)].shortText; }
};

TEST_F(ReceiptSealCheck, TellsEachCase)
{
    using V = SealVerdict;
    using R = SealRecord;
    // One text to check and the answer expected. Rows with a verdict other than genuine leave the
    // later fields at their defaults, because the loop does not compare them.
    struct Case
    {
        const char* name;
        // A function and not a finished text, so the code is built when its row is reached.
        std::function<QString()> text;
        SealVerdict verdict;
        SealRecord record = R::Missing;
        bool isVoid = false, amountDiffers = false, dateDiffers = false;
    };
    const auto loosely = [this](const char* no) {
        // Lower case, no dashes, O for 0 and L for 1 in the signature.
        const QString t = typed(no);
        // The number ends at the first blank and the signature follows it, so only the signature
        // is altered below.
        const qsizetype blank = t.indexOf(u' ');
        QString sig = t.mid(blank + 1).remove(u'-').toLower();
        sig.replace(u'0', u'o').replace(u'1', u'l');
        // Two blanks in place of one, as loose typing may leave.
        return t.left(blank) + QStringLiteral("  ") + sig;
    };
    // Moves printable ASCII to its full-width twin by adding 0xFEE0, so A (U+0041) becomes U+FF21.
    // Blanks, control characters and everything beyond ASCII stay as they are.
    const auto fullWidth = [](const QString& t) {
        QString out;
        for (const QChar c : t)
            out += c.unicode() > 0x20 && c.unicode() < 0x7f ? QChar(c.unicode() + 0xFEE0) : c;
        return out;
    };
    // Changes a field but keeps the old signature, so the two no longer agree. It works on a copy,
    // and the stored codes stay intact.
    const auto replaced = [this](const char* no, const char* from, const char* to) {
        return qr(no).replace(QString::fromLatin1(from), QString::fromLatin1(to));
    };
    // Two distinctions run through the table. A QR text carries its own date and amount, so it can
    // be genuine with no row left, while the short code needs stored facts and gives NoRecord for
    // LOST01. And a field in the wrong form, such as 3260.5, is unreadable, whereas a well-formed
    // but different 3260.60 is forged.
    const Case cases[] = {
        {"genuine QR", [&] { return qr("LIVE01"); }, V::Genuine, R::Live},
        {"genuine short code", [&] { return typed("LIVE01"); }, V::Genuine, R::Live},
        {"short code typed loosely", [&] { return loosely("LIVE01"); }, V::Genuine, R::Live},
        {"short code with a lower-case number", [&] { return typed("LIVE01").toLower(); }, V::Genuine,
         R::Live},
        {"QR through a full-width input method", [&] { return fullWidth(qr("LIVE01")); }, V::Genuine,
         R::Live},
        {"scanner's Enter and blanks around",
         [&] { return QStringLiteral("  ") + qr("LIVE01") + QStringLiteral("\r\n"); }, V::Genuine, R::Live},
        {"one signature character changed", [&] { return withSignatureChanged(qr("LIVE01")); }, V::Forged},
        {"one signature character changed, short code", [&] { return withSignatureChanged(typed("LIVE01")); },
         V::Forged},
        {"amount changed", [&] { return replaced("LIVE01", ":3260.50:", ":3260.60:"); }, V::Forged},
        {"date changed", [&] { return replaced("LIVE01", ":20260305:", ":20260306:"); }, V::Forged},
        {"number changed", [&] { return replaced("LIVE01", "LIVE01", "LIVE02"); }, V::Forged},
        {"void receipt", [&] { return qr("VOID01"); }, V::Genuine, R::Live, true},
        {"void receipt, short code", [&] { return typed("VOID01"); }, V::Genuine, R::Live, true},
        {"in the recycle bin", [&] { return qr("BIN01"); }, V::Genuine, R::RecycleBin},
        {"removed for good", [&] { return qr("GONE01"); }, V::Genuine, R::Removed},
        {"removed for good, short code", [&] { return typed("GONE01"); }, V::Genuine, R::Removed},
        {"removed, its number drawn again", [&] { return qr("REUSE01"); }, V::Genuine, R::Removed},
        {"amount edited after printing", [&] { return qr("EDIT01"); }, V::Genuine, R::Live, false, true},
        // The short code is checked against the stored amount: it cannot tell.
        {"amount edited after printing, short code", [&] { return typed("EDIT01"); }, V::Forged},
        {"no stored receipt left", [&] { return qr("LOST01"); }, V::Genuine, R::Missing},
        {"short code of a number never stored", [&] { return typed("LOST01"); }, V::NoRecord},
        {"amount not in two decimals", [&] { return replaced("LIVE01", ":3260.50:", ":3260.5:"); },
         V::Unreadable},
        {"no date", [&] { return replaced("LIVE01", ":20260305:", ":2026-3-5:"); }, V::Unreadable},
        {"signature too short", [&] { return qr("LIVE01").chopped(1); }, V::Unreadable},
        {"other text", [] { return QStringLiteral("https://example.org/x"); }, V::Unreadable},
        {"nothing", [] { return QStringLiteral("   "); }, V::Unreadable},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, as all rows share the checks below.
        SCOPED_TRACE(c.name);
        const SealCheck r = CheckSeal(c.text());
        EXPECT_EQ(r.verdict, c.verdict);
        // The record and the differences are compared for genuine codes only.
        if (c.verdict != V::Genuine) continue;
        EXPECT_EQ(r.record, c.record);
        EXPECT_EQ(r.isVoid, c.isVoid);
        EXPECT_EQ(r.amountDiffers, c.amountDiffers);
        EXPECT_EQ(r.dateDiffers, c.dateDiffers);
    }
    // Forged and unreadable codes are expected input, so none of them may leave an error report.
    EXPECT_EQ(env.reportCount(), 0);
}

TEST_F(ReceiptSealCheck, GivesTheStoredReceipt)
{
    // Both sides of an edited receipt come back: 280.00 from the store and 300.00 from the scanned
    // code, so the caller can show the difference.
    SealCheck r = CheckSeal(qr("EDIT01"));
    EXPECT_EQ(r.stored.receiptNo, QStringLiteral("EDIT01"));
    EXPECT_EQ(r.stored.studentName, QStringLiteral("张小明"));
    EXPECT_EQ(r.stored.actual.toFixed(2), QStringLiteral("280.00"));
    EXPECT_EQ(r.scanned.facts.amount.toFixed(2), QStringLiteral("300.00"));

    r = CheckSeal(qr("VOID01"));
    EXPECT_EQ(r.stored.status, QStringLiteral("作废"));

    r = CheckSeal(qr("BIN01"));
    // These are the values storeReceipt() wrote with the binned row, not the current user and
    // clock.
    EXPECT_EQ(r.stored.deleter, QStringLiteral("王主管"));
    EXPECT_EQ(r.stored.deleteTime, QStringLiteral("2026-03-06 08:00:00"));

    // The removed receipt, not the new one that carries its number.
    r = CheckSeal(qr("REUSE01"));
    EXPECT_EQ(r.stored.actual.toFixed(2), QStringLiteral("70.00"));
    // Permanent removal keeps its own person and time, taken from the user and the clock pinned in
    // SetUp(). They are separate from the deleter and time of the recycle bin, which is why 9
    // March appears here and not 6 March.
    EXPECT_EQ(r.stored.remover, QStringLiteral("王主管"));
    EXPECT_EQ(r.stored.removeTime, QStringLiteral("2026-03-09 10:00:00"));
}
