#pragma once
// Process-wide identity, paths, flags and the signed-in user.

#include "core/base/Records.h"

#include <QDateTime>
#include <QString>

QString ProductTitle();  // "Tallyfern"
QString VersionText();   // "V" and the project's version, "V2018.10.18"
QString WindowCaption(); // product title, blank, version text
// The desktop's name of the program: its desktop entry, icon and metainfo file
// are called so, and Wayland shells match the windows to the entry by it.
QString DesktopAppId();  // "cn.tallyfern.Tallyfern"

// Folder of the running executable, with its trailing separator. Tests point it
// at their own copy of a prepared Data/ folder.
QString ProgramDir();
void SetProgramDir(const QString& dir);

// The Data folder in use, with its trailing separator: Data/ below ProgramDir()
// unless the start chose another one (core/db/DataFolder.h). SetProgramDir
// returns to the one below the new program folder.
QString DataDir();
void SetDataDir(const QString& dir);

// The configuration file name every caller passes; resolved in DataDir().
extern const QString CONFIG_INI;
// Absolute path of a file below the Data folder.
QString DataPath(const QString& relative);

// Current date and time; tests may pin the clock.
QDateTime Now();
void SetClock(const QDateTime& fixed); // an invalid date-time releases the clock

namespace AppState {
extern bool DBPwdEmpty;    // the database file has no key
extern bool ShowSgProduct; // the entry window offers the quick fee-item list
extern int TemplateIndex;  // position of the current template in the template list
extern QString TemplateName; // the current template (the checked menu entry), without its ending
extern TUser CurrentUser;  // filled by the sign-in, never changed afterwards
extern TReceiptMain ReceiptMain; // the current receipt
extern TStudent Student;         // the current student
extern TProduct Product;         // the current fee item
extern TSetting Setting;         // the print settings as last loaded
extern TReceiptNo ReceiptNoRule; // working copy of the numbering rule
} // namespace AppState

// A message in the program's words may carry the engine's own text after this
// mark; the message boxes show that part under 详细信息.
QString DetailsMark(); // "\n\n详细信息：" 

// The program's date and time texts, whatever the system's regional settings.
QString DateText(const QDate& d);          // yyyy-MM-dd
QString TimeText(const QTime& t);          // HH:mm:ss
QString DateTimeText(const QDateTime& dt); // yyyy-MM-dd HH:mm:ss
