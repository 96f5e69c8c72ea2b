/*
 * Splits a long value list into runs of 500 and issues the same statement for each, adding up row
 * counts or joining results.
 */
#include "core/db/InChunks.h"

namespace {
// Leaves room for 499 values of before under the limit of 999.
constexpr qsizetype kChunk = 500;

QString marks(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(QStringLiteral(", "));
}
} // namespace

int ExecInChunks(const QString& sql, const QStringList& values, const SqlParams& before)
{
    int changed = 0;
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        const QStringList chunk = values.mid(from, kChunk);
        SqlParams params = before;
        params.append(SqlParams(chunk.begin(), chunk.end()));
        const int rows = ExecSQLRows(sql.arg(marks(chunk.size())), params);
        // Chunks already run are not undone here; all or nothing needs a transaction around the
        // call.
        if (rows < 0) return -1;
        changed += rows;
    }
    return changed;
}

QStringList ValuesInChunks(const QString& sql, const QStringList& values)
{
    QStringList out;
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        const QStringList chunk = values.mid(from, kChunk);
        out += GetValueList(sql.arg(marks(chunk.size())), SqlParams(chunk.begin(), chunk.end()));
    }
    return out;
}
