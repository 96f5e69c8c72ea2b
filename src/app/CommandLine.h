#pragma once
// The program's command line. --help and --version answer on the terminal
// before anything graphical starts; --data names the Data folder; --prepare-data
// makes that folder (a new one laid out from the delivered files) and ends.
// Qt's own options (-platform, -style …) are left to Qt.

#include <QString>
#include <QStringList>

struct StartOptions
{
    bool help = false;
    bool version = false;
    bool prepareData = false;
    QString dataDir; // --data DIR, empty when not given
    QString error;   // a wrong command line, said for the terminal
};

// args without the program's name. strict: every argument must be ours (after
// Qt took its own); otherwise those not ours are passed over.
StartOptions ParseStartOptions(const QStringList& args, bool strict);

// What --help prints.
QString UsageText();
