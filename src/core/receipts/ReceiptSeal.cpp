/*
 * Makes and checks short signatures that tie a receipt's number, date and paid amount to a secret
 * of the installation. SealStoredReceipt turns stored text into facts, signs them and builds a QR
 * text and a short text. CheckSeal parses what was scanned, finds a signer, signs again and
 * compares, then looks up the stored receipt. On PostgreSQL the database server signs and this
 * process holds no key; elsewhere the key is derived from a row in tb_Installation. Both
 * directions must format facts identically, so they share StoredFacts, dateText and toFixed(2).
 */
#include "core/receipts/ReceiptSeal.h"

#include "core/db/ADOHelper.h"
#include "core/db/PgStore.h"

#include <cstring>
#include <sodium.h>

namespace {

const QString kSecretName = QStringLiteral("ReceiptSecret");
// Part of every printed QR text; changing it makes codes already on paper unreadable to parseQr.
const QString kQrPrefix = QStringLiteral("TF1:");
constexpr int kSignatureChars = 12; // 60 bits
// Crockford's base32: no I, L, O or U, so nothing reads as another character.
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

bool sodiumReady()
{
    // sodium_init returns 1 when the library was already set up, so just a negative result is a
    // failure. The static keeps the first answer for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString storedSecret()
{
    // Empty here makes ReceiptSealKey empty too, which is how callers learn that the key stays on
    // the server.
    if (UsingPostgres()) return {};
    // The first row wins, should a database ever hold two.
    return GetValueList(QStringLiteral("select Value from tb_Installation where Name = ? and Value <> '' "
                                       "order by id limit 1"),
                        {kSecretName})
        .value(0);
}

// Hashing brings a secret of any length to the exact key size. The secret's characters are hashed
// as text, so even a change of letter case gives another key.
QByteArray keyOf(const QString& secret)
{
    if (secret.isEmpty() || !sodiumReady()) return {};
    const QByteArray text = secret.toUtf8();
    QByteArray key(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()),
                       reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()), nullptr,
                       0);
    return key;
}

QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// Who signs: this process under the key it read, or the server's function.
struct Signer
{
    QByteArray key;
    bool server = false;
    QString sign(const SealedFacts& f) const
    {
        if (!server) return SealSignature(key, f);
        const QString sig = GetValueList(QStringLiteral("select tf_receipt_signature(?, ?, ?)"),
                                         {f.receiptNo, dateText(f.date), f.amount.toFixed(2)})
                                .value(0);
        // An answer of any other length counts as no signature, which signer and textsOf treat as
        // no key.
        return sig.size() == 12 ? sig : QString();
    }
};

// A signer when this database has a secret. The server is asked with a dummy
// receipt: its function answers nothing when it holds no key.
std::optional<Signer> signer()
{
    // Reads the key without creating one: a secret made during a check could not match any code
    // printed before it.
    if (!UsingPostgres()) {
        const QByteArray key = ReceiptSealKey();
        if (key.isEmpty()) return std::nullopt;
        return Signer{key, false};
    }
    const Signer s{{}, true};
    if (s.sign({QStringLiteral("0"), QDate(2000, 1, 1), Decimal()}).isEmpty()) return std::nullopt;
    return s;
}

// Number A0007, 5 March 2024, 300 and signature 0123456789AB give
// "TF1:A0007:20240305:300.00:0123456789AB" and "A0007 0123-4567-89AB". Without a signature both
// texts stay empty, so no unsigned code is printed.
SealTexts textsOf(const SealedFacts& facts, const QString& sig)
{
    if (sig.isEmpty()) return {};
    SealTexts t;
    t.qrText = kQrPrefix + facts.receiptNo + u':' + dateText(facts.date) + u':' + facts.amount.toFixed(2) +
               u':' + sig;
    t.shortText = facts.receiptNo + u' ' + sig.left(4) + u'-' + sig.mid(4, 4) + u'-' + sig.mid(8);
    return t;
}

