#include "app/AutoBackup.h"
#include "core/db/PgStore.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/Backup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <sqlcipher/sqlite3.h>

namespace {
constexpr int kHour = 60 * 60 * 1000;
} // namespace

TAutoBackup::TAutoBackup(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kHour);
    connect(m_timer, &QTimer::timeout, this, &TAutoBackup::tick);
}

TAutoBackup::~TAutoBackup()
{
    m_cancel = true;
    join();
}

void TAutoBackup::join()
{
    if (m_thread.joinable()) m_thread.join();
}

void TAutoBackup::setInterval(int msec) { m_timer->setInterval(msec); }

void TAutoBackup::start()
{
    if (UsingPostgres()) {
        // The server's data is backed up on the server (pg_dump), not by each desk.
        m_status = QStringLiteral("备份: 由数据库服务器负责");
        Q_EMIT statusChanged(m_status);
        return;
    }
    // A backup named in the future (the clock was set ahead, then corrected) is
    // not the newest: the day's backup still runs.
    const BackupFile newest = NewestBackup(ListBackups(BackupFolder()), Now());
    if (newest.made.isValid()) {
        m_status = QStringLiteral("最近备份: ") + newest.made.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        Q_EMIT statusChanged(m_status);
    }
    if (!newest.made.isValid() || newest.made.secsTo(Now()) >= 24 * 60 * 60)
        backupNow();
    else if (sqlite3* db = Connection()) {
        // Recent enough: the next one follows the next change.
        m_db = db;
        m_changes = sqlite3_total_changes(db);
    }
    m_timer->start();
}

void TAutoBackup::tick()
{
    sqlite3* db = Connection();
    if (!db || (db == m_db && sqlite3_total_changes(db) == m_changes)) return;
    backupNow();
}

bool TAutoBackup::backupNow()
{
    if (m_running) return false;
    join();
    // Read on this thread: the settings and the change count as the copy starts.
    sqlite3* db = Connection();
    m_db = db;
    m_changes = db ? sqlite3_total_changes(db) : -1;
    const QString source = DatabasePath();
    const QByteArray key = KeyInForce();
    const QString folder = BackupFolder();
    const QDateTime moment = Now();
    m_running = true;
    m_cancel = false;
    m_thread = std::thread([this, source, key, folder, moment] {
        QString error;
        const QString path = MakeBackup(source, key, folder, moment, &error, &m_cancel);
        QMetaObject::invokeMethod(
            this, [this, path, error] { done(path, error); }, Qt::QueuedConnection);
        m_running = false;
    });
    return true;
}

void TAutoBackup::waitForIdle()
{
    join();
    // The result posted by the thread is handled here, not after a restore.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TAutoBackup::done(const QString& path, const QString& error)
{
    if (!path.isEmpty()) {
        RotateBackups(BackupFolder(), BackupRetentionSettings(), Now(), path);
        m_failing = false;
        m_status = QStringLiteral("最近备份: ") +
                   BackupMoment(QFileInfo(path).fileName()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    } else {
        // Next change tries again.
        m_changes = -1;
        m_status = QStringLiteral("自动备份失败");
        if (!m_failing && !m_cancel) Q_EMIT failedFirstTime(error);
        m_failing = true;
    }
    Q_EMIT statusChanged(m_status);
    Q_EMIT finished(path, error);
}
