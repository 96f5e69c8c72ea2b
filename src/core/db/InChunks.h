#pragma once
// Statements over any number of values (receipt numbers): the engine takes at
// most 999 bound values in one statement, so the values go in chunks.

#include "core/db/ADOHelper.h"

#include <QStringList>

// Runs sql once per chunk of values, its "%1" standing for the chunk's marks,
// which bind after the values of before. The changed rows added up, or -1
// after a reported error.
int ExecInChunks(const QString& sql, const QStringList& values, const SqlParams& before = {});
// The first column of the rows of sql (its "%1" as above), chunk after chunk.
QStringList ValuesInChunks(const QString& sql, const QStringList& values);
