#pragma once
// The program folder every benchmark works in: a Data folder in a temporary
// directory holding a writable copy of the prepared database, made the
// program's folder.

#include "core/base/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

// The Config.ini made with the prepared database (its key) into the Data folder.
inline bool CopyPreparedConfig(const QTemporaryDir& dir)
{
    const QString from = QFileInfo(QStringLiteral(TF_PRISTINE_DB)).absolutePath() + QStringLiteral("/Config.ini");
    const QString to = dir.filePath(QStringLiteral("Data/Config.ini"));
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The database's path, or empty (and a message) when the prepared database is missing.
inline QString PrepareBenchData(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    const QString db = dir.filePath(QStringLiteral("Data/Data.dll"));
    if (!QFile::copy(QStringLiteral(TF_PRISTINE_DB), db)) {
        std::fprintf(stderr, "no prepared database at %s\n", TF_PRISTINE_DB);
        return {};
    }
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    // The prepared database opens with the key beside it.
    CopyPreparedConfig(dir);
    SetProgramDir(dir.path());
    return db;
}
