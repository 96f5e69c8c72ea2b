// Where the desks' server is and the password file libpq would skip: facts of
// this computer the settings and the start-up advice rest on (PgStore.h).

#include "core/db/PgStore.h"

#include <QFile>
#include <QStringList>
#include <sys/stat.h>

bool PgHostIsLocal(const QString& host)
{
    for (const QString& h : host.split(u',')) {
        const QString one = h.trimmed();
        if (one.isEmpty() || one.startsWith(u'/') || one.startsWith(u'@')) continue;
        if (one.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || one == u"127.0.0.1" ||
            one == u"::1")
            continue;
        return false;
    }
    return true;
}

QString PgIgnoredPassFile()
{
    QString path = qEnvironmentVariable("PGPASSFILE");
    if (path.isEmpty()) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) return {};
        path = home + QStringLiteral("/.pgpass");
    }
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // libpq's own rule: any right for the group or others and the file is skipped.
    return (st.st_mode & (S_IRWXG | S_IRWXO)) ? path : QString();
}
