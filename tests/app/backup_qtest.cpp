// Automatic backups and "从备份恢复…" from the main window.

#include "app/AutoBackup.h"
#include "app/MainFrm.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/base/IniHelper.h"
#include "core/db/Query.h"
#include "support/TestEnv.h"
#include "support/WindowTestEnv.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Builds an account whose ID, name and status are fixed and whose power varies. The power arrives
// as UTF-8 bytes of a plain literal, so it needs fromUtf8 to match the Chinese text the window
// compares.
TUser user(const char* power)
{
    return TUser{QStringLiteral("1"), QStringLiteral("王主管"), {}, QString::fromUtf8(power), QStringLiteral("有效")};
}

// An empty result also reads as 0, because value(0) then yields an empty string and toInt turns
// that into 0.
int receipts() { return GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt(); }

// Each call needs a receipt number; status, total and actual amount are the same for all rows. The
// tests use it as the change that makes a new backup due.
bool storeReceipt(const QString& no)
{
    return InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, Total, Actual) "
                                    "values (0, '正常', ?, 1, 1)"),
                     {no});
}

// Waits for the running backup and lets its result reach the window.
void settle(TAutoBackup* backup)
{
    // On a timeout this macro records the failure and leaves settle, so the wait for the result
    // below is skipped.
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
        // The environment goes first, while the clock is still pinned; the null time then
        // withdraws the pinned clock.
        env.reset();
        SetClock(QDateTime());
    }

    void signInBacksUpThenOnlyAfterChanges()
    {
        AppState::CurrentUser = user("管理员");
        TfrmMain main;
        TAutoBackup* backup = main.autoBackup();
        // A short interval lets several timer ticks fall into the 300 ms wait below.
        backup->setInterval(50);
        main.startAutoBackup();
        settle(backup);
        QCOMPARE(ListBackups(BackupFolder()).size(), 1);
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                 QStringLiteral("最近备份: 2026-12-14 08:00"));

        // No change: the timer makes no further backup.
        QTest::qWait(300);
        // A tick might have just begun a backup; counting before it ends could miss the extra
        // file.
        settle(backup);
        QCOMPARE(ListBackups(BackupFolder()).size(), 1);
        // A stored receipt: the next tick backs it up.
        SetClock(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
        // The clock has moved to 09:00 before the row is stored, so the second backup carries a
        // different time from the 08:00 one.
        QVERIFY(storeReceipt(QStringLiteral("N1")));
        QTRY_COMPARE_WITH_TIMEOUT(ListBackups(BackupFolder()).size(), 2, 30000);
        // The second file can show up in the list before the run has finished, hence another
        // settle before the file is opened.
        settle(backup);
        qint64 count = 0;
        // The list must have the newest backup first: the 09:00 file holds one receipt, while the
        // 08:00 file was made before any was stored.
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
        // The stamp lies 77 days ahead of the pinned clock.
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
        // The backup is taken with three receipts, R0 to R2. R3 follows, so the live data has four
        // and a restore shows as a drop to three.
        for (int i = 0; i < 3; ++i) QVERIFY(storeReceipt(QStringLiteral("R%1").arg(i)));
        const QString path =
            MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(), QDateTime(QDate(2026, 12, 1), QTime(7, 0, 0)), nullptr);
        QVERIFY(!path.isEmpty());
        QVERIFY(storeReceipt(QStringLiteral("R3")));

        {
            // The inner block destroys this window before the registry is reset and the next main
            // window is built.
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
        // File name and answer are queued before the trigger, since the action asks for both
        // before it returns.
        Messages::setNextAnswer(false);
        restore->trigger();
        QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        // Time and count come from the chosen backup: it has 3 receipts while the live database
        // has 4.
        QVERIFY2(shown[0].text.contains(QStringLiteral("备份时间：2026-12-01 07:00:00")), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(QStringLiteral("收据数量：3")), qPrintable(shown[0].text));
        QCOMPARE(receipts(), 4);

        Messages::setNextFileName(path);
        Messages::setNextAnswer(true);
        restore->trigger();
        shown = Messages::takeShown();
        // The first message is the question, the second the result.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].text, QStringLiteral("已从备份恢复，共 3 张收据"));
        QCOMPARE(receipts(), 3);
        QCOMPARE(ListBackups(BackupFolder()).size(), 2); // the data before the restore
    }

    // Damage beyond the first page passes the sign-in; the check after it finds
    // it, says so once with the way out, and does not blame the backup folder.
    void aDamagedFileIsFoundAfterSignInAndRestoredFromTheBox()
    {
        for (int i = 0; i < 20; ++i) QVERIFY(storeReceipt(QStringLiteral("D%1").arg(i)));
        const QString good = MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(),
                                        QDateTime(QDate(2026, 12, 13), QTime(7, 0, 0)), nullptr);
        QVERIFY(!good.isEmpty());
        QVERIFY(TestEnv::damageTablePage(QStringLiteral("tb_ReceiptMain")) > 1);

        AppState::CurrentUser = user("超级管理员");
        TfrmMain main;
        QSignalSpy failures(main.autoBackup(), &TAutoBackup::failedFirstTime);
        // 从备份恢复… in the box, then the backup, its confirmation, done.
        Messages::setNextChoice(0);
        Messages::setNextFileName(good);
        Messages::setNextAnswer(true);
        main.startAutoBackup();
        settle(main.autoBackup());
        QList<Messages::Shown> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown << Messages::takeShown(), shown.size() >= 3), 10000);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].caption, QStringLiteral("数据库文件已损坏"));
        QVERIFY2(shown[0].text.contains(QDir::toNativeSeparators(DatabasePath())), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.endsWith(QStringLiteral("[从备份恢复…|稍后]")), qPrintable(shown[0].text));
        QCOMPARE(shown[2].text, QStringLiteral("已从备份恢复，共 20 张收据"));
        QCOMPARE(failures.size(), 0);
        QCOMPARE(receipts(), 20);
        // The damaged file was kept byte for byte; the panel shows the backups as they are.
        QCOMPARE(QDir(BackupFolder()).entryList({QStringLiteral("Data-*-damaged.dll")}, QDir::Files).size(), 1);
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                 QStringLiteral("最近备份: 2026-12-13 07:00"));
    }

    // Met first by a window's query: the damage box in the program's words, not
    // the engine's error report beside it; later failures say it the same way.
    void aQueryThatMeetsDamageShowsTheDamageBoxOnce()
    {
        for (int i = 0; i < 20; ++i) QVERIFY(storeReceipt(QStringLiteral("E%1").arg(i)));
        QVERIFY(TestEnv::damageTablePage(QStringLiteral("tb_ReceiptMain")) > 1);
        AppState::CurrentUser = user("管理员");
        TfrmMain main;
        Query q;
        QVERIFY(!GetQuery(q, QStringLiteral("select * from tb_ReceiptMain")));
        QList<Messages::Shown> shown;
        QTRY_VERIFY((shown << Messages::takeShown(), !shown.isEmpty()));
        QCOMPARE(shown.size(), 1);
        // Not the super administrator: told whom to ask, the engine's words under 详细信息.
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据库文件已损坏")), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(QStringLiteral("超级管理员")), qPrintable(shown[0].text));
        QVERIFY2(shown[0].details.contains(QStringLiteral("malformed")), qPrintable(shown[0].details));
        QVERIFY(env->takeReports().empty());
        QVERIFY(!GetQuery(q, QStringLiteral("select * from tb_ReceiptMain")));
        QTest::qWait(50);
        QVERIFY(Messages::takeShown().isEmpty());
        const auto reports = env->takeReports();
        QCOMPARE(int(reports.size()), 1);
        QVERIFY2(reports.front().second.startsWith(QStringLiteral("数据库文件已损坏")), qPrintable(reports.front().second));
    }

    // The hourly timer does not run inside the confirmation box, and the
    // status bar shows the backups as they are after the restore.
    void theTimerIsStoppedForTheWholeRestore()
    {
        for (int i = 0; i < 3; ++i) QVERIFY(storeReceipt(QStringLiteral("T%1").arg(i)));
        const QString path =
            MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(), QDateTime(QDate(2026, 12, 1), QTime(7, 0, 0)), nullptr);
        QVERIFY(!path.isEmpty());
        AppState::CurrentUser = user("超级管理员");
        TfrmMain main;
        main.startAutoBackup();
        settle(main.autoBackup());
        QVERIFY(main.autoBackup()->timerActive());
        QList<bool> activeAtBoxes;
        Messages::setOnShown([&](const Messages::Shown&) { activeAtBoxes << main.autoBackup()->timerActive(); });
        Messages::setNextFileName(path);
        Messages::setNextAnswer(true);
        SetClock(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0)));
        main.findChild<QAction*>(QStringLiteral("mniRestoreBackup"))->trigger();
        Messages::setOnShown(nullptr);
        QCOMPARE(activeAtBoxes, (QList<bool>{false, false})); // the confirmation and the outcome
        QVERIFY(main.autoBackup()->timerActive());
        QCOMPARE(receipts(), 3);
        // The data before the restore was kept at 10:30: the newest backup now.
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                 QStringLiteral("最近备份: 2026-12-14 10:30"));
    }

    void eachBackupGoesToTheSecondPlaceAndAFailureThereOnlyShowsInThePanel()
    {
        const QString stick = env->dir() + QStringLiteral("usb");
        QVERIFY(WriteIniString(QStringLiteral("Main"), QStringLiteral("BackupCopyFolder"), stick, CONFIG_INI));
        AppState::CurrentUser = user("管理员");
        {
            TfrmMain main;
            main.startAutoBackup();
            settle(main.autoBackup());
            QCOMPARE(ListBackups(BackupCopyFolder()).size(), 1);
            QCOMPARE(main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"))->text(),
                     QStringLiteral("最近备份: 2026-12-14 08:00"));
        }
        // The stick is gone: a file stands where its folder was.
        WindowRegistry::reset();
        QVERIFY(QDir(stick).removeRecursively());
        QFile blocker(stick);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SetClock(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
        TfrmMain main;
        QSignalSpy failures(main.autoBackup(), &TAutoBackup::failedFirstTime);
        main.startAutoBackup();
        settle(main.autoBackup());
        auto* panel = main.findChild<QLabel*>(QStringLiteral("StatusPanelBackup"));
        QCOMPARE(panel->text(), QStringLiteral("最近备份: 2026-12-15 08:00（副本失败）"));
        QVERIFY2(panel->toolTip().contains(QStringLiteral("备份副本目录")), qPrintable(panel->toolTip()));
        QCOMPARE(failures.size(), 0);
        QVERIFY(Messages::takeShown().isEmpty()); // the desk goes on undisturbed
        QCOMPARE(ListBackups(BackupFolder()).size(), 2);
    }
};

QTEST_MAIN(BackupWindowTest)
#include "backup_qtest.moc"
