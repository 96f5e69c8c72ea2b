#include "core/users/DailyCode.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"

#include <sodium.h>

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const QString kSecretKey = QStringLiteral("DailyCodeSecret");

} // namespace

QString DailyCodeSecret(const QString& iniFile)
{
    return ReadIniString(QStringLiteral("Main"), kSecretKey, QString(), iniFile);
}

bool EnsureDailyCodeSecret(const QString& iniFile)
{
    if (!DailyCodeSecret(iniFile).isEmpty()) return true;
    if (!SodiumReady()) return false;
    unsigned char random[32];
    char hex[2 * sizeof random + 1];
    randombytes_buf(random, sizeof random);
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    const bool written =
        WriteIniString(QStringLiteral("Main"), kSecretKey, QString::fromLatin1(hex), iniFile);
    sodium_memzero(random, sizeof random);
    sodium_memzero(hex, sizeof hex);
    return written && !DailyCodeSecret(iniFile).isEmpty();
}

QString DailyAccessCode(const QDate& day, const QString& iniFile)
{
    if (!day.isValid() || !SodiumReady()) return QString();
    // No secret, no code: a fixed stand-in would be the same for every school.
    const QByteArray secret = DailyCodeSecret(iniFile).toUtf8();
    if (secret.isEmpty()) return QString();
    unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(secret.constData()),
                       static_cast<unsigned long long>(secret.size()), nullptr, 0);
    const QByteArray message = day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()), key);
    sodium_memzero(key, sizeof key);
    const quint32 n =
        (quint32(mac[0]) << 24) | (quint32(mac[1]) << 16) | (quint32(mac[2]) << 8) | quint32(mac[3]);
    return QStringLiteral("%1").arg(n % 1000000u, 6, 10, QLatin1Char('0'));
}

namespace {
const QString kCodeFailures = QStringLiteral("DailyCodeFailures"); // "yyyy-MM-dd;N": today's wrong entries

int codeFailuresToday()
{
    const QStringList v = ReadIniString(QStringLiteral("Main"), kCodeFailures, QString(), CONFIG_INI).split(u';');
    return v.size() == 2 && v.at(0) == DateText(Now().date()) ? v.at(1).toInt() : 0;
}
} // namespace

bool DailyCodeLocked() { return codeFailuresToday() >= kDailyCodeTries; }

bool CheckDailyCode(const QString& entry)
{
    // Six digits fall to guessing unless wrong entries run out: a few a day.
    if (DailyCodeLocked()) return false;
    const QByteArray expected = DailyAccessCode(Now().date()).toUtf8();
    const QByteArray given = entry.toUtf8();
    const bool right = !expected.isEmpty() && given.size() == expected.size() &&
                       sodium_memcmp(given.constData(), expected.constData(), static_cast<size_t>(expected.size())) == 0;
    if (!right)
        WriteIniString(QStringLiteral("Main"), kCodeFailures,
                       DateText(Now().date()) + u';' + QString::number(codeFailuresToday() + 1), CONFIG_INI);
    return right;
}

QString DailyCodeLockedText()
{
    return QStringLiteral("今天已输错 %1 次密码，今天不能再使用，请明天再试").arg(kDailyCodeTries);
}
