#pragma once

class QApplication;
class QString;

// Start-up to exit: process-wide settings, the Data folder (dataOption: --data's
// value, empty when not given; core/db/DataFolder.h), sign-in, the main window
// and its message loop. Returns the process's exit code (0, also after a
// cancelled sign-in and when a program already running on the folder was shown).
int RunProgram(QApplication& app, const QString& dataOption);
