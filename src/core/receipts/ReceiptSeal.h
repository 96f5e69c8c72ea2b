#pragma once
// Verification codes on printed receipts: the receipt's number, date and 实收金额
// signed with the installation's own secret, so that the school can later tell
// its own receipts from forged or altered ones.
//
// Format (version 1):
//   QR text     TF1:<number>:<yyyyMMdd>:<amount>:<signature>
//               e.g. TF1:SJ202603050001:20260305:3260.50:7K3M0QX4RZ9D
//   short text  <number> <signature in groups of four>
//               e.g. SJ202603050001 7K3M-0QX4-RZ9D
//   amount      the stored Actual with exactly two decimals ("3260.50", "-12.00")
//   signature   the first 60 bits of HMAC-SHA256 over the UTF-8 bytes of
//               "TF1\n<number>\n<yyyyMMdd>\n<amount>", as 12 characters of
//               Crockford's base32 (0-9 A-Z without I L O U). The key is the
//               BLAKE2b-256 hash of the secret's text.
//   secret      tb_Installation, Name 'ReceiptSecret': 32 random bytes as hex,
//               made when the first receipt is printed or previewed; never
//               shown or logged.
//
// On the shared store the desks cannot read tb_Installation: the secret is
// made by tallyfern-admin (init-db, upgrade-db, copy-to-pg), which also keeps
// the key derived from it there (Name 'ReceiptSealKey', hex) because the
// server's crypto extension has HMAC-SHA256 but no BLAKE2b. The server function
// tf_receipt_signature(number, yyyyMMdd, amount) signs with that key under the
// owner's rights (core/db/PgServerSetup), giving the same codes as the file.
//
// The QR text carries everything that was signed, so it is checked on its own
// and then compared with the stored receipt. The short text is what a person
// types: its signature is checked against the stored date and amount, so it
// cannot tell an altered stored receipt from a forged paper. Reading accepts
// either form in any letter case, O for 0 and I or L for 1 in the signature,
// blanks or dashes anywhere in the short code's signature, and the full-width
// characters an input method may turn a scanner's keystrokes into.
// With a number of up to 16 characters the symbol has 29 × 29 modules, 0.6 mm
// each at 18 mm; rendered pages still decode at 96 dpi.

#include "core/base/Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

// What a code vouches for.
struct SealedFacts
{
    QString receiptNo;
    QDate date;
    Decimal amount;
};

struct SealTexts
{
    QString qrText;    // for the QR symbol; empty when there is no code
    QString shortText; // printed under it
};

// ---- the secret ----------------------------------------------------------------
// The signing key (32 bytes) derived from the stored secret; empty when the
// database holds none yet (or cannot be read), and always on the shared store,
// whose secret stays on the server.
QByteArray ReceiptSealKey();
// Makes the secret when there is none: one insert guarded by "where not exists"
// inside a write transaction, then read back, so that two desks on one database
// end up with the same secret. The key, or empty when none could be made (and
// on the shared store).
QByteArray EnsureReceiptSealKey();
// The key a secret gives (BLAKE2b-256 of its UTF-8 text); a new random secret.
QByteArray ReceiptSealKeyFor(const QString& secret);
QString NewReceiptSecret();

// ---- making codes -----------------------------------------------------------------
// The facts of a stored receipt from its ReceiptDate and Actual as the database
// gives them; nothing when either is unusable.
std::optional<SealedFacts> StoredFacts(const QString& receiptNo, const QString& receiptDate,
                                       const QString& actual);
QString SealSignature(const QByteArray& key, const SealedFacts& facts);
SealTexts MakeSealTexts(const QByteArray& key, const SealedFacts& facts);
// The codes of a stored receipt under this installation's key (made on first
// use); empty texts when the facts are unusable or no key could be made.
SealTexts SealStoredReceipt(const QString& receiptNo, const QString& receiptDate, const QString& actual);
// Codes of the same form under a throwaway key, for made-up receipts (the
// designer's sample): they look real and never verify.
SealTexts SampleSealTexts(const SealedFacts& facts);

// ---- reading codes ------------------------------------------------------------------
struct ScannedSeal
{
    enum Form
    {
        QrForm,
        ShortForm
    } form = QrForm;
    SealedFacts facts; // the short form carries the number only
    QString signature; // 12 characters, canonical (upper case, 0 and 1 for O, I, L)
};
// Either form as typed, pasted or sent by a hand scanner; nothing when it is neither.
std::optional<ScannedSeal> ParseSeal(const QString& text);

// ---- checking codes against the store --------------------------------------------------
enum class SealVerdict
{
    Unreadable, // neither form
    NoKey,      // this database has never signed a receipt
    NoRecord,   // short form whose number has no stored receipt: nothing to check against
    Forged,     // the signature does not hold
    Genuine,
};

// Where the receipt a genuine code names stands now.
enum class SealRecord
{
    Missing,    // no stored receipt of that number and content
    Live,       // in the receipt list
    RecycleBin, // IsDeleted = 1
    Removed,    // removed for good; the details are those of tb_ReceiptRemoval
};

struct StoredReceipt
{
    QString receiptNo, receiptDate, status, studentName;
    Decimal total, actual;
    QString deleteTime, deleter; // recycle bin (and removed receipts, when they were binned)
    QString removeTime, remover; // removed for good
};

struct SealCheck
{
    SealVerdict verdict = SealVerdict::Unreadable;
    ScannedSeal scanned;
    SealRecord record = SealRecord::Missing;
    StoredReceipt stored;
    bool isVoid = false;        // status 作废
    bool amountDiffers = false; // the QR's amount is not the stored one
    bool dateDiffers = false;   // the QR's date is not the stored one
};

SealCheck CheckSeal(const QString& text);
