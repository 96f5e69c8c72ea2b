// The entry window on the shared store when the connection is lost during a
// save: one box that says whether the receipt was stored, the engine's words
// behind its details.

#include "EntryHarness.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/PgFaults.h"
#include "support/TestEnv.h"
#include "support/WindowTestEnv.h"
#include "widgets/LookupComboBox.h"
#include "widgets/Messages.h"
#include "windows/receipts/EditFrm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

using namespace entry;

// Types a one-line receipt into the entry window, presses save while a fault cuts the connection,
// and compares the single message box with what the store really holds. The two tests place the
// loss on either side of the commit: after it the receipt exists and the user must be told so,
// before it nothing is stored and the user is asked to save again. Both need the shared server
// store and are skipped without it.
class SaveLostTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    std::unique_ptr<QTabWidget> host;
    // Set by openEntryWindow() and not owned here; it is cleared in cleanup() once the host is
    // gone.
    TfrmEdit* frm = nullptr;

    int receipts() { return GetValueList(QStringLiteral("select count(*) from tb_ReceiptMain")).value(0).toInt(); }

    // A receipt of one line, then the save button; what was shown.
    QList<Messages::Shown> typeAndSave()
    {
        frm = openEntryWindow(host);
        child<TLookupComboBox>(frm, "cbbStudentName")->setEditText(QStringLiteral("张三"));
        QTableWidget* g = child<QTableWidget>(frm, "sgAdd");
        typeCell(g, 0, 1, QStringLiteral("X01"));
        typeCell(g, 0, 2, QStringLiteral("学费"));
        typeCell(g, 0, 4, QStringLiteral("1"));
        typeCell(g, 0, 5, QStringLiteral("120"));
        // Drops whatever was shown while typing, so the returned list holds only the boxes of the
        // save.
        Messages::takeShown();
        child<QPushButton>(frm, "btnSave")->click();
        return Messages::takeShown();
    }

private Q_SLOTS:
    void init()
    {
        if (!TestEnv::sharedStore()) QSKIP("no server: TALLYFERN_TEST_PG is not set");
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
    }
    void cleanup()
    {
        // The window goes before the environment it works on.
        host.reset();
        frm = nullptr;
        env.reset();
    }

    void aLostAnswerToTheCommitIsSaidToBeSaved()
    {
        // Only the reply is lost. The commit itself takes effect, as the count of one receipt
        // below confirms.
        PgFaults::loseNextCommitReply();
        const auto shown = typeAndSave();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().caption, QStringLiteral("完成"));
        // Read from the store, because the window has already moved on to the next number.
        const QString no = GetValueList(QStringLiteral("select ReceiptNO from tb_ReceiptMain")).value(0);
        QCOMPARE(shown.first().text, QStringLiteral("与数据库的连接中断，但单据已保存：单据号 %1").arg(no));
        QCOMPARE(receipts(), 1);
        // Ready for the next receipt: nothing is left to save again.
        QVERIFY(child<QLineEdit>(frm, "edtReceiptNo")->text() != no);
        // A cleared grid may hold no item in this cell or an item with empty text; both count as
        // empty.
        const QTableWidgetItem* name = child<QTableWidget>(frm, "sgAdd")->item(0, 2);
        QVERIFY(!name || name->text().isEmpty());
    }

    void aConnectionLostBeforeTheCommitIsSaidNotToBeSaved()
    {
        // The trigger ends its own server session when the detail line is inserted. The
        // transaction is still open then, so the server rolls back the main row with it and the
        // count stays 0.
        QVERIFY(TestEnv::asOwner(QStringLiteral(
                    "create function end_session() returns trigger language plpgsql as $$ begin "
                    "perform pg_terminate_backend(pg_backend_pid()); return new; end $$; "
                    "create trigger end_session before insert on tb_ReceiptDetail for each row "
                    "execute function end_session()")) >= 0);
        const auto shown = typeAndSave();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().caption, QStringLiteral("错误"));
        QCOMPARE(shown.first().text, QStringLiteral("连接数据库失败，这张单据没有保存，请稍后重新保存。"));
        // The server's own wording belongs in the details, while the visible text stays the plain
        // sentence.
        QVERIFY2(shown.first().details.contains(QStringLiteral("terminat")), qPrintable(shown.first().details));
        QCOMPARE(receipts(), 0);
    }
};

QTEST_MAIN(SaveLostTest)
#include "save_lost_qtest.moc"
