// The start-up check before the sign-in window: one box per fault, 退出 or
// 从备份恢复, and nothing created in place of a missing file.

#include "app/StartupCheck.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DbEncryption.h"
#include "core/base/IniHelper.h"
#include "support/FailingVfs.h"
#include "support/WindowTestEnv.h"
#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sqlcipher/sqlite3.h>

class StartupTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    // An empty result also reads as 0, because value(0) of an empty list is an empty text; the
    // tests therefore compare with counts above zero.
    int receipts() { return GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt(); }

private Q_SLOTS:
    void init() { env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser); }
    // Ends the old environment before init builds the next one; the assignment in init alone would
    // build the new one while the old still lived.
    void cleanup() { env.reset(); }

    void aWholeDatabaseSaysNothing()
    {
        QVERIFY(CheckDatabaseAtStart());
        QVERIFY(Messages::takeShown().isEmpty());
    }

    void aMissingFileOffersARestoreOrExit()
    {
        // Two receipts, so that the count after the restore tells the backup's data from a new,
        // empty database.
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values ('K1'), ('K2')")));
        const QString backup = MakeBackup(DatabasePath(), DatabaseKey().toUtf8(), BackupFolder(), Now(), nullptr);
        QVERIFY(!backup.isEmpty());
        // The connection has to let go of the file first: Windows refuses to remove a database
        // that is still open.
        CloseConnection();
        QVERIFY(QFile::remove(env->dbPath()));

        // The choice is the button's position in the box, counted from 0: here 0 restores and 1
        // exits.
        Messages::setNextChoice(1); // 退出
        QVERIFY(!CheckDatabaseAtStart());
        QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("无法打开数据库"));
        QVERIFY(shown[0].text.contains(QStringLiteral("找不到数据库文件")));
        // The recorded text ends with the button captions in brackets, so this checks both the
        // buttons and their order.
        QVERIFY(shown[0].text.endsWith(QStringLiteral("[从备份恢复…|退出]")));
        QVERIFY(!QFile::exists(env->dbPath()));

        Messages::setNextChoice(0);
        Messages::setNextFileName(backup);
        QVERIFY(CheckDatabaseAtStart());
        shown = Messages::takeShown();
        // The fault box comes first and the success message second; the box from the first attempt
        // was already taken above.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].text, QStringLiteral("已从备份恢复数据库"));
        QCOMPARE(receipts(), 2);
    }

    // A new installation (no database, no key of its own, no backups) gets a
    // random key and a database made with it; without the key the file stays shut.
    void aFirstStartMakesTheDatabaseWithAKeyOfItsOwn()
    {
        CloseConnection();
        QVERIFY(QFile::remove(env->dbPath()));
        // The prepared environment has a key of its own, so the key must go as well as the file
        // before this counts as a new installation.
        QVERIFY(DeleteIniKey(QStringLiteral("Main"), QStringLiteral("DBKey"), CONFIG_INI));
        QVERIFY(CheckDatabaseAtStart());
        QVERIFY(Messages::takeShown().isEmpty());
        const QString key = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), CONFIG_INI);
        QCOMPARE(key.size(), 64);
        QVERIFY(key != DefaultDBKey());
        QCOMPARE(GetValueList(QStringLiteral("select count(*) from tb_User")), QStringList{QStringLiteral("1")});
        // The delivered key is the one candidate offered, and it must not open the new file.
        QVERIFY(!KeyThatOpens(env->dbPath(), {DefaultDBKey().toUtf8()}));
    }

    // A backup from another computer: its key is asked for, and it comes back
    // under this installation's key.
    void aBackupUnderAnotherKeyAsksForIt()
    {
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values ('K1')")));
        CloseConnection();
        const QString other = env->dir() + QStringLiteral("other.dll");
        const QByteArray otherKey("the-other-school");
        // Writes a copy of the closed database under the second key, while the original is still
        // there to read.
        ExportDatabaseFile(env->dbPath(), DatabaseKey().toUtf8(), other, otherKey);
        QVERIFY(QFile::remove(env->dbPath()));

        const QString wrong = QStringLiteral("not-it");
        Messages::setNextChoice(0);
        Messages::setNextFileName(other);
        Messages::setNextInput(&wrong);
        // Choices queue up: 0 answers the first box, and 1 answers the box that returns after the
        // wrong key.
        Messages::setNextChoice(1); // then 退出
        QVERIFY(!CheckDatabaseAtStart());
        QList<Messages::Shown> shown = Messages::takeShown();
        // Looks for the refusal anywhere in the list, since its position among the boxes does not
        // matter here.
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const Messages::Shown& m) {
            return m.text == QStringLiteral("所选备份不能恢复：输入的密钥打不开它，或备份文件已损坏");
        }));
        QVERIFY(!QFile::exists(env->dbPath()));

        const QString right = QString::fromUtf8(otherKey);
        Messages::setNextChoice(0);
        Messages::setNextFileName(other);
        Messages::setNextInput(&right);
        QVERIFY(CheckDatabaseAtStart());
        shown = Messages::takeShown();
        QCOMPARE(shown.last().text, QStringLiteral("已从备份恢复数据库"));
        QCOMPARE(receipts(), 1);
        QVERIFY(KeyThatOpens(env->dbPath(), {DatabaseKey().toUtf8()}));
        // The restore rewrites the data under this installation's key, so the key of the backup no
        // longer opens the result.
        QVERIFY(!KeyThatOpens(env->dbPath(), {otherKey}));
    }

    void aDamagedFileDefaultsToExit()
    {
        CloseConnection();
        QFile f(env->dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("x");
        // Closing flushes the single byte to disk before the check reads the file.
        f.close();
        QVERIFY(!CheckDatabaseAtStart()); // the default answer is the last button
        const QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.contains(QStringLiteral("不是本程序的数据库文件")));
        QVERIFY(shown[0].text.endsWith(QStringLiteral("[从备份恢复…|退出]")));
        QCOMPARE(QFile(env->dbPath()).size(), 1); // left as it was
    }

    // A full disk: an older backup put in place of the file would lose good
    // receipts, so the box offers only 退出, with the engine's words under 详细信息.
    void aFullDiskOffersNoRestoreAndGivesTheEnginesWords()
    {
        const FailingVfs full(FailingVfs::ShmMap, SQLITE_IOERR_SHMSIZE);
        QVERIFY(!CheckDatabaseAtStart());
        const QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.contains(QStringLiteral("磁盘已满")));
        QVERIFY(shown[0].text.endsWith(QStringLiteral("[退出]")));
        QVERIFY(shown[0].details.contains(QStringLiteral("SQLITE_IOERR_SHMSIZE (4874): disk I/O error")));

        // The box as it is shown outside test mode.
        Messages::setTestMode(false);
        QStringList buttons;
        QString details;
        QTimer::singleShot(0, [&buttons, &details] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            details = box->detailedText();
            QAbstractButton* exit = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                if (b->text() == QStringLiteral("退出")) exit = b;
            }
            QVERIFY(exit);
            exit->click();
        });
        QVERIFY(!CheckDatabaseAtStart());
        QVERIFY2(!buttons.contains(QStringLiteral("从备份恢复…")), qPrintable(buttons.join(u'|')));
        QVERIFY(buttons.contains(QStringLiteral("退出")));
        QVERIFY2(details.contains(QStringLiteral("SQLITE_IOERR_SHMSIZE (4874): disk I/O error")),
                 qPrintable(details));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_qtest.moc"
