// Automatic backups and "从备份恢复…" from the main window.

#include "app/AutoBackup.h"
#include "app/MainFrm.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/Backup.h"
#include "support/WindowTestEnv.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
TUser user(const char* power)
{
    return TUser{QStringLiteral("1"), QStringLiteral("王主管"), {}, QString::fromUtf8(power), QStringLiteral("有效")};
}

int receipts() { return GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt(); }

bool storeReceipt(const QString& no)
{
    return InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, Total, Actual) "
                                    "values (0, '正常', ?, 1, 1)"),
                     {no});
}

// Waits for the running backup and lets its result reach the window.
void settle(TAutoBackup* backup)
{
    QTRY_VERIFY_WITH_TIMEOUT(!backup->isRunning(), 30000);
    backup->waitForIdle();
}
} // namespace

class BackupWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        SetClock(QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0)));
    }
    void cleanup()
    {
        env.reset();
        SetClock(QDateTime());
    }

    void signInBacksUpThenOnlyAfterChanges()
    {
        AppState::CurrentUser = user("管理员");
        TfrmMain main;
        TAutoBackup* backup = main.autoBackup();
        backup->setInterval(50);
        main.startAutoBackup();
        settle(backup);
        QCOMPARE(ListBackups(BackupFolder()).size(), 1);
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                 QStringLiteral("最近备份: 2026-12-14 08:00"));

        // No change: the timer makes no further backup.
        QTest::qWait(300);
        settle(backup);
        QCOMPARE(ListBackups(BackupFolder()).size(), 1);
        // A stored receipt: the next tick backs it up.
        SetClock(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
        QVERIFY(storeReceipt(QStringLiteral("N1")));
        QTRY_COMPARE_WITH_TIMEOUT(ListBackups(BackupFolder()).size(), 2, 30000);
        settle(backup);
        qint64 count = 0;
        QVERIFY(VerifyDatabaseFile(ListBackups(BackupFolder()).first().path, DatabaseKey().toUtf8(), &count, nullptr));
        QCOMPARE(count, 1);
        QVERIFY(Messages::takeShown().isEmpty()); // nothing stopped the desk
    }

    void aYoungBackupIsNotRepeatedAtSignIn()
    {
        QVERIFY(!MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(),
                            QDateTime(QDate(2026, 12, 13), QTime(20, 0, 0)), nullptr)
                     .isEmpty());
        AppState::CurrentUser = user("管理员");
        TfrmMain main;
        main.startAutoBackup();
        settle(main.autoBackup()); // the check of the file alone
        QCOMPARE(ListBackups(BackupFolder()).size(), 1);
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                 QStringLiteral("最近备份: 2026-12-13 20:00"));
    }

    // The clock was set ahead for a backup, then corrected: that backup is not
    // the newest, so the sign-in still backs up, and it is kept.
    void aBackupNamedInTheFutureDoesNotStopTheSignInBackup()
    {
        const QString ahead = MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(),
                                         QDateTime(QDate(2027, 3, 1), QTime(9, 0, 0)), nullptr);
        QVERIFY(!ahead.isEmpty());
        AppState::CurrentUser = user("管理员");
        TfrmMain main;
        main.startAutoBackup();
        settle(main.autoBackup());
        QCOMPARE(ListBackups(BackupFolder()).size(), 2);
        QVERIFY(QFile::exists(ahead));
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                 QStringLiteral("最近备份: 2026-12-14 08:00"));
    }

    void aFailedBackupIsReportedOnceAndWorkGoesOn()
    {
        // The backup folder cannot be made: a file stands in its place.
        QVERIFY(QDir().mkpath(BackupRootFolder()));
        QFile blocker(BackupFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppState::CurrentUser = user("管理员");
        TfrmMain main;
        QSignalSpy failures(main.autoBackup(), &TAutoBackup::failedFirstTime);
        main.autoBackup()->setInterval(50);
        main.startAutoBackup();
        settle(main.autoBackup());
        QVERIFY(storeReceipt(QStringLiteral("N2")));
        QTest::qWait(300);
        settle(main.autoBackup());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(), QStringLiteral("自动备份失败"));
        QCOMPARE(receipts(), 1);
    }

    void restoreIsForTheSuperAdministratorAndAsksFirst()
    {
        for (int i = 0; i < 3; ++i) QVERIFY(storeReceipt(QStringLiteral("R%1").arg(i)));
        const QString path =
            MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(), QDateTime(QDate(2026, 12, 1), QTime(7, 0, 0)), nullptr);
        QVERIFY(!path.isEmpty());
        QVERIFY(storeReceipt(QStringLiteral("R3")));

        {
            AppState::CurrentUser = user("管理员");
            TfrmMain main;
            QVERIFY(!main.findChild<QAction*>(QStringLiteral("mniRestoreBackup"))->isVisible());
        }
        WindowRegistry::reset();
        AppState::CurrentUser = user("超级管理员");
        TfrmMain main;
        auto* restore = main.findChild<QAction*>(QStringLiteral("mniRestoreBackup"));
        QVERIFY(restore->isVisible());

        // Answered No: nothing changes.
        Messages::setNextFileName(path);
        Messages::setNextAnswer(false);
        restore->trigger();
        QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(QStringLiteral("备份时间：2026-12-01 07:00:00")), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(QStringLiteral("收据数量：3")), qPrintable(shown[0].text));
        QCOMPARE(receipts(), 4);

        Messages::setNextFileName(path);
        Messages::setNextAnswer(true);
        restore->trigger();
        shown = Messages::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].text, QStringLiteral("已从备份恢复，共 3 张收据"));
        QCOMPARE(receipts(), 3);
        QCOMPARE(ListBackups(BackupFolder()).size(), 2); // the data before the restore
    }
};

QTEST_MAIN(BackupWindowTest)
#include "backup_qtest.moc"
