#pragma once
// How the program looks before any window opens: Qt's own words (standard
// buttons, file and print dialogs, the text boxes' right-click menus) in
// Chinese, password boxes that mask with "*", and the program's icon.

class QCoreApplication;
class QIcon;

// Installs Qt's Chinese translation on the application; false when the
// translation file is not there (Qt then keeps its English words).
bool LoadQtTranslation(QCoreApplication* app);
// The program's style: the platform's own, with "*" as the password character.
void InstallProgramStyle();
// The program's icon (the window icon of every window).
QIcon ProgramIcon();
