#pragma once
// Files holding a school's data belong to the account that runs the program
// alone: 600 for files, 700 for folders, whatever the desktop's umask.

#include <QString>

// Everything this process creates from now on is private (umask 077).
void UsePrivateFileMode();
// Tightens what an older version or another umask left open: the Data folder,
// the database with its -wal and -shm, Config.ini, and the backup folder with
// every backup in it. Group and others lose every permission; nothing else changes.
void TightenDataFiles();
// The same for one folder and the files directly in it.
void TightenFolder(const QString& folder);
