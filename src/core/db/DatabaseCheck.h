#pragma once
// What keeps the program's database from opening, in words a school can act on.

#include <QString>

enum class DatabaseFault
{
    None,
    Missing,        // no file: never replaced by an empty one
    FolderReadOnly, // the log beside the file cannot be written
    FileReadOnly,
    PlainButKeyed, // a file without a key while the settings give one
    KeyOrDamaged,  // does not open with the key: another key, or damaged pages
    NotADatabase,  // not a database file at all, or cut short
    Locked,        // another program holds it
    DiskFull,      // no room left on its disk; the file itself is whole
    DiskError,     // the disk, stick or network drive fails to read or write
    LogNotOurs,    // its -wal/-shm (maybe holding the newest receipts) are another user's or not writable
    NoAccess,      // the engine may not open it or the files beside it
    Damaged,       // whole pages that open with the key, damaged inside
    Other
};

struct DatabaseDiagnosis
{
    DatabaseFault fault = DatabaseFault::None;
    QString message;           // names the file and what to do
    bool offerRestore = false; // a backup is the way out
    QString details;           // the engine's own words and the file facts, behind 详细信息
};

// Opens the program's database with the settings in force, and says why not.
DatabaseDiagnosis DiagnoseDatabase();
