// The statistics window driven by object names over a few fixed receipts.

#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/CheckComboBox.h"
#include "core/base/IniHelper.h"
#include "core/db/PgStore.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/xls/XlsReader.h"
#include "windows/history/ReceiptGrid.h"
#include "windows/history/StatFrm.h"
#include "support/WindowTestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QSettings>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {
// Drives the statistics window as a user would: it ticks boxes, fills inputs and clicks buttons
// found by object name, then reads the grids, the settings and the exported files. Before each
// test, init builds a fresh environment, fixes the clock and stores four receipts; showWindow then
// opens the window, since its starting dates come from that clock. Most checks follow the path
// from setTicks through btnStat to keys, which reads one column of a grid as shown. The window is
// destroyed before the environment it runs in.
void addReceipt(const char* no, const char* date, const char* status, double total, int lines)
{
    QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Paytype, Accountant, "
                                     "Cashier, Status, Total, Actual) values (?, ?, '现金', '李会计', '王出纳', ?, ?, ?)"),
                      {QString::fromLatin1(no), QString::fromLatin1(date), QString::fromUtf8(status), total, total}));
    // The total is split evenly: 1200.5 over two lines gives 600.25 each. With no lines the loop
    // body is skipped, so nothing is divided by zero.
    for (int i = 1; i <= lines; ++i)
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, Num, Price, "
                                         "Discount, DiscountPrice, SubTotal, ActualSubTotal) "
                                         "values (?, ?, 'C01', '学费', 1, ?, 10, ?, ?, ?)"),
                          {i, QString::fromLatin1(no), total / lines, total / lines, total / lines, total / lines}));
}

// Follows shownRecords, so the texts come in display order and the comparisons check sorting as
// well as content.
QStringList keys(TDataGrid* g, const char* field)
{
    QStringList out;
    const int c = g->model()->columnIndex(QString::fromLatin1(field));
    for (int r : g->model()->shownRecords()) out << g->model()->recordText(r, c);
    return out;
}
} // namespace

class StatTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    // Declared after env, so that even without cleanup the window is destroyed first.
    std::unique_ptr<TfrmStat> frm;

    template <class T>
    T* w(const char* name)
    {
        T* found = frm->findChild<T*>(QString::fromLatin1(name));
        // Stops the whole run with the missing name, where a null pointer would crash later
        // without saying which widget was renamed.
        if (!found) qFatal("no widget %s", name);
        return found;
    }
    void showWindow()
    {
        frm = std::make_unique<TfrmStat>();
        frm->show();
        QCoreApplication::processEvents(); // the queued showing steps
    }
    // Brings the six boxes to exactly the given set, whatever the settings had ticked: those
    // listed end up on, the others off.
    void setTicks(std::initializer_list<const char*> ticked)
    {
        for (const char* name : {"chkBeginDate", "chkEndDate", "chkPaytype", "chkAccountant", "chkCashier", "chkStatus"}) {
            auto* c = w<QCheckBox>(name);
            // Compares the characters, because equal literals need not share an address.
            const bool want = std::find_if(ticked.begin(), ticked.end(),
                                           [name](const char* t) { return qstrcmp(t, name) == 0; }) != ticked.end();
            // Uses click rather than setChecked so the box reacts as it does to a user, and only
            // where the state differs, since a click toggles.
            if (c->isChecked() != want) c->click();
        }
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        // Must be set before the window is shown: the end date starts at this day and the begin
        // date at the first of its month.
        SetClock(QDateTime(QDate(2018, 3, 9), QTime(10, 30)));
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_Accountant (Name) values ('李会计')")));
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_Cashier (Name) values ('王出纳')")));
        // The dates sit on the edges of the default period: R0 is one second before March, and R3
        // is in the last second of the clock's day. R2 is void and R3 has no lines, which the sums
        // and the detail rows depend on.
        addReceipt("R1", "2018-03-01 08:00:00", "正常", 1200.5, 2);
        addReceipt("R2", "2018-03-05 12:00:00", "作废", 300, 1);
        addReceipt("R3", "2018-03-09 23:59:59", "正常", 99.25, 0);
        addReceipt("R0", "2018-02-28 23:59:59", "正常", 10, 1);
    }
    void cleanup()
    {
        // The window goes first, while the environment it was created in still exists.
        frm.reset();
        SetClock(QDateTime());
        env.reset();
    }

    void showingStepsFollowTheSettings()
    {
        // Written before the window opens, because the boxes take their state from the settings
        // during showing. The other boxes show their defaults.
        WriteIniBool(QStringLiteral("Main"), QStringLiteral("StatEndDate"), false, CONFIG_INI);
        showWindow();
        const struct
        {
            const char* tick;
            const char* input;
            bool ticked;
        } boxes[] = {{"chkBeginDate", "dtpBeginDate", true},   {"chkEndDate", "dtpEndDate", false},
                     {"chkPaytype", "cbbPaytype", true},       {"chkAccountant", "cbbAccountant", true},
                     {"chkCashier", "cbbCashier", true},       {"chkStatus", "cbbStatus", false}};
        for (const auto& b : boxes) {
            QCOMPARE(w<QCheckBox>(b.tick)->isChecked(), b.ticked);
            // An input is usable exactly when its box is ticked.
            QCOMPARE(w<QWidget>(b.input)->isEnabled(), b.ticked);
        }
        QCOMPARE(w<QDateEdit>("dtpBeginDate")->date(), QDate(2018, 3, 1));
        QCOMPARE(w<QDateEdit>("dtpEndDate")->date(), QDate(2018, 3, 9));
        auto* paytype = w<TCheckComboBox>("cbbPaytype");
        QCOMPARE(paytype->count(), 5);
        // Nothing checked means any pay type, so the ticked box does not narrow the list yet.
        QVERIFY(paytype->checkedTexts().isEmpty());
        QCOMPARE(w<QComboBox>("cbbAccountant")->currentText(), QStringLiteral("李会计"));
        QCOMPARE(w<QComboBox>("cbbStatus")->currentText(), QStringLiteral("正常"));
        // Nothing is computed until asked.
        QCOMPARE(frm->receiptGrid()->model()->recordCount(), 0);

        // A click switches the input and is remembered; the next showing reads it back.
        w<QCheckBox>("chkStatus")->click();
        // Status went from off to on; this one goes from on to off, so both directions are
        // covered.
        w<QCheckBox>("chkCashier")->click();
        QVERIFY(w<QComboBox>("cbbStatus")->isEnabled());
        QVERIFY(!w<QComboBox>("cbbCashier")->isEnabled());
        // The default passed is the opposite of the expected value, here and in the next check, so
        // a setting that was never written fails the test.
        QCOMPARE(ReadIniBool(QStringLiteral("Main"), QStringLiteral("StatStatus"), false, CONFIG_INI), true);
        QCOMPARE(ReadIniBool(QStringLiteral("Main"), QStringLiteral("StatCashier"), true, CONFIG_INI), false);
        // The same window is shown again, so the state must be read during showing and not just in
        // the constructor. The events have to run once more because that step is queued.
        frm->hide();
        frm->show();
        QCoreApplication::processEvents();
        QVERIFY(w<QCheckBox>("chkStatus")->isChecked());
        QVERIFY(!w<QCheckBox>("chkCashier")->isChecked());
    }

    void statFillsTheThreeViews()
    {
        showWindow();
        w<QPushButton>("btnStat")->click(); // the usual ticks: this month, 李会计, 王出纳, any pay type
        TDataGrid* receipts = frm->receiptGrid();
        QCOMPARE(keys(receipts, "ReceiptNo"), (QStringList{"R1", "R2", "R3"}));
        QCOMPARE(AppState::ReceiptMain.BeginDate, QStringLiteral("2018-03-01 00:00:00"));
        QCOMPARE(AppState::ReceiptMain.EndDate, QStringLiteral("2018-03-09 23:59:59"));
        QCOMPARE(AppState::ReceiptMain.Accountant, QStringLiteral("李会计"));

        // The footer sums 应收 and 实收 of the listed receipts but the void R2, and says so.
        QCOMPARE(receipts->summaryText(QStringLiteral("Total")), QStringLiteral("1,299.75"));
        QCOMPARE(receipts->summaryText(QStringLiteral("Actual")), QStringLiteral("1,299.75"));
        QCOMPARE(receipts->leftOutText(), QStringLiteral("合计不含作废 1 张"));
        // Money reads as money in the rows too.
        const int total = receipts->model()->columnIndex(QStringLiteral("Total"));
        QCOMPARE(receipts->model()->data(receipts->model()->indexOfRecord(receipts->model()->shownRecords().at(0), total))
                     .toString(),
                 QStringLiteral("1,200.50"));

        // Each receipt carries its lines (a caption row, then the lines); void ones are red.
        GridModel* m = receipts->model();
        const QModelIndex r1 = m->indexOfRecord(m->shownRecords().at(0));
        const QModelIndex r2 = m->indexOfRecord(m->shownRecords().at(1));
        QCOMPARE(m->rowCount(r1), 3);
        QCOMPARE(m->rowCount(m->indexOfRecord(m->shownRecords().at(2))), 0);
        QCOMPARE(m->data(m->index(0, 0, r1)).toString(), QStringLiteral("序号"));
        QCOMPARE(m->data(m->index(2, 0, r1)).toString(), QStringLiteral("2"));
        QCOMPARE(m->data(r2, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(!m->data(r1, Qt::ForegroundRole).isValid());

        // 展开节点 / 收拢节点 over every receipt.
        frm->findChild<QAction*>(QStringLiteral("mniExpand"))->trigger();
        QVERIFY(receipts->view()->isExpanded(r1) && receipts->view()->isExpanded(r2));
        // Lines are leaves: expanding everything does not walk into them (which
        // made expanding a year of receipts take seconds).
        QVERIFY(!receipts->view()->isExpanded(m->index(1, 0, r1)));
        frm->findChild<QAction*>(QStringLiteral("mniCollapse"))->trigger();
        QVERIFY(!receipts->view()->isExpanded(r1) && !receipts->view()->isExpanded(r2));

        // R1's two lines share a price: one sales row of 2; the void R2 sold nothing.
        QCOMPARE(keys(frm->saleGrid(), "TotalNum"), QStringList{"2"});
        QCOMPARE(frm->saleGrid()->summaryText(QStringLiteral("SubTotal")), QStringLiteral("1,200.50"));
        QCOMPARE(keys(frm->timetableGrid(), "ReceiptNo"), (QStringList{"R1", "R2", "R1"}));
        // The timetable shows a receipt's lines together, the void R2's in red.
        GridModel* t = frm->timetableGrid()->model();
        QCOMPARE(t->rowCount(), 2);
        QVERIFY2(t->data(t->index(0, 0)).toString().contains(QStringLiteral("R1")), qPrintable(t->data(t->index(0, 0)).toString()));
        QCOMPARE(t->rowCount(t->index(0, 0)), 2);
        const QModelIndex voidGroup = t->index(1, 0);
        QCOMPARE(t->rowCount(voidGroup), 1);
        QCOMPARE(t->data(t->index(0, 0, voidGroup), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QCOMPARE(t->data(t->index(0, 0, voidGroup)).toString(), QStringLiteral("作废"));

        // An accountant nobody carries empties all three.
        w<QComboBox>("cbbAccountant")->setEditText(QStringLiteral("无此人"));
        w<QPushButton>("btnStat")->click();
        for (TDataGrid* g : {frm->receiptGrid(), frm->saleGrid(), frm->timetableGrid()})
            QCOMPARE(g->model()->recordCount(), 0);
    }

    void datesAndStatusFromTheInputs_data()
    {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("status"); // empty: status unticked
        QTest::addColumn<QStringList>("receipts");
        // R3 is stamped 23:59:59, so it is found only if the end date covers its day to the last
        // second.
        QTest::newRow("one whole day") << QDate(2018, 3, 9) << QDate(2018, 3, 9) << QString() << QStringList{"R3"};
        QTest::newRow("begin after end") << QDate(2018, 3, 6) << QDate(2018, 3, 5) << QString() << QStringList{};
        // The period takes in all four receipts, which leaves the status to single out R2.
        QTest::newRow("void only") << QDate(2018, 2, 1) << QDate(2018, 3, 31) << "作废" << QStringList{"R2"};
    }
    void datesAndStatusFromTheInputs()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QString, status);
        QFETCH(QStringList, receipts);
        showWindow();
        // The accountant, cashier and pay type boxes go off, so a row depends on its dates and
        // status alone. The type is spelled out because a bare braced list cannot be an operand of
        // the conditional.
        setTicks(status.isEmpty() ? std::initializer_list<const char*>{"chkBeginDate", "chkEndDate"}
                                  : std::initializer_list<const char*>{"chkBeginDate", "chkEndDate", "chkStatus"});
        w<QDateEdit>("dtpBeginDate")->setDate(begin);
        w<QDateEdit>("dtpEndDate")->setDate(end);
        if (!status.isEmpty()) w<QComboBox>("cbbStatus")->setCurrentText(status);
        w<QPushButton>("btnStat")->click();
        QCOMPARE(keys(frm->receiptGrid(), "ReceiptNo"), receipts);
        if (receipts.isEmpty()) {
            QCOMPARE(frm->saleGrid()->model()->recordCount(), 0);
            QCOMPARE(frm->timetableGrid()->model()->recordCount(), 0);
        }
    }

    // A long result shows its first receipts at once and takes the rest when
    // it is in: the same views as when read whole, the focus kept; sums and
    // exports wait for it; a second press or closing the window lets it go.
    void aLongResultShowsItsFirstReceiptsThenTheRest()
    {
        // 5010 receipts of one line each, written out as literals (both stores take them).
        QStringList heads, lines;
        for (int i = 1; i <= 5010; ++i) {
            const QString no = QStringLiteral("L%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString amount = QString::number(i % 7) + QStringLiteral(".5");
            heads << QStringLiteral("('%1', '2018-03-02 09:00:00', '现金', '李会计', '王出纳', '%2', %3, %3)")
                         .arg(no, i % 97 == 0 ? QStringLiteral("作废") : QStringLiteral("正常"), amount);
            lines << QStringLiteral("(1, '%1', 'C0%2', '学费', 1, %3, 10, %3, %3, %3)").arg(no).arg(i % 3).arg(amount);
        }
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Paytype, Accountant, "
                                       "Cashier, Status, Total, Actual) values ") +
                        heads.join(u',')));
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, Num, Price, "
                                       "Discount, DiscountPrice, SubTotal, ActualSubTotal) values ") +
                        lines.join(u',')));
        showWindow();
        setTicks({});
        TDataGrid* receipts = frm->receiptGrid();
        TDataGrid* sales = frm->saleGrid();
        TDataGrid* timetable = frm->timetableGrid();
        w<QPushButton>("btnStat")->click();
        if (UsingPostgres()) {
            // The server's statistics are read whole at the press.
            QCOMPARE(receipts->model()->recordCount(), 5014);
            QVERIFY(!receipts->isLoading() && !sales->isLoading() && !timetable->isLoading());
            return;
        }
        QCOMPARE(receipts->model()->recordCount(), 5000);
        QVERIFY(receipts->isLoading() && sales->isLoading() && timetable->isLoading());
        QCOMPARE(sales->model()->recordCount(), 0);
        QCOMPARE(receipts->summaryText(QStringLiteral("Total")), QStringLiteral("…"));
        QVERIFY(w<QLabel>("lblPendingNote")->isVisibleTo(frm.get()));
        receipts->view()->setCurrentIndex(receipts->model()->indexOfRecord(10));
        const QString focusedNo = GetcxGridKeyValue(receipts);

        QTRY_VERIFY_WITH_TIMEOUT(!receipts->isLoading(), 30000);
        QCOMPARE(receipts->model()->recordCount(), 5014);
        QCOMPARE(GetcxGridKeyValue(receipts), focusedNo);
        QVERIFY(!w<QLabel>("lblPendingNote")->isVisibleTo(frm.get()));
        const StatResult whole = ComputeStat(frm->currentFilter());
        const auto rowsOf = [](TDataGrid* g) {
            QStringList out;
            for (int r = 0; r < g->model()->recordCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < g->model()->columns().size(); ++c) cells << g->model()->recordText(r, c);
                out << cells.join(u'|');
            }
            return out;
        };
        QCOMPARE(sales->model()->recordCount(), whole.sales.recordCount());
        QVERIFY(!sales->isLoading());
        QStringList wholeNos;
        for (int r = 0; r < whole.receipts.recordCount(); ++r)
            wholeNos << whole.receipts.asString(r, QStringLiteral("ReceiptNO"));
        QCOMPARE(keys(receipts, "ReceiptNO"), wholeNos);
        QCOMPARE(receipts->summaryText(QStringLiteral("Total")), [&] {
            TDataGrid check(QStringLiteral("check"));
            check.setColumns(receipts->model()->columns());
            LeaveVoidReceiptsOutOfSums(&check);
            check.setSummaryColumns({QStringLiteral("Total")});
            check.setQuery(whole.receipts);
            return check.summaryText(QStringLiteral("Total"));
        }());
        // The timetable is laid out when its tab is shown.
        QVERIFY(timetable->isLoading());
        w<QTabWidget>("cxPageControl")->setCurrentIndex(2);
        QVERIFY(!timetable->isLoading());
        QCOMPARE(timetable->model()->recordCount(), whole.timetable.recordCount());
        const QStringList salesShown = rowsOf(sales);

        // Pressed again: an export waits for the rest and writes every receipt.
        w<QTabWidget>("cxPageControl")->setCurrentIndex(0);
        w<QPushButton>("btnStat")->click();
        QVERIFY(sales->isLoading());
        sales->finishLoading();
        QVERIFY(!sales->isLoading() && !receipts->isLoading());
        QCOMPARE(rowsOf(sales), salesShown);
        QCOMPARE(receipts->model()->recordCount(), 5014);

        // Pressed twice, then closed while the rest is read: nothing is left waiting.
        w<QPushButton>("btnStat")->click();
        w<QPushButton>("btnStat")->click();
        QCOMPARE(receipts->model()->recordCount(), 5000);
        frm.reset();
        QTest::qWait(50);
    }

    void exportsEachGridAndOpensIt()
    {
        showWindow();
        setTicks({});
        w<QPushButton>("btnStat")->click();
        QTemporaryDir dir;
        QStringList opened;
        SetShellOpener([&opened](const QString& t) { opened << t; });
        const struct
        {
            const char* button;
            QString firstCaption;
            int rows; // header included
            QString lastRow; // the footer's sums, as the screen shows them
            QString sum;
        } exports[] = {{"btnExportReceipt", QStringLiteral("单据状态"), 1 + 4 + 3 * 1 + 4 + 1, QStringLiteral("合计不含作废 1 张"), QStringLiteral("1309.75")}, // receipts, caption rows, lines, sums
                       {"btnExportSale", QStringLiteral("收费编号"), 1 + 2 + 1, QStringLiteral("合计"), QStringLiteral("1210.50")}, // the void R2 sold nothing
                       {"btnExportTimetable", QStringLiteral("单据状态"), 1 + 3 + 4, QString(), QString()}}; // a row per receipt, then its lines
        for (const auto& e : exports) {
            const QString path = dir.filePath(QString::fromLatin1(e.button) + QStringLiteral(".xls"));
            Messages::setNextFileName(path);
            w<QPushButton>(e.button)->click();
            QList<QStringList> rows;
            QString error;
            QVERIFY2(ReadXlsFirstSheet(path, &rows, &error), qPrintable(error));
            QCOMPARE(rows.size(), e.rows);
            QCOMPARE(rows.first().first(), e.firstCaption);
            if (!e.lastRow.isEmpty()) QVERIFY2(rows.last().contains(e.lastRow), qPrintable(rows.last().join(u'|')));
            if (!e.sum.isEmpty()) QVERIFY2(rows.last().contains(e.sum), qPrintable(rows.last().join(u'|')));
            QCOMPARE(opened.last(), path);
        }
        SetShellOpener(nullptr);
    }

    void layoutCommandsCoverTheFourViews()
    {
        showWindow();
        frm->findChild<QAction*>(QStringLiteral("mniSaveCxGridStyle"))->trigger();
        QStringList files = QDir(GridLayoutFolder()).entryList(QDir::Files, QDir::Name);
        // The receipts grid accounts for two files, one for the receipts and one for their lines,
        // so the two layouts can be changed separately.
        QCOMPARE(files, (QStringList{"tvStat_ReceiptDetail.ini", "tvStat_ReceiptMain.ini", "tvStat_Sale.ini",
                                     "tvStat_Timetable.ini"}));
        // A detail column hidden in the saved layout leaves the lines after a restore.
        QSettings s(GridLayoutFolder() + QStringLiteral("tvStat_ReceiptDetail.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Columns/Hidden"), QStringList{QStringLiteral("index")});
        // QSettings may hold the change in memory; sync writes it to the file before the restore
        // reads it.
        s.sync();
        frm->findChild<QAction*>(QStringLiteral("mniRestoreCxGridStyle"))->trigger();
        setTicks({});
        w<QPushButton>("btnStat")->click();
        GridModel* m = frm->receiptGrid()->model();
        const QModelIndex r1 = m->indexOfRecord(m->shownRecords().at(0));
        // Row 0 is the caption row. Its first caption was 序号 until the index column was hidden, so
        // the next column has moved up.
        QCOMPARE(m->data(m->index(0, 0, r1)).toString(), QStringLiteral("收费编号"));

        // Drops messages from the earlier steps, so that the count of one below belongs to the
        // deletion.
        Messages::takeShown();
        frm->findChild<QAction*>(QStringLiteral("mniDeleteAllCxGridStyle"))->trigger();
        QVERIFY(!QDir(GridLayoutFolder()).exists());
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("删除成功"));
    }
};

// Runs each private slot as a test with init before it and cleanup after it. A slot ending in
// _data supplies the rows for the slot of the same name and is not a test itself.
QTEST_MAIN(StatTest)
#include "stat_qtest.moc"