// The canonical signature character for a typed one; 0 when it is none.
char signatureChar(QChar c)
{
    char u = c.toUpper().toLatin1();
    if (u == 'O') u = '0';
    if (u == 'I' || u == 'L') u = '1';
    // toLatin1 gives 0 for characters outside Latin-1, and strchr would find that 0 at the end of
    // the alphabet; hence the first test.
    return u != 0 && strchr(kAlphabet, u) ? u : 0;
}

// Used for the QR form, where the signature stands alone: a blank, a dash or a wrong length
// rejects the whole of it.
QString canonicalSignature(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char s = signatureChar(c);
        if (!s) return {};
        out += QLatin1Char(s);
    }
    return out.size() == kSignatureChars ? out : QString();
}

bool sameSignature(const QString& a, const QString& b)
{
    const QByteArray x = a.toLatin1(), y = b.toLatin1();
    // Two empty signatures would otherwise compare equal, turning a failure to sign into a match.
    // The check also keeps the comparison below within both buffers.
    if (x.size() != kSignatureChars || y.size() != kSignatureChars) return false;
    return sodium_memcmp(x.constData(), y.constData(), size_t(kSignatureChars)) == 0;
}

// Scanners typing through an input method may send full-width forms.
QString normalisedInput(const QString& text)
{
    // NFKC turns a full-width colon or digit into its ASCII form but leaves the ideographic full
    // stop, which is replaced afterwards.
    QString t = text.normalized(QString::NormalizationForm_KC);
    t.replace(QChar(0x3002), QLatin1Char('.')); // 。
    return t.trimmed();
}

std::optional<ScannedSeal> parseQr(const QString& text)
{
    if (!text.startsWith(kQrPrefix, Qt::CaseInsensitive)) return std::nullopt;
    // The number may hold anything, ":" included: the three fixed fields are taken from the right.
    const QString body = text.mid(kQrPrefix.size());
    const qsizetype c3 = body.lastIndexOf(u':');
    // The guard matters at position 0: lastIndexOf takes a start of -1 as the last character and
    // would search the whole text again. For "A:1:20240305:300.00:" plus signature, c1 ends up
    // after "A:1".
    const qsizetype c2 = c3 > 0 ? body.lastIndexOf(u':', c3 - 1) : -1;
    const qsizetype c1 = c2 > 0 ? body.lastIndexOf(u':', c2 - 1) : -1;
    // A first colon at position 0 would mean an empty receipt number.
    if (c1 <= 0) return std::nullopt;
    ScannedSeal s;
    s.form = ScannedSeal::QrForm;
    s.facts.receiptNo = body.left(c1);
    s.facts.date = QDate::fromString(body.mid(c1 + 1, c2 - c1 - 1), QStringLiteral("yyyyMMdd"));
    const QString amount = body.mid(c2 + 1, c3 - c2 - 1);
    const std::optional<Decimal> value = Decimal::parse(amount);
    // Only the canonical text: "300.001" must not pass as 300.00.
    if (!s.facts.date.isValid() || !value || value->toFixed(2) != amount) return std::nullopt;
    s.facts.amount = *value;
    s.signature = canonicalSignature(body.mid(c3 + 1));
    if (s.signature.isEmpty() || s.facts.receiptNo.trimmed().isEmpty()) return std::nullopt;
    return s;
}

