#pragma once
// The daily access code that opens the developer console for the school's support.

#include "core/base/AppContext.h"

#include <QDate>
#include <QString>

// Daily access code for the school's support: six digits derived from the date
// under the installation's own secret, DailyCodeSecret in section Main of its
// Config.ini (iniFile: CONFIG_INI or the path of another installation's file).
// Without a secret there is no code (empty) and no entry is accepted.
QString DailyCodeSecret(const QString& iniFile = CONFIG_INI);
// Makes a random secret when the installation has none. False when it still has
// none afterwards (the file could not be written).
bool EnsureDailyCodeSecret(const QString& iniFile = CONFIG_INI);
QString DailyAccessCode(const QDate& day, const QString& iniFile = CONFIG_INI);
bool CheckDailyCode(const QString& entry);
// After kDailyCodeTries wrong entries in a day the code is refused, even the
// right one, until the next day (counted in Config.ini, DailyCodeFailures).
constexpr int kDailyCodeTries = 5;
bool DailyCodeLocked();
QString DailyCodeLockedText(); // what a window says then
