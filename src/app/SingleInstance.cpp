#include "app/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QThread>
#include <QWidget>
#include <unistd.h>

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
} // namespace

QString InstanceSocketName(const QString& dataDir)
{
    const QFileInfo info(dataDir);
    const QString folder = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                              : info.canonicalFilePath();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("tallyfern-%1").arg(hash));
    return QStringLiteral("tallyfern-%1-%2").arg(::getuid()).arg(hash);
}

bool AskRunningInstanceToShow(const QString& dataDir, int timeoutMs)
{
    const QString name = InstanceSocketName(dataDir);
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kShow);
            socket.flush();
            while (socket.bytesAvailable() < kShown.size() &&
                   socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                ;
            return socket.readAll().startsWith(kShown);
        }
        // The first program holds the lock but may not listen yet.
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::answer);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& dataDir)
{
    const QString name = InstanceSocketName(dataDir);
    if (m_server->listen(name)) return true;
    // The lock is ours, so a socket there belongs to a program that is gone.
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void InstanceServer::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < kShow.size()) return;
            if (socket->read(kShow.size()) != kShow) {
                socket->abort();
                return;
            }
            socket->write(kShown);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT showRequested();
        });
    }
}

void RaiseProgramWindow()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue; // a minimised window counts as shown
            if (qobject_cast<QMainWindow*>(w)) {
                window = w;
                break;
            }
            if (!window && w->isWindow() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
                window = w;
        }
    }
    if (!window) return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