std::optional<ScannedSeal> parseShort(const QString& text)
{
    // The last twelve signature characters, blanks and dashes between them allowed.
    QString signature;
    qsizetype at = text.size();
    // Reading backwards needs no fixed separator, even though the number may itself consist of
    // signature characters. One character too few is made up from the end of the number: "A0007
    // 123-4567-89AB" is read as number "A000" with the 7 in the signature, and fails later in
    // CheckSeal rather than here.
    while (at > 0 && signature.size() < kSignatureChars) {
        const QChar c = text.at(--at);
        if (c.isSpace() || c == u'-') continue;
        const char s = signatureChar(c);
        if (!s) return std::nullopt;
        signature.prepend(QLatin1Char(s));
    }
    QString number = text.left(at);
    while (!number.isEmpty() && (number.back().isSpace() || number.back() == u'-'))
        number.chop(1);
    if (signature.size() != kSignatureChars || number.isEmpty()) return std::nullopt;
    ScannedSeal s;
    s.form = ScannedSeal::ShortForm;
    // Date and amount are not in this form; CheckSeal fills them in from the stored receipt whose
    // signature matches.
    s.facts.receiptNo = number;
    s.signature = signature;
    return s;
}

// A stored receipt that may be the one a code names, with the facts it would carry.
struct Candidate
{
    SealRecord record;
    StoredReceipt stored;
    std::optional<SealedFacts> facts;
};

// One row of tb_ReceiptMain or tb_ReceiptRemoval as a candidate.
Candidate candidateAt(const Query& q, int r, SealRecord record)
{
    const auto text = [&](const char* field) { return q.asString(r, QString::fromLatin1(field)); };
    // An unreadable amount is shown as zero, but the facts are built from the text itself, so such
    // a row gets no facts and cannot match as a receipt of 0.00.
    const auto amount = [&](const char* field) { return Decimal::parse(text(field)).value_or(Decimal()); };
    Candidate c;
    c.record = record;
    c.stored = {text("ReceiptNO"),
                text("ReceiptDate"),
                text("Status"),
                text("StudentName"),
                amount("Total"),
                amount("Actual"),
                text("DeleteTime"),
                text("Deleter"),
                {},
                {}};
    // The two tables are selected with different columns: IsDeleted is fetched for tb_ReceiptMain
    // alone, RemoveTime and Remover for tb_ReceiptRemoval alone.
    if (record == SealRecord::Removed) {
        c.stored.removeTime = text("RemoveTime");
        c.stored.remover = text("Remover");
    } else if (q.asInteger(r, QStringLiteral("IsDeleted")) == 1) {
        c.record = SealRecord::RecycleBin;
    }
    c.facts = StoredFacts(c.stored.receiptNo, c.stored.receiptDate, text("Actual"));
    return c;
}

// Live and binned receipts first (oldest first), then removed ones (newest first).
QList<Candidate> candidates(const QString& receiptNo, bool anyCase)
{
    // One of two fixed conditions goes into the SQL text; the number itself is always bound. A
    // query that fails adds no rows and does not stop the other one.
    const QString match =
        anyCase ? QStringLiteral("upper(ReceiptNO) = upper(?)") : QStringLiteral("ReceiptNO = ?");
    QList<Candidate> out;
    Query q;
    if (GetQuery(
            q,
            QStringLiteral("select ReceiptNO, ReceiptDate, Status, StudentName, Total, Actual, IsDeleted, "
                           "DeleteTime, Deleter from tb_ReceiptMain where %1 order by id")
                .arg(match),
            {receiptNo}))
        for (int r = 0; r < q.recordCount(); ++r)
            out << candidateAt(q, r, SealRecord::Live);
    if (GetQuery(
            q,
            QStringLiteral("select ReceiptNO, ReceiptDate, Status, StudentName, Total, Actual, DeleteTime, "
                           "Deleter, RemoveTime, Remover from tb_ReceiptRemoval where %1 order by id desc")
                .arg(match),
            {receiptNo}))
        for (int r = 0; r < q.recordCount(); ++r)
            out << candidateAt(q, r, SealRecord::Removed);
    return out;
}

void take(SealCheck* check, const Candidate& c)
{
    check->record = c.record;
    check->stored = c.stored;
    // A void receipt keeps its verdict; the flag is reported beside it.
    check->isVoid = c.stored.status == QStringLiteral("作废");
}

} // namespace

// ---- the secret ----------------------------------------------------------------

