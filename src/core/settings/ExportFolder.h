#pragma once
// Where exports are offered to go.

#include <QString>

// The folder every export dialog starts in: the last one exported to
// (ExportFolder in section Main of Config.ini), else the home folder.
QString ExportFolder();
// Remembers the folder of a file just exported.
void RememberExportFolder(const QString& exportedFile);
