#include "core/db/PrivateFiles.h"

#include "core/db/DbConnection.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/base/IniHelper.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {
// Takes group and others' bits away; the owner's stay as they are.
void tighten(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // lstat sees a link itself, so symbolic links are left alone; a missing path, such as an
    // absent -wal, is skipped.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    // 0644 becomes 0600.
    if ((st.st_mode & 077) != 0) ::chmod(name.constData(), st.st_mode & 0700);
}
} // namespace

void UsePrivateFileMode() { ::umask(077); }

void TightenFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) return;
    tighten(folder);
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        tighten(f.absoluteFilePath());
}

void TightenDataFiles()
{
    const QString db = DatabasePath();
    tighten(QFileInfo(db).absolutePath());
    for (const char* suffix : {"", "-wal", "-shm"})
        tighten(db + QString::fromLatin1(suffix));
    tighten(IniFilePath(CONFIG_INI));
    TightenFolder(BackupFolder());
}
