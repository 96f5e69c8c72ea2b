// The developer console: the table list with creation statements, running a
// typed statement, and refreshing the list.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "windows/masterdata/DeveloperFrm.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/ReceiptStore.h"
#include "widgets/Messages.h"
#include "support/WindowTestEnv.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {
// The tables the schema file creates, plus the one SQLite keeps for AUTOINCREMENT.
QStringList schemaTables()
{
    // An unreadable schema file gives an empty list, which the size check in the table test turns
    // into a failure.
    QFile f(QStringLiteral(TF_SCHEMA_FILE));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList out{QStringLiteral("sqlite_sequence")};
    // MultilineOption lets ^ match at the start of each line, so only statements that begin a line
    // count. "CREATE TABLE IF NOT EXISTS tb_Status (" yields tb_Status.
    static const QRegularExpression re(QStringLiteral(R"(^CREATE TABLE\s+(?:IF NOT EXISTS\s+)?(\w+))"),
                                       QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
} // namespace

// Each test runs on its own environment and its own console window. Widgets are reached by object
// name, so renaming one in the form breaks these tests at run time, not at compile time.
class DeveloperTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    std::unique_ptr<TfrmDeveloper> w;

    // Gives null when no descendant has both this type and this name; the callers use the result
    // unchecked.
    template <class T> T* child(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
    QStringList treeNames()
    {
        auto* tv = child<QTreeWidget>("tv");
        QStringList out;
        for (int i = 0; i < tv->topLevelItemCount(); ++i)
            out << tv->topLevelItem(i)->text(0);
        return out;
    }
    // Replaces whatever the box held and presses the button. The click is delivered synchronously,
    // so the outcome can be checked as soon as this returns.
    void run(const QString& sql)
    {
        child<QPlainTextEdit>("mmSQL")->setPlainText(sql);
        QTest::mouseClick(child<QPushButton>("btnExcute"), Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        w = std::make_unique<TfrmDeveloper>();
        w->show();
    }
    void cleanup()
    {
        // The window goes first, while the environment it was opened in still exists.
        w.reset();
        env.reset();
    }

    void everyTableListedOnceWithItsStatement()
    {
        QStringList expected = schemaTables();
        // Guards the comparison below: a schema file that was not found, or a pattern that matched
        // nothing, would leave one name at most.
        QVERIFY(expected.size() > 10);
        QStringList listed = treeNames();
        // A set drops repeats, so equal sizes mean that no table is listed twice.
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
        // Both lists are sorted because only the names have to agree, not the order of the file
        // and of the tree.
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);

        auto* sg = child<QTableWidget>("sg");
        QCOMPARE(sg->columnCount(), 2);
        QCOMPARE(sg->horizontalHeaderItem(0)->text(), QStringLiteral("name"));
        QCOMPARE(sg->horizontalHeaderItem(1)->text(), QStringLiteral("sql"));
        QCOMPARE(sg->rowCount(), listed.size());
        for (int r = 0; r < sg->rowCount(); ++r) {
            const QString name = sg->item(r, 0)->text();
            // SQLite keeps a statement from its table name on, behind a normalised "CREATE TABLE
            // ", so this prefix holds even for tables the schema creates with IF NOT EXISTS.
            QVERIFY2(sg->item(r, 1)->text().startsWith(QStringLiteral("CREATE TABLE ") + name),
                     qPrintable(name));
        }

        // A node selects its grid row; the row puts its statement in the box.
        auto* tv = child<QTreeWidget>("tv");
        // value(0) gives null for an empty result, so a missing node fails the check below and
        // does not crash the test.
        QTreeWidgetItem* node = tv->findItems(QStringLiteral("tb_Status"), Qt::MatchExactly).value(0);
        QVERIFY(node);
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualItemRect(node).center());
        const int row = sg->currentRow();
        // Without a current row this is -1, and the item lookups that follow would return null.
        QVERIFY(row >= 0);
        QCOMPARE(sg->item(row, 0)->text(), QStringLiteral("tb_Status"));
        QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualItemRect(sg->item(row, 0)).center());
        QCOMPARE(child<QPlainTextEdit>("mmSQL")->toPlainText(), sg->item(row, 1)->text());
        QCOMPARE(env->reportCount(), 0);
    }

    void executionAlwaysEndsWithTheTime()
    {
        // The clock is pinned so that the time in the closing message can be compared as exact
        // text.
        SetClock(QDateTime(QDate(2024, 5, 6), QTime(10, 11, 12)));
        run(QStringLiteral("selec * from tb_Status"));
        const auto reports = env->takeReports();
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports[0].first, QStringLiteral("ExecSQL"));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束 10:11:12"));

        // A valid statement runs as typed, apostrophes and all.
        SetClock(QDateTime(QDate(2024, 5, 6), QTime(10, 11, 13)));
        // The clock has moved on by one second, so the label checked below cannot be left over
        // from the failed run. In SQL the doubled apostrophe stands for one, so It's is what must
        // be stored.
        run(QStringLiteral("insert into tb_Status (Name) values ('It''s')"));
        QCOMPARE(env->reportCount(), 0);
        QVERIFY(GetValueList(QStringLiteral("select Name from tb_Status")).contains(QStringLiteral("It's")));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束 10:11:13"));

        QTest::mouseClick(child<QPushButton>("btnClean"), Qt::LeftButton);
        QVERIFY(child<QPlainTextEdit>("mmSQL")->toPlainText().isEmpty());
    }

    // A script that stops after its BEGIN leaves no transaction behind: the console
    // rolls it back and says so, and the next receipt is really stored.
    void aTransactionLeftOpenIsRolledBack()
    {
        SetClock(QDateTime(QDate(2024, 5, 6), QTime(10, 11, 12)));
        // The begin and the update succeed and the misspelt third statement fails, which leaves
        // the transaction open with a change in it. Only that one failure is reported.
        run(QStringLiteral("begin; update tb_Status set Name = 'X' where Name = '作废'; selec * from tb_Status"));
        QCOMPARE(env->takeReports().size(), size_t(1));
        QCOMPARE(Messages::takeShown().value(0).text,
                 QStringLiteral("脚本留下了一个未结束的事务（begin 之后没有 commit），已回滚：其中的修改没有保存。"));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束，未结束的事务已回滚 10:11:12"));
        QVERIFY(!InTransaction());

        CollectedReceipt r;
        r.main.ReceiptNo = NewReceiptNo();
        r.main.Status = QStringLiteral("正常");
        r.student.StudentName = QStringLiteral("张三");
        r.totalText = r.actualText = QStringLiteral("0");
        QCOMPARE(StoreNewReceipt(r), SaveResult::Saved);
        // Closing the connection would discard anything uncommitted, so finding the receipt
        // afterwards proves that it was committed and not caught in the script's transaction.
        CloseConnection();
        QVERIFY(ExistsReceiptNo(r.main.ReceiptNo));
        // The old name is back, so the script's update was undone as the message says.
        QVERIFY(GetValueList(QStringLiteral("select Name from tb_Status")).contains(QStringLiteral("作废")));
        QCOMPARE(env->reportCount(), 0);
    }

    void newTableShowsAfterRefresh()
    {
        run(QStringLiteral("create table tb_Probe (ID integer primary key, Name text)"));
        QCOMPARE(env->reportCount(), 0);
        // The tree shows the tables as last read; creating one does not change it until the
        // refresh button is pressed.
        QVERIFY(!treeNames().contains(QStringLiteral("tb_Probe")));
        QTest::mouseClick(child<QPushButton>("btnRefresh"), Qt::LeftButton);
        QCOMPARE(treeNames().count(QStringLiteral("tb_Probe")), 1);
        auto* sg = child<QTableWidget>("sg");
        QCOMPARE(sg->rowCount(), treeNames().size());

        run(QStringLiteral("drop table tb_Probe"));
        QTest::mouseClick(child<QPushButton>("btnRefresh"), Qt::LeftButton);
        QVERIFY(!treeNames().contains(QStringLiteral("tb_Probe")));
    }
};

QTEST_MAIN(DeveloperTest)
#include "developer_qtest.moc"
