// The numbering audit window: what it lists, its workbook, its printout, and
// who may open it.

#include "app/MainFrm.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/RecycleBin.h"
#include "core/xls/XlsReader.h"
#include "support/WindowTestEnv.h"
#include "support/WorkbookReaders.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "windows/history/LogFrm.h"
#include "widgets/grid/DataGrid.h"
#include "core/history/ReceiptActions.h"
#include "windows/history/AuditFrm.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class AuditWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    std::unique_ptr<TfrmAudit> frm;

    // Finds a child widget by its object name. A wrong name or class ends the whole run through
    // qFatal(), so callers use the pointer without a check; QVERIFY cannot be used in a function
    // that returns a value.
    template <class T>
    T* w(const char* name)
    {
        T* found = frm->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no widget %s", name);
        return found;
    }

    // Inserts straight into the table, bypassing the receipt actions. Only an inBin receipt gets
    // IsDeleted = 1; the others get NULL, not 0.
    static void receipt(const char* no, const char* status, const char* actual, bool inBin = false)
    {
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, ReceiptNO, ReceiptDate, Status, "
                                         "Actual, PrintCount, StatusEditCount, DataEditCount, IsDeleted) "
                                         "values (0, ?, '2018-10-18 09:00:00', ?, ?, 0, 0, 0, ?)"),
                          {QString::fromLatin1(no), QString::fromUtf8(status), QString::fromLatin1(actual),
                           inBin ? QVariant(1) : QVariant()}));
    }

    // The number and kind columns of the table, row by row.
    QStringList shownRows()
    {
        // Joins columns 1 and 2 of each row, the total row included, where they hold its caption
        // and the number of receipts.
        auto* t = w<QTableWidget>("tblAudit");
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, 1)->text() + u' ' + t->item(r, 2)->text();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        // The clock is fixed, so the window's default dates and the times of recorded actions do
        // not depend on the day the test runs.
        SetClock(QDateTime(QDate(2018, 10, 20), QTime(10, 0)));
        receipt("SJ201810180001", "正常", "300.1");
        receipt("SJ201810180002", "作废", "50");
        // Number 0003 is skipped, which gives the audit a gap between 0002 and 0004 to find.
        receipt("SJ201810180004", "正常", "20", true);
        receipt("SJ201810180005", "正常", "19.99", true);
        // Removed through the real action and not merely left out: the action leaves a trail
        // entry, which sets this number apart from the gap at 0003.
        QCOMPARE(ShiftDeleteReceipts({QStringLiteral("SJ201810180005")}), 1);
        frm = std::make_unique<TfrmAudit>();
        w<QDateEdit>("dtpFrom")->setDate(QDate(2018, 10, 1));
        frm->show();
        // The first audit runs here, so each test starts with a filled table.
        w<QPushButton>("btnAudit")->click();
    }
    void cleanup()
    {
        frm.reset();
        env.reset();
    }

    void listsEveryNumberAndTheDaysTotals()
    {
        QCOMPARE(shownRows(), (QStringList{"SJ201810180001 正常", "SJ201810180002 作废", "SJ201810180003 缺号",
                                           "SJ201810180004 在回收站", "SJ201810180005 已彻底删除", "合计 共 4 张"}));
        auto* t = w<QTableWidget>("tblAudit");
        QCOMPARE(t->item(5, 6)->text(), QStringLiteral("300.10"));
        QVERIFY(w<QLabel>("lblMsg")->text().contains(QStringLiteral("缺号 1 个，已彻底删除 1 张")));
        QVERIFY(w<QLabel>("lblMsg")->wordWrap()); // a long summary wraps, never cut

        // A period without receipts says so; an inverted one is refused.
        w<QDateEdit>("dtpFrom")->setDate(QDate(2018, 10, 19));
        w<QPushButton>("btnAudit")->click();
        QCOMPARE(t->rowCount(), 0);
        QVERIFY(w<QLabel>("lblMsg")->text().contains(QStringLiteral("没有收据")));
        Messages::takeShown();
        w<QDateEdit>("dtpFrom")->setDate(QDate(2018, 10, 21));
        w<QPushButton>("btnAudit")->click();
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("开始日期不能晚于结束日期"));
    }

    void exportsAndPrintsWhatItShows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audit.xls"));
        Messages::setNextFileName(path);
        w<QPushButton>("btnExport")->click();
        QList<QStringList> rows;
        QString error;
        QVERIFY2(ReadXlsFirstSheet(path, &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 1 + 6);
        QCOMPARE(rows.at(0).at(1), QStringLiteral("单据号"));
        QCOMPARE(rows.at(3).at(1), QStringLiteral("SJ201810180003"));
        QCOMPARE(rows.at(3).at(2), QStringLiteral("缺号"));
        QCOMPARE(rows.at(5).at(2), QStringLiteral("已彻底删除"));
        QCOMPARE(rows.at(6).at(6), QStringLiteral("300.1")); // a number cell the workbook can add up

        // The same in an Excel 2007+ workbook, the amount shown as money.
        Messages::setNextFileName(dir.filePath(QStringLiteral("audit")));
        w<QPushButton>("btnExport")->click();
        QList<OpenpyxlSheet> sheets;
        QVERIFY2(ReadWithOpenpyxl(dir.filePath(QStringLiteral("audit.xlsx")), &sheets, &error), qPrintable(error));
        QCOMPARE(sheets.value(0).name, QStringLiteral("单据号审计"));
        QCOMPARE(sheets.value(0).rows.size(), 1 + 6);
        const OpenpyxlCell amount = sheets[0].rows[6].value(6);
        QCOMPARE(amount.type + u'|' + amount.value + u'|' + amount.format, QStringLiteral("n|300.1|#,##0.00"));

        const QString pdf = dir.filePath(QStringLiteral("audit.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(frm->printTo(&printer));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.contains("/Type /Page"));
    }

    void onlyAdministratorsOpenIt_data()
    {
        // The role travels as an int, which needs no registered meta type, and is cast back in the
        // test.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("super") << int(WindowTestEnv::SuperAdmin) << true;
        QTest::newRow("admin") << int(WindowTestEnv::Admin) << true;
        QTest::newRow("normal") << int(WindowTestEnv::Normal) << false;
    }
    void onlyAdministratorsOpenIt()
    {
        QFETCH(int, role);
        QFETCH(bool, allowed);
        env->signIn(WindowTestEnv::Role(role));
        TfrmMain main;
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniNumberAudit"))->isVisible(), allowed);
        Messages::takeShown();
        // Calls the handler directly, so the role check inside it is tested even when the menu
        // item is hidden.
        main.mniSystemClick(5);
        // Finds the window opened through the main window. The one from init() is visible as well
        // but does not count, or the ordinary user's row would fail.
        QWidget* audit = WindowRegistry::existing(QStringLiteral("frmAudit"));
        QCOMPARE(audit && audit->isVisible(), allowed);
        if (!allowed)
            QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("只有管理员才能查看单据号审计"));
        // The trail likewise.
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mniReceiptLog"))->isVisible(), allowed);
        main.mniSystemClick(6);
        QWidget* log = WindowRegistry::existing(QStringLiteral("frmReceiptLog"));
        QCOMPARE(log && log->isVisible(), allowed);
        if (!allowed) QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("只有管理员才能查看操作记录"));
    }

    // A double click on a number shows its whole trail, also for a receipt removed
    // for good; the trail window narrows, and exports what it shows.
    void aNumbersTrailAndTheTrailWindow()
    {
        SetClock(QDateTime(QDate(2018, 10, 20), QTime(11, 0)));
        QVERIFY(SetReceiptStatus(QStringLiteral("SJ201810180001"), QStringLiteral("作废"), QStringLiteral("重复收费")));
        // The audit is repeated after the status change. The numbers keep their order, so rows 0,
        // 4 and 5 still mean 0001, 0005 and the total.
        w<QPushButton>("btnAudit")->click();
        auto* t = w<QTableWidget>("tblAudit");
        // Emitting the signal avoids working out mouse positions in the table.
        Q_EMIT t->cellDoubleClicked(4, 1); // SJ201810180005, removed for good
        auto* log = qobject_cast<TfrmReceiptLog*>(WindowRegistry::existing(QStringLiteral("frmReceiptLog")));
        QVERIFY(log && log->isVisible());
        // Reads the records that pass the window's filters, finding columns by name and not by
        // position. The captured pointer stays good because later double clicks reuse the same
        // trail window.
        const auto actions = [log] {
            QStringList out;
            const GridModel* m = log->grid()->model();
            for (int r : m->shownRecords())
                out << m->recordText(r, m->columnIndex(QStringLiteral("ReceiptNo"))) + u' ' +
                           m->recordText(r, m->columnIndex(QStringLiteral("Action")));
            return out;
        };
        QCOMPARE(actions(), QStringList{QStringLiteral("SJ201810180005 彻底删除")});
        Q_EMIT t->cellDoubleClicked(0, 1);
        QCOMPARE(actions(), QStringList{QStringLiteral("SJ201810180001 作废")});
        Q_EMIT t->cellDoubleClicked(5, 1); // the day's total names no receipt
        QCOMPARE(actions(), QStringList{QStringLiteral("SJ201810180001 作废")});

        // Every receipt of the period, then one action only.
        log->findChild<QLineEdit*>(QStringLiteral("edtReceiptNo"))->clear();
        log->findChild<QDateEdit*>(QStringLiteral("dtpFrom"))->setDate(QDate(2018, 10, 1));
        log->btnQueryClick();
        // The two entries are the removal of 0005 in init() and the voiding of 0001 above; the
        // inserted receipts left none.
        QCOMPARE(actions().size(), 2);
        auto* action = log->findChild<QComboBox*>(QStringLiteral("cbbAction"));
        action->setCurrentText(QStringLiteral("作废"));
        log->btnQueryClick();
        QCOMPARE(actions(), QStringList{QStringLiteral("SJ201810180001 作废")});

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.xls"));
        Messages::setNextFileName(path);
        log->btnExportClick();
        QList<QStringList> rows;
        QString error;
        QVERIFY2(ReadXlsFirstSheet(path, &rows, &error), qPrintable(error));
        // The heading plus the single entry left by the action filter, which shows that the export
        // follows the filter.
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).contains(QStringLiteral("原因")));
        // The reason passed to SetReceiptStatus() at the start of this test has gone through the
        // trail into the workbook.
        QVERIFY(rows.at(1).contains(QStringLiteral("重复收费")));
        QVERIFY(rows.at(1).contains(QStringLiteral("王主管")));
    }
};

QTEST_MAIN(AuditWindowTest)
#include "audit_qtest.moc"
