#pragma once
// The program folder every benchmark works in: a Data folder in a temporary
// directory holding a writable copy of the prepared database, made the
// program's folder.

#include "core/db/AppContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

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
    SetProgramDir(dir.path());
    return db;
}
