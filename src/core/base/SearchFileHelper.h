#pragma once

#include <QStringList>

// Entries directly in a folder (no "." / "..", no plain folders), sorted by name.
// A four-character extension keeps only names ending in it exactly (letter case
// included); removeExtension strips that ending from each name.
QStringList SearchFile(const QString& folder, const QString& extension = QString(), bool removeExtension = false);
