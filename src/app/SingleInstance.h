#pragma once
// A second start on the same Data folder brings the running program's window
// forward instead of opening another. The lock file (core/db/InstanceLock) stays
// the guard; beside it the running program listens on a local socket named after
// the Data folder, private to its user, and a second start that finds the folder
// locked asks it there to show its window, then ends.

#include <QObject>
#include <QString>

class QLocalServer;

// The socket of the program working in dataDir: in the user's runtime folder
// when the desktop has one, else in the temporary folder with the user's id.
QString InstanceSocketName(const QString& dataDir);

// Asks the program running on dataDir to show its window; true when it answered
// within timeoutMs (it may still be starting, so the socket is tried again).
bool AskRunningInstanceToShow(const QString& dataDir, int timeoutMs = 3000);

// The running program's side. showRequested comes once a second start asked.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;
    // Listens for dataDir; call while holding its lock (a socket a program that
    // died left behind is then removed first).
    bool listen(const QString& dataDir);

Q_SIGNALS:
    void showRequested();

private:
    void answer();
    QLocalServer* m_server;
};

// Brings forward the window the user works in: the modal one on top (the sign-in
// window, a message), else the main window, else any shown window; restored when
// minimised, raised and activated.
void RaiseProgramWindow();