QByteArray ReceiptSealKey()
{
    // Empty when there is no secret, when libsodium cannot start, or on PostgreSQL.
    return keyOf(storedSecret());
}

QByteArray ReceiptSealKeyFor(const QString& secret)
{
    return keyOf(secret);
}

QString NewReceiptSecret()
{
    if (!sodiumReady()) return {};
    unsigned char random[32];
    // 32 bytes become 64 hex digits plus the closing zero.
    char hex[2 * sizeof random + 1];
    randombytes_buf(random, sizeof random);
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    const QString secret = QString::fromLatin1(hex);
    // The raw buffers are wiped; the returned string still holds the secret.
    sodium_memzero(random, sizeof random);
    sodium_memzero(hex, sizeof hex);
    return secret;
}

// Returns the existing key, or stores a secret first when there is none. A secret already present
// is never replaced, since every code made under it would stop matching.
QByteArray EnsureReceiptSealKey()
{
    const QByteArray key = ReceiptSealKey();
    if (!key.isEmpty() || !sodiumReady() || UsingPostgres()) return key;
    const QString secret = NewReceiptSecret();
    if (secret.isEmpty()) return {};
    {
        // The write lock is taken before the check: a second desk waits, then finds the row.
        Transaction t(QStringLiteral("ReceiptSecret"));
        if (!t.isActive()) return {};
        // Zero rows is no failure: another desk stored its secret first. Only a negative count is.
        if (ExecSQLRows(
                QStringLiteral("insert into tb_Installation (Name, Value) select ?, ? where not exists "
                               "(select 1 from tb_Installation where Name = ? and Value <> '')"),
                {kSecretName, secret, kSecretName}) < 0)
            return {};
        if (!t.commit()) return {};
    }
    // Read back instead of using the local secret, which may not be the one that was stored.
    return ReceiptSealKey();
}

// ---- making codes -----------------------------------------------------------------

std::optional<SealedFacts> StoredFacts(const QString& receiptNo, const QString& receiptDate,
                                       const QString& actual)
{
    SealedFacts f;
    f.receiptNo = receiptNo;
    // The first ten characters are the day, so "2024-03-05 10:20:30" is signed without its time.
    f.date = QDate::fromString(receiptDate.left(10), QStringLiteral("yyyy-MM-dd"));
    const std::optional<Decimal> amount = Decimal::parse(actual);
    if (receiptNo.isEmpty() || !f.date.isValid() || !amount) return std::nullopt;
    // Signed as printed: two decimals, rounded half up like the printed amount.
    f.amount = amount->rounded(2);
    return f;
}

QString SealSignature(const QByteArray& key, const SealedFacts& facts)
{
    if (key.size() != crypto_auth_hmacsha256_KEYBYTES || !sodiumReady()) return {};
    // The line breaks keep the fields apart, so characters moved from one field to the next change
    // the message.
    const QByteArray message = (QStringLiteral("TF1\n") + facts.receiptNo + u'\n' + dateText(facts.date) +
                                u'\n' + facts.amount.toFixed(2))
                                   .toUtf8();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()),
                           reinterpret_cast<const unsigned char*>(key.constData()));
    // The first eight bytes of the MAC form one number, highest byte first. Twelve groups of five
    // bits are taken from the top, with shifts 59, 54 and so on down to 4, leaving the lowest four
    // bits unused. A first byte of 0x08 begins with 00001 and gives "1".
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | mac[i];
    sodium_memzero(mac, sizeof mac);
    QString out;
    for (int i = 0; i < kSignatureChars; ++i)
        out += QLatin1Char(kAlphabet[(bits >> (59 - 5 * i)) & 31]);
    return out;
}

SealTexts MakeSealTexts(const QByteArray& key, const SealedFacts& facts)
{
    return textsOf(facts, SealSignature(key, facts));
}

