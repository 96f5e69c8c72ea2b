#pragma once
// What keeps the program's database from opening, in words a school can act on.

#include <QString>

enum class DatabaseFault {
    None,
    Missing,        // no file: never replaced by an empty one
    FolderReadOnly, // the log beside the file cannot be written
    FileReadOnly,
    PlainButKeyed,  // a file without a key while the settings give one
    KeyOrDamaged,   // does not open with the key: another key, or damaged pages
    NotADatabase,   // not a database file at all, or cut short
    Locked,         // another program holds it
    Other
};

struct DatabaseDiagnosis
{
    DatabaseFault fault = DatabaseFault::None;
    QString message;           // names the file and what to do
    bool offerRestore = false; // a backup is the way out
};

// Opens the program's database with the settings in force, and says why not.
DatabaseDiagnosis DiagnoseDatabase();
