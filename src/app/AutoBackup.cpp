#include "app/AutoBackup.h"
#include "core/db/PgStore.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DamageWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <sqlcipher/sqlite3.h>

namespace {
constexpr int kHour = 60 * 60 * 1000;

QString newestText(const QDateTime& made)
{
    return QStringLiteral("最近备份: ") + made.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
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

void TAutoBackup::pause()
{
    if (m_paused) return;
    m_paused = true;
    m_wasActive = m_timer->isActive();
    m_timer->stop();
    waitForIdle();
}

void TAutoBackup::resume()
{
    if (!m_paused) return;
    m_paused = false;
    if (m_wasActive) m_timer->start();
}

bool TAutoBackup::timerActive() const { return m_timer->isActive(); }

void TAutoBackup::refreshStatus()
{
    if (UsingPostgres()) return;
    const BackupFile newest = NewestBackup(ListBackups(BackupFolder()), Now());
    m_status = newest.made.isValid() ? newestText(newest.made) : QString();
    m_details.clear();
    // The restored file's changes count from here.
    m_db = nullptr;
    m_changes = -1;
    Q_EMIT statusChanged(m_status);
}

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
        m_status = newestText(newest.made);
        Q_EMIT statusChanged(m_status);
    }
    const bool due = !newest.made.isValid() || newest.made.secsTo(Now()) >= 24 * 60 * 60;
    if (!due)
        if (sqlite3* db = Connection()) {
            // Recent enough: the next one follows the next change.
            m_db = db;
            m_changes = sqlite3_total_changes(db);
        }
    run(true, due);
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
    run(false, true);
    return true;
}

void TAutoBackup::run(bool check, bool backup)
{
    join();
    // Read on this thread: the settings and the change count as the copy starts.
    if (backup) {
        sqlite3* db = Connection();
        m_db = db;
        m_changes = db ? sqlite3_total_changes(db) : -1;
    }
    const QString source = DatabasePath();
    const QByteArray key = KeyInForce();
    const QString folder = BackupFolder();
    const QString copyFolder = BackupCopyFolder();
    const BackupRetention rule = BackupRetentionSettings();
    const QDateTime moment = Now();
    m_running = true;
    m_cancel = false;
    m_thread = std::thread([this, check, backup, source, key, folder, copyFolder, rule, moment] {
        Outcome out;
        QString problem;
        if (check && QuickCheckDatabaseFile(source, key, &problem, &m_cancel) == FileCheck::Damaged)
            out.damage = problem;
        else if (backup) {
            bool damaged = false;
            out.path = MakeBackup(source, key, folder, moment, &out.error, &m_cancel, &damaged);
            if (damaged) out.damage = out.error;
            // A slow stick or share holds up only this thread.
            if (!out.path.isEmpty() && !copyFolder.isEmpty() && !m_cancel)
                CopyBackupTo(out.path, copyFolder, rule, moment, &out.copyError);
        }
        if (check || backup)
            QMetaObject::invokeMethod(
                this, [this, out] { done(out); }, Qt::QueuedConnection);
        m_running = false;
    });
}

void TAutoBackup::waitForIdle()
{
    join();
    // The result posted by the thread is handled here, not after a restore.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TAutoBackup::done(const Outcome& out)
{
    if (!out.damage.isEmpty()) {
        // The database itself is damaged: said once with the way out, not
        // blamed on the backup folder.
        m_changes = -1;
        m_status = QStringLiteral("自动备份失败：数据库文件已损坏");
        m_details = out.damage;
        NoteDatabaseDamage(out.damage);
        Q_EMIT statusChanged(m_status);
        Q_EMIT finished(QString(), out.damage);
        return;
    }
    if (out.path.isEmpty() && out.error.isEmpty()) return; // the check alone, and it passed
    if (!out.path.isEmpty()) {
        RotateBackups(BackupFolder(), BackupRetentionSettings(), Now(), out.path);
        m_failing = false;
        m_status = newestText(BackupMoment(QFileInfo(out.path).fileName()));
        m_details.clear();
        if (!out.copyError.isEmpty()) {
            m_status += QStringLiteral("（副本失败）");
            m_details = out.copyError;
        }
    } else {
        // Next change tries again.
        m_changes = -1;
        m_status = QStringLiteral("自动备份失败");
        m_details = out.error;
        if (!m_failing && !m_cancel) Q_EMIT failedFirstTime(out.error);
        m_failing = true;
    }
    Q_EMIT statusChanged(m_status);
    Q_EMIT finished(out.path, out.error);
}
