#pragma once
// The engine found the database file damaged: a page that does not read back,
// a broken structure. Wherever that shows first (a query, a store, the check
// after sign-in, a backup) the program says so once in its own words and offers
// a restore, instead of an engine error that would blame something else.

#include <QString>
#include <functional>

// Called once per damage, on the thread that found it (the program posts to its own).
using DamageHandler = std::function<void(const QString& engineText)>;
void SetDamageHandler(DamageHandler handler);
// Says that the engine found damage; true the first time (the handler ran).
bool NoteDatabaseDamage(const QString& engineText);
bool DatabaseDamageNoted();
// After the database was replaced: the next damage is news again.
void ForgetDatabaseDamage();
// The engine's result code means a damaged file (SQLITE_CORRUPT, or
// SQLITE_NOTADB on a file that had opened).
bool IsDamageResult(int resultCode, bool openedBefore);
