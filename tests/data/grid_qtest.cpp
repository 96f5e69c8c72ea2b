// The data grid bound to real queries: order, find, sums, sorting, grouping,
// detail rows, the check column, layout files.

#include "widgets/Messages.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "widgets/Shell.h"
#include "widgets/ProgressDialog.h"
#include "core/xls/XlsReader.h"
#include "support/WindowTestEnv.h"

#include <map>
#include "support/WorkbookReaders.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {
// Each entry gives the column name, caption, query field and width, then whether it is visible and
// whether it is a check column. Name and field may differ: the column is "ReceiptNo", its field
// "ReceiptNO". Calls such as columnIndex and setColumnVisible take the first, setKeyField and
// fieldValue the second. Id is bound but hidden, so tests can tell visible columns from hidden
// ones.
QList<GridColumn> receiptColumns()
{
    return {{QStringLiteral("Status"), QStringLiteral("单据状态"), QStringLiteral("Status"), 80},
            {QStringLiteral("Selected"), QStringLiteral("选择"), QStringLiteral("Selected"), 40, true, true},
            {QStringLiteral("ReceiptNo"), QStringLiteral("单据编号"), QStringLiteral("ReceiptNO"), 120},
            {QStringLiteral("School"), QStringLiteral("学校信息"), QStringLiteral("School"), 100},
            {QStringLiteral("StudentName"), QStringLiteral("学生姓名"), QStringLiteral("StudentName"), 90},
            {QStringLiteral("Total"), QStringLiteral("应收金额"), QStringLiteral("Total"), 90},
            {QStringLiteral("Id"), QString(), QStringLiteral("Id"), 40, false}};
}

// Receipt numbers in the order now on screen, after filter and sorting. shownRecords yields record
// numbers, which recordText turns into text, so a comparison checks both which rows are left and
// their order.
QStringList shownKeys(const TDataGrid& g)
{
    QStringList out;
    for (int r : g.model()->shownRecords()) out << g.model()->recordText(r, g.model()->columnIndex(QStringLiteral("ReceiptNo")));
    return out;
}

// Newest first: R004 is record 0, R003 is 1, R002 is 2 and R001 is 3, numbers that the tests below
// rely on. IfNull keeps receipts whose IsDeleted was never set, as is the case for the rows
// inserted in init.
const QString kList = QStringLiteral("select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id desc");
} // namespace

class GridTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        // The order of insertion gives ascending ids. The totals are picked so that sums and
        // sorting can tell: 1200.5 + 300 + 99.5 + 1000 = 2600, and their order as text differs
        // from their order as numbers.
        const char* rows[][5] = {{"R001", "正常", "一中", "张三", "1200.5"},
                                 {"R002", "作废", "二中", "李四", "300"},
                                 {"R003", "正常", "一中", "张小明", "99.5"},
                                 {"R004", "正常", "三中", "Amy", "1000"}};
        for (const auto& r : rows)
            QVERIFY(InsertSQL(QStringLiteral("insert into tb_ReceiptMain (Selected, ReceiptNO, Status, School, "
                                             "StudentName, Total) values (0, ?, ?, ?, ?, ?)"),
                              {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                               QString::fromUtf8(r[3]), QString::fromUtf8(r[4])}));
        // R001 gets two lines and R003 one; R002 and R004 get none, which covers receipts that
        // have nothing to expand. The word index is an SQL keyword, hence the brackets.
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Name, SubTotal) values "
                                       "(1, 'R001', '学费', 1200), (2, 'R001', '书费', 0.5), (1, 'R003', '资料费', 99.5)")));
    }
    void cleanup() { env.reset(); }

    void bindOrderFindSumsAndSorting()
    {
        TDataGrid g(QStringLiteral("tvList"));
        g.setColumns(receiptColumns());
        g.setKeyField(QStringLiteral("ReceiptNO"));
        QVERIFY(BindcxGrid(&g, kList));
        QCOMPARE(shownKeys(g), (QStringList{"R004", "R003", "R002", "R001"}));
        QCOMPARE(GetcxGridKeyValue(&g), QStringLiteral("R004")); // the focus starts on the first row
        g.setSummaryColumns({QStringLiteral("Total")});
        QCOMPARE(g.summaryText(QStringLiteral("Total")), QStringLiteral("2,600.00"));

        // The find panel filters every visible column and highlights the matches.
        g.findEdit()->insert(QStringLiteral("一中"));
        QCOMPARE(shownKeys(g), (QStringList{"R003", "R001"}));
        QCOMPARE(g.summaryText(QStringLiteral("Total")), QStringLiteral("1,300.00"));
        const QModelIndex school = g.model()->index(0, g.model()->columnIndex(QStringLiteral("School")));
        QVERIFY(g.model()->data(school, Qt::BackgroundRole).isValid());
        const QModelIndex name = g.model()->index(0, g.model()->columnIndex(QStringLiteral("StudentName")));
        QVERIFY(!g.model()->data(name, Qt::BackgroundRole).isValid());
        g.findEdit()->setText(QStringLiteral("amy"));
        QCOMPARE(shownKeys(g), QStringList{"R004"});
        g.findEdit()->setText(QStringLiteral("1200.5")); // numbers are found by their text
        QCOMPARE(shownKeys(g), QStringList{"R001"});
        g.findEdit()->setText(QStringLiteral("R00")); // hidden columns are not searched, Id is hidden
        QCOMPARE(g.model()->shownRecordCount(), 4);
        g.setColumnVisible(QStringLiteral("ReceiptNo"), false);
        QCOMPARE(g.model()->shownRecordCount(), 0);
        g.setColumnVisible(QStringLiteral("ReceiptNo"), true);
        QCOMPARE(g.model()->shownRecordCount(), 4);
        g.findEdit()->setText(QStringLiteral("R001"));
        QCOMPARE(shownKeys(g), QStringList{"R001"});
        g.findEdit()->setText(QStringLiteral("R0"));
        QCOMPARE(shownKeys(g), (QStringList{"R004", "R003", "R002", "R001"}));
        g.findEdit()->clear();

        // Header clicks sort; numbers sort as numbers.
        g.view()->sortByColumn(g.model()->columnIndex(QStringLiteral("Total")), Qt::AscendingOrder);
        QCOMPARE(shownKeys(g), (QStringList{"R003", "R002", "R004", "R001"}));
        g.view()->sortByColumn(g.model()->columnIndex(QStringLiteral("Total")), Qt::DescendingOrder);
        QCOMPARE(shownKeys(g), (QStringList{"R001", "R004", "R002", "R003"}));

        // Void receipts in red through the colouring hook.
        g.model()->setRowColor([](const GridModel& m, int record) {
            return m.fieldValue(record, QStringLiteral("Status")).toString() == QStringLiteral("作废") ? QColor(Qt::red)
                                                                                                    : QColor();
        });
        const QModelIndex voidRow = g.model()->indexOfRecord(2, 0);
        QCOMPARE(g.model()->data(voidRow, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(!g.model()->data(g.model()->indexOfRecord(0, 0), Qt::ForegroundRole).isValid());

        // A failed query keeps what was shown.
        QVERIFY(!BindcxGrid(&g, QStringLiteral("select * from nowhere")));
        QCOMPARE(g.model()->recordCount(), 4);
        QCOMPARE(env->takeReports().size(), size_t(1));
    }

    // The display kind changes how a value is shown and how wide its column starts, while the
    // value itself stays a number for export.
    void moneyReadsAsMoneyAndWideContentFits()
    {
        QVERIFY(UpdateSQL(QStringLiteral("update tb_ReceiptMain set IDCard = '11010119900307123X', "
                                         "ReceiptDate = '2018-01-10 09:00:00'")));
        QList<GridColumn> columns = receiptColumns();
        // A width of 60 is too narrow for either content on purpose, so that the widening checked
        // at the end has something to do.
        columns << GridColumn{QStringLiteral("IDCard"), QStringLiteral("身份证号"), QStringLiteral("IDCard"), 60}
                << GridColumn{QStringLiteral("ReceiptDate"), QStringLiteral("制单日期"), QStringLiteral("ReceiptDate"), 60};
        // The kinds are entered in the list before it goes to setColumns, which is where the grid
        // receives them.
        SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("Total")});
        SetColumnDisplay(columns, GridDisplay::IdCard, {QStringLiteral("IDCard")});
        SetColumnDisplay(columns, GridDisplay::DateTime, {QStringLiteral("ReceiptDate")});
        TDataGrid g(QStringLiteral("tvList"));
        g.setColumns(columns);
        QVERIFY(BindcxGrid(&g, kList));
        GridModel* m = g.model();
        const int total = m->columnIndex(QStringLiteral("Total"));
        // Finds the record by its receipt number and returns the text the cell displays. An
        // unknown number gives an empty string, which fails the comparison instead of passing
        // unnoticed.
        const auto shownTotal = [&](const char* no) {
            for (int r = 0; r < m->recordCount(); ++r)
                if (m->recordText(r, m->columnIndex(QStringLiteral("ReceiptNo"))) == QLatin1String(no))
                    return m->data(m->indexOfRecord(r, total)).toString();
            return QString();
        };
        QCOMPARE(shownTotal("R001"), QStringLiteral("1,200.50"));
        QCOMPARE(shownTotal("R003"), QStringLiteral("99.50"));
        QCOMPARE(shownTotal("R004"), QStringLiteral("1,000.00"));
        // The role may carry vertical flags as well, so the mask picks out the horizontal one. In
        // the export check that follows, the position is looked up among the visible columns,
        // since exported rows leave out hidden ones and the model's column number would not fit.
        QCOMPARE(m->data(m->indexOfRecord(0, total), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
        // Exported numbers stay numbers.
        QCOMPARE(g.exportRows().first().at(g.visibleColumnsInOrder().indexOf(total)).toDouble(), 1000.0);
        // Columns narrower by design widen to their kind of content.
        const QFontMetrics fm = g.view()->fontMetrics();
        QVERIFY(g.view()->columnWidth(m->columnIndex(QStringLiteral("IDCard"))) >
                fm.horizontalAdvance(QStringLiteral("11010119900307123X")) + 8);
        QVERIFY(g.view()->columnWidth(m->columnIndex(QStringLiteral("ReceiptDate"))) >
                fm.horizontalAdvance(QStringLiteral("2018-01-10 09:00:00")) + 8);
    }

    // A selected row is normally painted in the highlight text colour, which would hide the red.
    // The model's answer cannot show that, so this test looks at the painted pixels.
    void selectedVoidRowStaysRed()
    {
        TDataGrid g(QStringLiteral("tvList"));
        g.setColumns(receiptColumns());
        QVERIFY(BindcxGrid(&g, kList));
        g.model()->setRowColor([](const GridModel& m, int record) {
            return m.fieldValue(record, QStringLiteral("Status")).toString() == QStringLiteral("作废") ? QColor(Qt::red)
                                                                                                    : QColor();
        });
        g.resize(700, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // Grabs a strip from the row's first cell to 600 pixels further right and counts clearly
        // red pixels. The limits leave room for the softened edges of letters: (200, 60, 60)
        // counts, a paler (230, 120, 120) does not.
        const auto redPixelsOfRow = [&g](int row) {
            const QRect rect = g.view()->visualRect(g.model()->index(row, 0)).adjusted(0, 0, 600, 0);
            const QImage image = g.view()->viewport()->grab(rect).toImage();
            int red = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                }
            return red;
        };
        // R002, the void one, is the third row: red before and while selected.
        QVERIFY(redPixelsOfRow(2) > 0);
        // Views may paint the selection differently without the focus, so the row is checked as
        // the user sees it while working in the grid.
        g.view()->setFocus();
        g.view()->setCurrentIndex(g.model()->index(2, 0));
        QVERIFY(g.view()->selectionModel()->isRowSelected(2, QModelIndex()));
        QVERIFY(redPixelsOfRow(2) > 0);
        // The counterpart: a valid receipt shows no red, so the pixels counted above come from the
        // colouring hook and not from the grid's own drawing.
        QCOMPARE(redPixelsOfRow(0), 0);
    }

    // Groups and detail rows both use the tree's child level: under a group lie its records, under
    // a record its lines. The grouping is therefore taken off before the detail is set.
    void groupingAndDetailRows()
    {
        TDataGrid g(QStringLiteral("tvStat_ReceiptMain"));
        g.setColumns(receiptColumns());
        QVERIFY(BindcxGrid(&g, kList));
        g.setGroupByNames({QStringLiteral("School")});
        GridModel* m = g.model();
        QCOMPARE(m->rowCount(), 3);
        // The group text is the column caption, the value and the number of records. 一中 comes
        // first with R003 and R001, and the three schools give three top rows.
        QCOMPARE(m->groupText(m->index(0, 0)), QStringLiteral("学校信息: 一中 (2)"));
        QCOMPARE(m->rowCount(m->index(0, 0)), 2);
        QVERIFY(g.view()->isFirstColumnSpanned(0, QModelIndex()));
        g.expandAll();
        QVERIFY(g.view()->isExpanded(m->index(1, 0)));
        g.collapseAll();
        QVERIFY(!g.view()->isExpanded(m->index(1, 0)));
        // Group by two columns: nested groups.
        g.setGroupByNames({QStringLiteral("School"), QStringLiteral("Status")});
        // The first child of the first group is itself a group: both receipts of 一中 have the
        // status 正常, hence one subgroup of 2.
        QCOMPARE(m->groupText(m->index(0, 0, m->index(0, 0))), QStringLiteral("单据状态: 正常 (2)"));
        g.setGroupByNames({});

        // Master-detail: each receipt row expands to its lines.
        Query lines;
        QVERIFY(GetQuery(lines, QStringLiteral("select * from tb_ReceiptDetail order by ReceiptNO, [index]")));
        // The query is moved into the grid, so `lines` must not be read afterwards. The two field
        // names tie a receipt to its lines: first the receipt's own field, then the one in the
        // detail query.
        g.setDetail(std::move(lines), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                    {{QStringLiteral("index"), QStringLiteral("序号"), QStringLiteral("index")},
                     {QStringLiteral("Name"), QStringLiteral("收费名称"), QStringLiteral("Name")},
                     {QStringLiteral("SubTotal"), QStringLiteral("应收小计"), QStringLiteral("SubTotal")}});
        const QModelIndex r001 = m->indexOfRecord(3, 0);
        QCOMPARE(m->recordText(3, m->columnIndex(QStringLiteral("ReceiptNo"))), QStringLiteral("R001"));
        QCOMPARE(m->rowCount(r001), 3); // caption row and two lines
        // Detail rows have no columns of their own; they use the visible columns of the grid from
        // left to right. The second detail column, Name, thus appears in visible[1], whichever
        // model column that is. Child row 0 holds the captions, so row 2 is the second line.
        const QList<int> visible = g.visibleColumnsInOrder();
        QCOMPARE(m->data(m->index(0, visible[1], r001)).toString(), QStringLiteral("收费名称"));
        QCOMPARE(m->data(m->index(2, visible[1], r001)).toString(), QStringLiteral("书费"));
        QCOMPARE(m->data(m->index(2, visible[2], r001)).toString(), QStringLiteral("0.5"));
        QCOMPARE(m->rowCount(m->indexOfRecord(2, 0)), 0); // R002 has no lines

        // Export rows: every level expanded, detail rows under their receipt.
        const QList<QVariantList> rows = g.exportRows();
        // That is 9 rows in all; R002 and R004 add no caption row, as they have no lines.
        QCOMPARE(rows.size(), 4 + 3 + 2); // records, R001 caption and two lines, R003 caption and one line
        QCOMPARE(g.exportHeader().first(), QStringLiteral("单据状态"));
    }

    // Groups in the order of their texts, each with every record of its text
    // once, whatever kind of cell gives the text (a text "10" and a number 10
    // are one group), descending when sorted so, and following a local change.
    void groupsComeInTextOrderWithEachRecordOnce()
    {
        Query q;
        q.open({QStringLiteral("Key"), QStringLiteral("N")});
        const QList<QVariant> keys = {QStringLiteral("b"), QStringLiteral("一中"), QVariant(), QStringLiteral("a"),
                                      qlonglong(10), QStringLiteral("二中"), QString(), QStringLiteral("10"),
                                      qlonglong(9), QStringLiteral("一中"), QStringLiteral("b"), 2.5};
        for (int i = 0; i < keys.size(); ++i) {
            const QVariant& k = keys.at(i);
            if (k.isNull()) {
                q.appendNull();
            } else if (k.typeId() == QMetaType::LongLong) {
                q.appendInteger(k.toLongLong());
            } else if (k.typeId() == QMetaType::Double) {
                q.appendFloat(k.toDouble());
            } else {
                const QByteArray t = k.toString().toUtf8();
                q.appendText(t.constData(), int(t.size()));
            }
            q.appendInteger(i);
            q.endRow();
        }
        GridModel m;
        m.setColumns({{QStringLiteral("Key"), QStringLiteral("键"), QStringLiteral("Key")},
                      {QStringLiteral("N"), QStringLiteral("序"), QStringLiteral("N")}});
        m.setQuery(q);
        // What the groups must be: texts in order of their code points, records in the order shown.
        const auto expected = [&m](bool descending) {
            std::map<QByteArray, QList<int>> byText;
            for (int r : m.shownRecords()) byText[m.recordText(r, 0).toUtf8()] << r;
            QStringList out;
            for (const auto& [text, records] : byText) {
                QStringList numbers;
                for (int r : records) numbers << QString::number(r);
                out << QStringLiteral("%1=%2").arg(QString::fromUtf8(text), numbers.join(u','));
            }
            if (descending) std::reverse(out.begin(), out.end());
            return out;
        };
        const auto shown = [&m] {
            QStringList out;
            for (int g = 0; g < m.rowCount(); ++g) {
                const QModelIndex group = m.index(g, 0);
                QStringList numbers;
                for (int c = 0; c < m.rowCount(group); ++c)
                    numbers << QString::number(m.recordOf(m.index(c, 0, group)));
                QString text = m.groupText(group);
                text = text.mid(text.indexOf(u':') + 2);
                out << QStringLiteral("%1=%2").arg(text.left(text.lastIndexOf(QStringLiteral(" ("))), numbers.join(u','));
            }
            return out;
        };
        m.setGroupBy({0});
        QCOMPARE(m.rowCount(), 8);
        QCOMPARE(shown(), expected(false));
        QCOMPARE(m.groupText(m.index(1, 0)), QStringLiteral("键: 10 (2)"));
        m.sort(0, Qt::DescendingOrder);
        QCOMPARE(shown(), expected(true));
        m.sort(-1);
        m.setRecordValue(0, 0, QStringLiteral("一中"));
        m.setGroupBy({0});
        QCOMPARE(shown(), expected(false));
        QCOMPARE(m.groupText(m.index(m.rowCount() - 2, 0)), QStringLiteral("键: 一中 (3)"));
    }

    // The ticked receipts live in AppState::ReceiptMain, shared by the whole program: ReceiptNos
    // is the quoted list of ticked numbers, ReceiptNo the row last clicked. UpdatecxGridSelection
    // keeps both in step with the grid.
    void checkColumnBuildsReceiptNos()
    {
        TDataGrid g(QStringLiteral("tvDeleted"));
        g.setColumns(receiptColumns());
        g.setKeyField(QStringLiteral("ReceiptNO"));
        // Without R004 and in ascending order, rows 0, 1 and 2 are R001, R002 and R003.
        QVERIFY(BindcxGrid(&g, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO <> 'R004' order by id")));
        GridModel* m = g.model();
        const int sel = m->columnIndex(QStringLiteral("Selected"));
        // Does what a click does: first the row gets the focus, then the helper is told which cell
        // was hit. The column decides whether the tick changes.
        auto click = [&](int row, int column) {
            const QModelIndex i = m->index(row, column);
            g.view()->setCurrentIndex(i);
            UpdatecxGridSelection(&g, i);
        };
        click(0, sel);
        click(2, sel);
        // Quoted and separated by commas, the list fits directly between the brackets of an SQL
        // "in".
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QStringLiteral("'R001','R003'"));
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, QStringLiteral("R003"));
        QCOMPARE(m->data(m->index(0, sel), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        click(1, m->columnIndex(QStringLiteral("School"))); // another column: only ReceiptNo changes
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, QStringLiteral("R002"));
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QStringLiteral("'R001','R003'"));
        // A second click on each takes its tick away, and the list returns to empty.
        click(0, sel);
        click(2, sel);
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QString());

        SetAllSelected(&g, -1); // invert: all ticked
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QStringLiteral("'R001','R002','R003'"));
        // Binding again shows the stored values: no ticks.
        QVERIFY(BindcxGrid(&g, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO <> 'R004' order by id")));
        // An invalid index stands for no cell: no tick changes, but ReceiptNos is brought up to
        // date with the newly bound rows. Until then it could still hold the numbers ticked
        // before.
        UpdatecxGridSelection(&g, QModelIndex());
        QCOMPARE(AppState::ReceiptMain.ReceiptNos, QString());
        QCOMPARE(SelectedKeys(&g), QStringList());

        // A query that succeeds with no rows: there is no focused receipt, so the key and
        // ReceiptNo must be empty and not keep the last number.
        QVERIFY(BindcxGrid(&g, QStringLiteral("select * from tb_ReceiptMain where 1 = 0")));
        QCOMPARE(GetcxGridKeyValue(&g), QString());
        UpdatecxGridSelection(&g, QModelIndex());
        QCOMPARE(AppState::ReceiptMain.ReceiptNo, QString());
    }

    // Changes one grid in every respect that is checked later, saves all four, and restores into a
    // new grid of the same name. The name is the link, as it is also the name of the layout file.
    void layoutFilesRoundTripForTheStatisticsViews()
    {
        const QStringList names = {QStringLiteral("tvStat_ReceiptMain"), QStringLiteral("tvStat_ReceiptDetail"),
                                   QStringLiteral("tvStat_Sale"), QStringLiteral("tvStat_Timetable")};
        QList<TDataGrid*> grids;
        for (const QString& n : names) {
            auto* g = new TDataGrid(n);
            g->setColumns(receiptColumns());
            QVERIFY(BindcxGrid(g, kList));
            grids << g;
        }
        // Without files nothing changes and nothing is shown.
        RestorecxGridStyle(grids);
        QVERIFY(Messages::takeShown().isEmpty());
        QVERIFY(grids[0]->isColumnVisible(QStringLiteral("Status")));

        TDataGrid* g = grids[2];
        QHeaderView* h = g->view()->header();
        // moveSection counts positions on screen, so the column number is converted first;
        // resizeSection on the next line takes the column number itself.
        h->moveSection(h->visualIndex(g->model()->columnIndex(QStringLiteral("Total"))), 0);
        // The designed width is 100, so 177 can only come from the layout file.
        h->resizeSection(g->model()->columnIndex(QStringLiteral("School")), 177);
        g->setColumnVisible(QStringLiteral("Status"), false);
        g->view()->sortByColumn(g->model()->columnIndex(QStringLiteral("StudentName")), Qt::DescendingOrder);
        g->setGroupByNames({QStringLiteral("School")});
        g->findEdit()->setText(QStringLiteral("中"));
        g->setSummaryColumns({QStringLiteral("Total")});
        SavecxGridStyle(grids);
        for (const QString& n : names) QVERIFY(QFile::exists(GridLayoutFolder() + n + QStringLiteral(".ini")));

        // Built like the first one, with the default columns, so whatever differs below was read
        // from the file.
        auto* fresh = new TDataGrid(QStringLiteral("tvStat_Sale"));
        fresh->setColumns(receiptColumns());
        QVERIFY(BindcxGrid(fresh, kList));
        RestorecxGridStyle({fresh});
        // The export header follows the order on screen, so its first entry shows that Total was
        // put back in front.
        QCOMPARE(fresh->exportHeader().first(), QStringLiteral("应收金额"));
        QCOMPARE(fresh->view()->header()->sectionSize(fresh->model()->columnIndex(QStringLiteral("School"))), 177);
        QVERIFY(!fresh->isColumnVisible(QStringLiteral("Status")));
        QCOMPARE(fresh->model()->sortColumn(), fresh->model()->columnIndex(QStringLiteral("StudentName")));
        QCOMPARE(fresh->model()->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(fresh->groupByNames(), QStringList{QStringLiteral("School")});
        QCOMPARE(fresh->findEdit()->text(), QStringLiteral("中"));
        QCOMPARE(fresh->summaryColumns(), QStringList{QStringLiteral("Total")});
        QVERIFY(grids[0]->isColumnVisible(QStringLiteral("Status"))); // other views keep their own

        DeleteAllcxGridStyle();
        QVERIFY(!QDir(GridLayoutFolder()).exists());
        const auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("完成"));
        QCOMPARE(shown[0].text, QStringLiteral("删除成功"));
        // With the folder already gone there is nothing to delete, and the success message must
        // not appear again.
        DeleteAllcxGridStyle();
        QVERIFY(Messages::takeShown().isEmpty());
        // These grids have no parent widget, so nothing else deletes them.
        qDeleteAll(grids);
        delete fresh;
    }

    void exportWritesTheVisibleColumnsInDisplayOrder()
    {
        TDataGrid g(QStringLiteral("tvList"));
        QList<GridColumn> columns = receiptColumns();
        SetColumnDisplay(columns, GridDisplay::Money, {QStringLiteral("Total")});
        g.setColumns(columns);
        QVERIFY(BindcxGrid(&g, kList));
        g.setColumnVisible(QStringLiteral("Selected"), false);
        QHeaderView* h = g.view()->header();
        h->moveSection(h->visualIndex(g.model()->columnIndex(QStringLiteral("StudentName"))), 0);
        Query lines;
        QVERIFY(GetQuery(lines, QStringLiteral("select * from tb_ReceiptDetail where ReceiptNO = 'R001' order by [index]")));
        QList<GridColumn> detail{{QStringLiteral("Name"), QStringLiteral("收费名称"), QStringLiteral("Name"), 100},
                                 {QStringLiteral("SubTotal"), QStringLiteral("小计"), QStringLiteral("SubTotal"), 80}};
        SetColumnDisplay(detail, GridDisplay::Money, {QStringLiteral("SubTotal")});
        g.setDetail(std::move(lines), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"), detail);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("历史记录"));
        QStringList opened;
        SetShellOpener([&opened](const QString& t) { opened << t; });
        Messages::setNextFileName(path); // no ending typed, the first filter left chosen: ".xlsx" is added
        QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &g, true));
        QCOMPARE(Messages::lastFileDialogFilters(),
                 QStringLiteral("Excel 工作簿 (*.xlsx);;Excel 97-2003 工作簿 (*.xls)"));
        QCOMPARE(opened, QStringList{path + QStringLiteral(".xlsx")});
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("已导出到：") + path + QStringLiteral(".xlsx"));
        QList<OpenpyxlSheet> sheets;
        QString error;
        QVERIFY2(ReadWithOpenpyxl(path + QStringLiteral(".xlsx"), &sheets, &error), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        const OpenpyxlSheet& s = sheets[0];
        QCOMPARE(s.name, QStringLiteral("历史记录"));
        QCOMPARE(s.freeze, QStringLiteral("A2"));
        const auto cells = [&](int row) {
            QStringList out;
            for (const OpenpyxlCell& c : s.rows.value(row))
                out << (c.type + u':' + c.value + (c.format == QLatin1String("General") ? QString() : u':' + c.format));
            return out;
        };
        QCOMPARE(s.rows.size(), 1 + 4 + 3); // R001 with its lines' captions and two lines
        QCOMPARE(cells(0), (QStringList{"s:学生姓名", "s:单据状态", "s:单据编号", "s:学校信息", "s:应收金额"}));
        QVERIFY(s.rows[0][0].bold);
        QCOMPARE(cells(4), (QStringList{"s:张三", "s:正常", "s:R001", "s:一中", "n:1200.5:#,##0.00"}));
        QCOMPARE(cells(5).mid(0, 2), (QStringList{"s:收费名称", "s:小计"}));
        QCOMPARE(cells(6).mid(0, 2), (QStringList{"s:学费", "n:1200:#,##0.00"})); // a line's own money column
        // Columns as wide as on screen.
        QCOMPARE(s.widths.size(), 5);
        QVERIFY2(std::abs(s.widths[0] - (h->sectionSize(g.model()->columnIndex(QStringLiteral("StudentName"))) - 5) / 7.0) < 1,
                 qPrintable(QString::number(s.widths[0])));

        // The older format, chosen by its filter.
        Messages::setNextFileName(path);
        Messages::setNextFileFilter(QStringLiteral("Excel 97-2003 工作簿 (*.xls)"));
        QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &g, false));
        QList<QStringList> rows;
        QVERIFY2(ReadXlsFirstSheet(path + QStringLiteral(".xls"), &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 1 + 4 + 3);
        QCOMPARE(rows[4], (QStringList{"张三", "正常", "R001", "一中", "1200.5"}));
        SetShellOpener(nullptr);
        // Cancelling the dialog writes nothing; it started in the folder of the last export.
        Messages::takeShown();
        QVERIFY(!ExportcxGrid(QStringLiteral("历史记录"), &g, true));
        QCOMPARE(QFileInfo(Messages::lastFileDialogStart()).absolutePath(), QDir(dir.path()).absolutePath());
        QVERIFY(Messages::takeShown().isEmpty());
    }

    // Cancelled while it is written, an export leaves no file, says nothing and
    // keeps an older file of that name as it was.
    void cancelledExportLeavesNoFile()
    {
        TDataGrid g(QStringLiteral("tvList"));
        g.setColumns(receiptColumns());
        QVERIFY(BindcxGrid(&g, kList));
        QTemporaryDir dir;
        const QString older = dir.filePath(QStringLiteral("旧.xls"));
        QFile f(older);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("older") == 5);
        f.close();
        for (const QString& name : {QStringLiteral("新.xlsx"), QStringLiteral("新.xls"), QStringLiteral("旧.xls")}) {
            ProgressDialogs::setCancelAt(0);
            Messages::setNextFileName(dir.filePath(name));
            QVERIFY(!ExportcxGrid(QStringLiteral("历史记录"), &g, true));
            QCOMPARE(ProgressDialogs::takeJobs(), QStringList{QStringLiteral("正在导出 4 行…")});
            QVERIFY(Messages::takeShown().isEmpty());
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("旧.xls")});
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("older"));
            f.close();
        }
    }

    // The ending typed decides, in any letter case; otherwise the filter left
    // chosen does, and its ending is added.
    void exportFormatFollowsTheEndingThenTheFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("xls");
        const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
        const QString xls = QStringLiteral("Excel 97-2003 工作簿 (*.xls)");
        QTest::newRow("xlsx filter") << "/d/单据" << xlsx << "/d/单据.xlsx" << false;
        QTest::newRow("xls filter") << "/d/单据" << xls << "/d/单据.xls" << true;
        QTest::newRow("xls typed") << "/d/单据.XLS" << xlsx << "/d/单据.XLS" << true;
        QTest::newRow("xlsx typed") << "/d/单据.xlsx" << xls << "/d/单据.xlsx" << false;
        QTest::newRow("other ending") << "/d/1.5班" << xlsx << "/d/1.5班.xlsx" << false;
    }
    void exportFormatFollowsTheEndingThenTheFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, path);
        QFETCH(bool, xls);
        QVERIFY(ExportFilters().split(QStringLiteral(";;")).contains(filter));
        QCOMPARE(ExportFormatOf(&typed, filter) == WorkbookFormat::Xls, xls);
        QCOMPARE(typed, path);
    }

    // `opened` lists what must be tried, in order: the file in both rows, its folder only after a
    // yes.
    void exportWithoutAProgramOffersTheFolder_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("folder wanted") << true << QStringList{"file", "folder"};
        QTest::newRow("declined") << false << QStringList{"file"};
    }
    void exportWithoutAProgramOffersTheFolder()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, opened);
        TDataGrid g(QStringLiteral("tvList"));
        g.setColumns(receiptColumns());
        QVERIFY(BindcxGrid(&g, kList));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("单据.xls"));
        QStringList tried;
        // Turns the two expected paths into short words and leaves any other path as it is, so
        // that a wrong one shows in the failure text. The `false` makes the opener report that it
        // could not open what it was given.
        SetShellOpener([&](const QString& t) { tried << (t == path ? "file" : t == QDir(dir.path()).absolutePath() ? "folder" : t); },
                       false);
        Messages::setNextFileName(path);
        Messages::setNextAnswer(answer);
        QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &g, true));
        SetShellOpener(nullptr);
        // Opening comes after writing: the export still counts as done, and the file is there,
        // even if no program can show it.
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(tried, opened);
        const auto shown = Messages::takeShown();
        // Not exactly one, as a folder that cannot be opened either may bring up a further
        // message.
        QVERIFY(shown.size() >= 1);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("已导出到：") + path), qPrintable(shown[0].text));
        QVERIFY(shown[0].text.contains(QStringLiteral("没有可以打开该文件的程序。要打开它所在的文件夹吗？")));
    }

    void longListShowsItsFirstRowsAtOnceAndTheRestInTheBackground()
    {
        // The rest is read on a connection of its own to the file; the server sends the whole list at once.
        if (TestEnv::sharedStore()) QSKIP("the embedded file only");
        // 6,000 newer receipts: the four of init() come last in the list.
        QVERIFY(ExecSQL(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
            "insert into tb_ReceiptMain (Selected, ReceiptNO, Status, School, StudentName, Total) "
            "select 0, 'L' || i, '正常', '四中', '学生' || i, 10 from n")));
        TDataGrid g(QStringLiteral("tvList"));
        g.setColumns(receiptColumns());
        g.setKeyField(QStringLiteral("ReceiptNO"));
        g.setSummaryColumns({QStringLiteral("Total")});
        const int selected = g.model()->columnIndex(QStringLiteral("Selected"));
        QVERIFY(BindcxGrid(&g, kList));
        QVERIFY(g.isLoading());
        QVERIFY(g.model()->recordCount() < 6004);
        QCOMPARE(GetcxGridKeyValue(&g), QStringLiteral("L6000"));
        QCOMPARE(g.summaryText(QStringLiteral("Total")), QStringLiteral("…")); // never the sum of a part
        // A mark and a find text given meanwhile hold for the whole list.
        g.model()->setRecordValue(1, selected, 1);
        g.findEdit()->setText(QStringLiteral("R00"));
        QCOMPARE(g.model()->shownRecordCount(), 0);
        QTRY_VERIFY(!g.isLoading());
        QCOMPARE(g.model()->recordCount(), 6004);
        QCOMPARE(shownKeys(g), (QStringList{"R004", "R003", "R002", "R001"}));
        QCOMPARE(g.summaryText(QStringLiteral("Total")), QStringLiteral("2,600.00"));
        QCOMPARE(SelectedKeys(&g), QStringList{"L5999"});
        g.findEdit()->clear();
        QCOMPARE(g.summaryText(QStringLiteral("Total")), QStringLiteral("62,600.00"));

        // Work over every row waits for the rest: ticking all shown rows ticks all 6,004.
        QVERIFY(BindcxGrid(&g, kList));
        QVERIFY(g.isLoading());
        SetAllSelected(&g, 1);
        QVERIFY(!g.isLoading());
        QCOMPARE(SelectedKeys(&g).size(), 6004);

        // Rows bound again while the rest is read: the late rows never replace them.
        QVERIFY(BindcxGrid(&g, kList));
        g.setQuery(Query());
        QVERIFY(!g.isLoading());
        QTest::qWait(300);
        QCOMPARE(g.model()->recordCount(), 0);
    }

    void exportFileNameCarriesTheDate()
    {
        SetClock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        QCOMPARE(ExportFileName(QStringLiteral("收费项目")), QStringLiteral("收费项目（导出日期2024-03-05）.xlsx"));
    }
};

// Supplies main with a QApplication, which widgets need. The .moc file is included below it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(GridTest)
#include "grid_qtest.moc"
