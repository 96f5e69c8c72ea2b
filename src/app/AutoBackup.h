#pragma once
// Automatic backups while the program runs: one after sign-in when the newest
// backup is older than a day, then at most once an interval while receipts
// change. Each runs on a thread of its own with its own connection, so the front
// desk never waits; a failure is reported once and never stops work. After
// sign-in the same thread first runs the engine's quick check of the whole file,
// so that damage is found before an operator meets it. Each backup is also
// copied to the second folder when one is set; a failure there shows only in
// the status text.

#include <QDateTime>
#include <QObject>
#include <atomic>
#include <thread>

class QTimer;
struct sqlite3;

class TAutoBackup : public QObject
{
    Q_OBJECT
public:
    explicit TAutoBackup(QObject* parent = nullptr);
    // Cancels a running backup (it stops within a step) and waits for it.
    ~TAutoBackup() override;

    // After sign-in: the quick check, and a backup now when none is younger than a day; then the timer.
    void start();
    void setInterval(int msec);
    // A backup now, unless one is running; false when one was running.
    bool backupNow();
    bool isRunning() const { return m_running.load(); }
    // Waits for a running backup to end (before a restore replaces the file).
    void waitForIdle();
    // A restore stops the timer for its whole length and starts it again after.
    void pause();
    void resume();
    bool timerActive() const;
    // Text for the status bar: the newest backup, or the failure; the details
    // (a failed copy to the second folder) for its tooltip.
    QString statusText() const { return m_status; }
    QString statusDetails() const { return m_details; }
    // Reads the newest backup again (after a restore).
    void refreshStatus();

Q_SIGNALS:
    // path empty: failed, with error; reported once per failure streak.
    void finished(const QString& path, const QString& error);
    void statusChanged(const QString& text);
    // A failure of the backup folder or the copy; not sent for a damaged database,
    // which goes to the damage handler instead.
    void failedFirstTime(const QString& error);

private:
    struct Outcome
    {
        QString path;
        QString error;
        QString copyError;
        QString damage; // what the engine found damaged in the database
    };
    void run(bool check, bool backup);
    void tick();
    void done(const Outcome& outcome);
    void join();

    QTimer* m_timer;
    std::thread m_thread;
    std::atomic_bool m_running{false};
    std::atomic_bool m_cancel{false};
    bool m_paused = false;
    bool m_wasActive = false;
    // Connection and its change count at the last backup: a change since means receipts changed.
    sqlite3* m_db = nullptr;
    qint64 m_changes = -1;
    bool m_failing = false;
    QString m_status;
    QString m_details;
};
