#pragma once
// A statement in the embedded engine's dialect with its bound values, for work
// that is handed on whole (core/db/PgPipeline sends several to the server at once).

#include <QList>
#include <QString>
#include <QVariant>

using SqlParams = QList<QVariant>;

struct SqlStatement
{
    QString sql;
    SqlParams params;
};