// Facts that cannot be read give empty texts without a report. Outside PostgreSQL the first call
// on a database without a secret creates one, so this may write.
SealTexts SealStoredReceipt(const QString& receiptNo, const QString& receiptDate, const QString& actual)
{
    const std::optional<SealedFacts> facts = StoredFacts(receiptNo, receiptDate, actual);
    if (!facts) return {};
    if (UsingPostgres()) {
        const QString sig = Signer{{}, true}.sign(*facts);
        if (sig.isEmpty())
            ReportError(QStringLiteral("SealStoredReceipt"),
                        QStringLiteral("数据库服务器上还没有收据验证码的密钥，请让管理员运行 tallyfern-admin upgrade-db --pg。"));
        return textsOf(*facts, sig);
    }
    return MakeSealTexts(EnsureReceiptSealKey(), *facts);
}

// The key is random and thrown away, so a sample looks real but, barring chance, does not pass
// CheckSeal.
SealTexts SampleSealTexts(const SealedFacts& facts)
{
    if (!sodiumReady()) return {};
    QByteArray key(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    return MakeSealTexts(key, facts);
}

// ---- reading codes ------------------------------------------------------------------

std::optional<ScannedSeal> ParseSeal(const QString& text)
{
    // Normalised before the prefix test, so a full-width "ＴＦ１：" is still recognised as the QR
    // form.
    const QString t = normalisedInput(text);
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(kQrPrefix, Qt::CaseInsensitive)) return parseQr(t);
    return parseShort(t);
}

// Unreadable text returns the result with its initial verdict. The signer is sought before any
// record, so a missing key gives NoKey rather than Forged.
SealCheck CheckSeal(const QString& text)
{
    SealCheck check;
    const std::optional<ScannedSeal> scanned = ParseSeal(text);
    if (!scanned) return check;
    check.scanned = *scanned;
    const std::optional<Signer> key = signer();
    if (!key) {
        check.verdict = SealVerdict::NoKey;
        return check;
    }

    if (scanned->form == ScannedSeal::QrForm) {
        // Everything signed is in the code: its signature decides alone.
        if (!sameSignature(key->sign(scanned->facts), scanned->signature)) {
            check.verdict = SealVerdict::Forged;
            return check;
        }
        check.verdict = SealVerdict::Genuine;
        const QList<Candidate> found = candidates(scanned->facts.receiptNo, false);
        // Genuine without a record: the signature holds, but no stored receipt bears the number.
        if (found.isEmpty()) return check;
        // The receipt that carries exactly these facts; else the first of that number.
        const Candidate* best = &found.first();
        // A number may occur more than once, for instance live and removed, so an exact match on
        // date and amount is preferred to the first row.
        for (const Candidate& c : found)
            if (c.facts && c.facts->date == scanned->facts.date && c.facts->amount == scanned->facts.amount) {
                best = &c;
                break;
            }
        take(&check, *best);
        // If the code says 300.00 and the stored receipt now says 280.00, the verdict stays
        // Genuine and amountDiffers is set. A row without readable facts counts as differing in
        // both.
        check.amountDiffers = !best->facts || best->facts->amount != scanned->facts.amount;
        check.dateDiffers = !best->facts || best->facts->date != scanned->facts.date;
        return check;
    }

    // The short form names only the number: each stored receipt of it is tried.
    const QList<Candidate> found = candidates(scanned->facts.receiptNo, true);
    // Forged is the starting answer when rows exist, and holds unless one of them signs to the
    // typed signature. A stored amount changed after printing therefore also ends as Forged here,
    // because this form carries no amount to compare.
    check.verdict = found.isEmpty() ? SealVerdict::NoRecord : SealVerdict::Forged;
    for (const Candidate& c : found) {
        if (!c.facts || !sameSignature(key->sign(*c.facts), scanned->signature)) continue;
        check.verdict = SealVerdict::Genuine;
        // Replaces the typed number too: it was matched in any letter case, whereas the signature
        // covers the stored spelling.
        check.scanned.facts = *c.facts;
        take(&check, c);
        break;
    }
    return check;
}
