#pragma once
// The desktop shortcut of the program.

#include <QString>

// Writes <ShortcutName>.desktop into the user's desktop folder (a freedesktop
// desktop entry starting this program in its own folder). Silent on failure;
// returns whether the file was written.
bool CreateDesktopShortcut();
// Desktop folder used for the shortcut; tests point it elsewhere.
QString DesktopFolder();
void SetDesktopFolder(const QString& folder);
