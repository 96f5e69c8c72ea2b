#pragma once
// General routines shared by many windows.

#include "core/base/AppContext.h"
#include "core/base/Decimal.h"
#include "core/base/Records.h"

#include <QChar>
#include <QDateTime>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// Writes <ShortcutName>.desktop into the user's desktop folder (a freedesktop
// desktop entry starting this program in its own folder). Silent on failure;
// returns whether the file was written.
bool CreateDesktopShortcut();
// Desktop folder used for the shortcut; tests point it elsewhere.
QString DesktopFolder();
void SetDesktopFolder(const QString& folder);

// The folder every export dialog starts in: the last one exported to
// (ExportFolder in section Main of Config.ini), else the home folder.
QString ExportFolder();
// Remembers the folder of a file just exported.
void RememberExportFolder(const QString& exportedFile);

// Key filter of number boxes: lets through backspace, digits, one "." and one "-".
// A swallowed key comes back as QChar(0).
void NumericKeyPress(const QString& text, QChar& key);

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

// Template list: the .fr3 files of Data/Template without their ending, and the
// current one. The current template is kept by name (TemplateName) while the
// program runs, so files added or renamed meanwhile do not change it; the stored
// setting is its position (TemplateIndex), used when no name is kept yet or the
// named file is gone, and reset to 0 and stored when it points past the end.
struct TemplateList
{
    QStringList names;
    int current = 0;
};
QString TemplateFolder();
TemplateList BuildTemplateList();
void SetCurrentTemplate(int index, const QString& name);
// The file of the current template, whether or not it still exists; empty when
// the template folder holds none.
QString CurrentTemplatePath();

// ---- receipt numbers ---------------------------------------------------------

// A date-time in the system's pattern letters: yyyy, yy, MM, dd, HH, mm, ss, ZZZ;
// every other character is copied.
QString FormatDateTimePattern(const QDateTime& moment, const QString& pattern);
// Prefix, date part (none for a blank pattern) and the counter padded to NumLong.
QString BuildReceiptNo(const TReceiptNo& rule, const QDateTime& moment);
// True when a stored receipt (recycle bin included) uses the number.
bool ExistsReceiptNo(const QString& receiptNo);
// Draws the next free number and stores the counters; empty when the rule
// cannot be read.
QString NewReceiptNo();
// The stored rule (tb_ReceiptNO); nothing when it cannot be read.
std::optional<TReceiptNo> StoredReceiptNoRule();
// Stores the fixed prefix of the numbers still to be drawn (the counters stay);
// a database that lost its rule row gets the delivered rule with this prefix.
// False when it could not be stored (reported).
bool SetReceiptNoPrefix(const QString& prefix);
// Stores the numbering window's rule: prefix, date pattern, width, daily
// restart and counter; the day of the last draw stays. A database that lost its
// rule row gets it back. False when nothing was stored (a failure is reported).
bool SaveReceiptNoRule(const TReceiptNo& rule);

// ---- capital numerals ----------------------------------------------------------
// Exact decimals: the words agree with the digits printed beside them.
QString AmountInWords(Decimal amount);
QString QuantityInWords(Decimal quantity);
