// A second start on the same Data folder brings the running program's window
// forward: the pair of the running program's socket and the second start's
// request, in one process (the request from a thread of its own, as it blocks).

#include "app/SingleInstance.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <sys/stat.h>

class SingleInstanceTest : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;

    QString folder(const char* name)
    {
        const QString dir = tmp.filePath(QString::fromUtf8(name));
        QDir().mkpath(dir);
        return dir;
    }

    // The second start's request, answered by this thread's event loop.
    static bool ask(const QString& dataDir, int timeoutMs = 3000)
    {
        std::future<bool> asked = std::async(std::launch::async, [dataDir, timeoutMs] {
            return AskRunningInstanceToShow(dataDir, timeoutMs);
        });
        while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        return asked.get();
    }

private Q_SLOTS:
    void theNameFollowsTheFolderNotItsSpelling()
    {
        const QString a = folder("a/Data");
        folder("b/Data");
        QCOMPARE(InstanceSocketName(a + QStringLiteral("/")), InstanceSocketName(a));
        QCOMPARE(InstanceSocketName(tmp.filePath(QStringLiteral("b/../a/Data"))), InstanceSocketName(a));
        QVERIFY(InstanceSocketName(tmp.filePath(QStringLiteral("b/Data"))) != InstanceSocketName(a));
    }

    void theRunningProgramsWindowComesForward()
    {
        const QString data = folder("running/Data");
        InstanceServer server;
        QVERIFY(server.listen(data));
        // Only its user may talk to it.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(QDir(QDir::tempPath()).absoluteFilePath(InstanceSocketName(data)))
                            .constData(),
                        &st),
                 0);
        QCOMPARE(st.st_mode & 077, 0u);
        connect(&server, &InstanceServer::showRequested, &RaiseProgramWindow);

        QMainWindow main;
        main.setWindowTitle(QStringLiteral("main"));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget other; // another window of the program has the focus, the main one is minimised
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        main.showMinimized();

        QVERIFY(ask(data));
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QVERIFY(!main.isMinimized());

        // The sign-in window (a modal window) is the one the user works in.
        QDialog signIn;
        signIn.setWindowModality(Qt::ApplicationModal);
        signIn.show();
        main.activateWindow();
        QVERIFY(ask(data));
        QTRY_COMPARE(QApplication::activeWindow(), &signIn);
    }

    void aSocketLeftByAProgramThatDiedIsTakenOver()
    {
        const QString data = folder("died/Data");
        // What a killed program leaves: the socket's file, nobody listening.
        const QString path = QDir(QDir::tempPath()).absoluteFilePath(InstanceSocketName(data));
        QFile left(path);
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        QVERIFY(!ask(data, 300)); // nobody answers there
        InstanceServer server;
        QVERIFY(server.listen(data));
        int asked = 0;
        connect(&server, &InstanceServer::showRequested, [&] { ++asked; });
        QVERIFY(ask(data));
        QCOMPARE(asked, 1);
        // Another folder's program is not asked.
        QVERIFY(!ask(folder("other/Data"), 300));
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_qtest.moc"
