#pragma once
// Which Data folder a start works in, and how a new one is laid out.
//
// A folder named at the start (--data DIR, else the environment's
// TALLYFERN_DATA) is used as it is: a folder shared by several accounts, a USB
// stick. Without one, a copy of the program whose own folder holds a writable
// Data/ (the build, a portable copy) keeps its data there; an installed program
// keeps each user's data in $XDG_DATA_HOME/Tallyfern/Data (by default
// ~/.local/share/Tallyfern/Data). A folder that holds no installation yet gets
// one from the delivered files; nothing that exists in it is ever replaced, so a
// newer package never touches a school's data.

#include <QByteArray>
#include <QString>
#include <optional>

enum class DataFolderSource
{
    Chosen,        // --data or TALLYFERN_DATA
    BesideProgram, // Data/ in the program's folder
    UserData,      // the desktop's data folder of the user
};

struct DataFolderChoice
{
    QString path; // absolute, with a trailing separator
    DataFolderSource source = DataFolderSource::UserData;
};

// chosen: the folder named at the start (empty: none); userDataHome: the
// desktop's data folder ($XDG_DATA_HOME; empty: ~/.local/share).
DataFolderChoice ChooseDataFolder(const QString& programDir, const QString& chosen,
                                  const QString& userDataHome);
// The same for this process: dataOption (--data's value) before TALLYFERN_DATA,
// then the program's folder and XDG_DATA_HOME.
DataFolderChoice ChooseDataFolder(const QString& dataOption);

// The delivered files (Config.ini, Template/, schema.sql): share/tallyfern next
// to the bin folder of an installed program, or inside the build's own folder.
// With its trailing separator; empty when there is none.
QString SharedDataDir(const QString& programDir);

// True when dataDir holds no installation yet: no database, and no Config.ini
// with a key of its own (a Data folder that lost its database is not new; the
// start offers its backups instead), and not a desk of the shared store.
bool IsNewDataFolder(const QString& dataDir);

// Makes dataDir and the folders above it that are missing (700). A folder that
// cannot be written is refused. False with *error (Chinese, naming the folder).
bool MakeDataFolder(const QString& dataDir, QString* error);
// MakeDataFolder, then, when it holds no installation yet, lays it
// out from shareDir: Config.ini, Template/, Grid/ (files 600) and a new database
// made as InitInstallationDatabase makes it. Nothing that exists is replaced.
// False with *error when the folder cannot be used; *made tells that it was laid
// out now.
bool PrepareDataFolder(const QString& dataDir, const QString& shareDir, QString* error, bool* made = nullptr);

// A new installation's database at path, what tallyfern-admin init-db writes:
// key unset takes DBKey of the Config.ini beside it (a new random key written
// there first when it has none), an empty key makes a plain file; then the schema,
// and the installation's daily-code secret in that Config.ini. An existing file is
// never touched. False with *error.
bool InitInstallationDatabase(const QString& path, const std::optional<QByteArray>& key, QString* error);
