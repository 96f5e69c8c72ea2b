#include "core/base/SearchFileHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

QStringList SearchFile(const QString& folder, const QString& extension, bool removeExtension)
{
    // Files, hidden ones included, and links to files; folders and links to folders stay out.
    QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Letter case only breaks ties, so "a" and "B" keep the order a reader expects.
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    const bool filter = extension.size() == 4;
    QStringList names;
    for (const QString& entry : std::as_const(entries)) {
        // A big folder must not freeze the window that lists it.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (filter && !entry.endsWith(extension, Qt::CaseSensitive)) continue;
        QString name = entry;
        if (removeExtension && !extension.isEmpty() && name.endsWith(extension, Qt::CaseInsensitive))
            name.chop(extension.size());
        names.append(name);
    }
    return names;
}
