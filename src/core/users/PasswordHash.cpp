/*
 * Hashes and checks passwords with libsodium, which both functions initialise through ready()
 * before they call it.
 */
#include "core/users/PasswordHash.h"

#include <sodium.h>

namespace {
bool ready()
{
    // The static runs sodium_init once and keeps its answer: 1 (already initialised) passes too,
    // and a failure lasts for the whole run.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QString HashPassword(const QString& password)
{
    if (!ready()) return {};
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    // The zero-terminated ASCII text carries the salt and the cost settings, so checking needs no
    // other stored value.
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& stored, const QString& password)
{
    if (stored.isEmpty()) return password.isEmpty();
    if (!ready()) return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) ==
           0;
}
