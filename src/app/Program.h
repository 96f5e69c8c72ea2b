#pragma once

class QApplication;

// Start-up to exit: process-wide settings, sign-in, the main window and its
// message loop. Returns the process's exit code (0, also after a cancelled sign-in).
int RunProgram(QApplication& app);
