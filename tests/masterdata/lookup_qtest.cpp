// The lookup-list windows driven by object names: trimming, duplicates, the
// edit and delete states, the discount number box, and the refill of the
// drop-down lists of the entry and history windows.

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "windows/history/ListFrm.h"
#include "windows/masterdata/BaseDataFrm.h"
#include "core/masterdata/BaseHelper.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {
// Stand-ins for the entry and history windows, holding the boxes by name.
class EntryStandIn : public QWidget
{
public:
    explicit EntryStandIn(QWidget* parent) : QWidget(parent)
    {
        cbbSchool = new QComboBox(this);
        cbbSchool->setObjectName(QStringLiteral("cbbSchool"));
        // Must be editable, because setEditText() has no effect on a plain drop-down and a test
        // below types into this box.
        cbbSchool->setEditable(true);
        cbbPaytype = new TCheckComboBox(this);
        cbbPaytype->setObjectName(QStringLiteral("cbbPaytype"));
        cbbStatus = new QComboBox(this);
        cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    }
    QComboBox* cbbSchool;
    TCheckComboBox* cbbPaytype;
    QComboBox* cbbStatus;
};

// Plays the history window's part in a status change: one method counts the submenu rebuilds, the
// other refills the box. Both are invokable, so they can be called by name without knowing this
// class, which is what Q_OBJECT is needed for.
class ListStandIn : public QWidget
{
    Q_OBJECT
public:
    explicit ListStandIn(QWidget* parent) : QWidget(parent)
    {
        cbbStatus = new QComboBox(this);
        cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    }
    Q_INVOKABLE void InitPopupStatus() { ++popupBuilds; }
    // Puts 全部状态 ahead of the stored names, so the box holds one entry more than the table. Without
    // clear() a second refill would append the list again.
    Q_INVOKABLE void FillStatusBox()
    {
        cbbStatus->clear();
        cbbStatus->addItem(QStringLiteral("全部状态"));
        cbbStatus->addItems(GetNameList(QStringLiteral("tb_Status")));
        cbbStatus->setCurrentIndex(0);
    }
    QComboBox* cbbStatus;
    int popupBuilds = 0;
};

QStringList items(const QComboBox* cbb)
{
    QStringList out;
    for (int i = 0; i < cbb->count(); ++i)
        out << cbb->itemText(i);
    return out;
}

// Reads the table anew on each call, so that what a window shows can be checked against what is
// stored.
QStringList names(const QString& table)
{
    return GetNameList(table);
}
} // namespace

class LookupTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    int standInsCreated = 0;

    TfrmBaseData* open(const QString& table)
    {
        auto* w = WindowRegistry::get<TfrmBaseData>(QStringLiteral("BaseData:") + table);
        if (w) w->show();
        return w;
    }
    static void type(QWidget* w, const QString& text) { child<QLineEdit>(w, "edtName")->setText(text); }
    static void clickRow(QWidget* w, int row)
    {
        auto* sg = child<QTableWidget>(w, "sg");
        QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualItemRect(sg->item(row, 2)).center());
    }
    // Edit and delete are enabled together, only while a row is chosen.
    static bool chosen(QWidget* w, bool on)
    {
        return child<QPushButton>(w, "btnEdit")->isEnabled() == on &&
               child<QPushButton>(w, "btnDelete")->isEnabled() == on;
    }
    static QStringList gridNames(QWidget* w)
    {
        auto* sg = child<QTableWidget>(w, "sg");
        QStringList out;
        for (int r = 0; r < sg->rowCount(); ++r)
            out << sg->item(r, 2)->text();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        standInsCreated = 0;
        WindowRegistry::registerWindow(QStringLiteral("frmEdit"), [this](QWidget* o) {
            ++standInsCreated;
            return new EntryStandIn(o);
        });
        WindowRegistry::registerWindow(QStringLiteral("frmList"), [this](QWidget* o) {
            ++standInsCreated;
            return new ListStandIn(o);
        });
    }
    void cleanup()
    {
        // Must come before the reset, as the reports are kept by env. Refused names and failed
        // edits are answered in the message label and must leave no report here.
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void everyListOpensUnderItsKey_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("nameCaption");
        // Tables and captions are paired by index, so both lists must keep the same order and
        // length, and the 12 in the loop must follow them.
        const char* tables[] = {"tb_School",    "tb_Grade",     "tb_Major",    "tb_Teacher",
                                "tb_Classtime", "tb_Classroom", "tb_Paytype",  "tb_Accountant",
                                "tb_Cashier",   "tb_Remark",    "tb_Discount", "tb_Status"};
        const QStringList captions = {
            QStringLiteral("学校信息"), QStringLiteral("班级信息"), QStringLiteral("上课内容"),
            QStringLiteral("上课老师"), QStringLiteral("上课时间"), QStringLiteral("上课地点"),
            QStringLiteral("收款方式"), QStringLiteral("会计"),     QStringLiteral("出纳"),
            QStringLiteral("备注"),     QStringLiteral("折扣设置"), QStringLiteral("单据状态")};
        // Index 11 is tb_Status, whose name label repeats the window caption; the other lists show
        // 名称. For i = 10 the row is tb_Discount, 折扣设置, 名称.
        for (int i = 0; i < 12; ++i)
            QTest::newRow(tables[i]) << QString::fromLatin1(tables[i]) << captions[i]
                                     << (i == 11 ? QStringLiteral("单据状态") : QStringLiteral("名称"));
    }
    void everyListOpensUnderItsKey()
    {
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(QString, nameCaption);
        TfrmBaseData* w = open(table);
        QVERIFY(w);
        QCOMPARE(w->TableName(), table);
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(child<QLabel>(w, "itemName")->text(), nameCaption);
        auto* sg = child<QTableWidget>(w, "sg");
        // The grid has three columns of interest: 0 holds the running number, 1 is hidden, and 2
        // holds the name under the window's own caption.
        QCOMPARE(sg->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
        QCOMPARE(sg->horizontalHeaderItem(2)->text(), caption);
        QVERIFY(sg->isColumnHidden(1));
        QCOMPARE(gridNames(w), names(table)); // empty lists show just the header
        QCOMPARE(child<QGroupBox>(w, "dxLayoutGroupList")->title(),
                 QStringLiteral("记录: ") + QString::number(names(table).size()));
        QVERIFY(chosen(w, false));
        QCOMPARE(msg(w), QStringLiteral("提示"));
        // The same instance comes back.
        QCOMPARE(WindowRegistry::instance(QStringLiteral("BaseData:") + table), static_cast<QWidget*>(w));
    }

    void addStoresTrimmedNamesAndRefusesDuplicates()
    {
        TfrmBaseData* w = open(QStringLiteral("tb_School"));
        // The cases share one window and one table, so the stored lists build up and the order
        // matters. The second case is refused because "一中 " is trimmed to the name stored by the
        // first, and the message shows the trimmed form. The apostrophe in O'Brien must reach the
        // table as data and not end an SQL text.
        const struct
        {
            QString typed;
            QString message;
            QStringList stored;
        } cases[] = {
            {QStringLiteral("  一中  "), QStringLiteral("提示: 增加成功"), {QStringLiteral("一中")}},
            {QStringLiteral("一中 "), QStringLiteral("提示: 名称已存在 一中"), {QStringLiteral("一中")}},
            {QStringLiteral(" \t "), QStringLiteral("提示: 请填写名称"), {QStringLiteral("一中")}},
            {QStringLiteral("O'Brien School"),
             QStringLiteral("提示: 增加成功"),
             {QStringLiteral("一中"), QStringLiteral("O'Brien School")}},
        };
        for (const auto& c : cases) {
            type(w, c.typed);
            click(w, "btnAdd");
            QCOMPARE(msg(w), c.message);
            QCOMPARE(names(QStringLiteral("tb_School")), c.stored);
            QCOMPARE(gridNames(w), c.stored);
            // A stored name leaves the box empty; a refused one stays for correction.
            QCOMPARE(child<QLineEdit>(w, "edtName")->text(),
                     c.message.endsWith(QStringLiteral("成功")) ? QString() : c.typed);
        }
        // Enter in the name box adds.
        type(w, QStringLiteral("三中"));
        QTest::keyClick(child<QLineEdit>(w, "edtName"), Qt::Key_Return);
        QCOMPARE(msg(w), QStringLiteral("提示: 增加成功"));
        // Row index 2 is the third row, after 一中 and O'Brien School, and the running number starts
        // at 1.
        QCOMPARE(child<QTableWidget>(w, "sg")->item(2, 0)->text(), QStringLiteral("3"));
        QCOMPARE(child<QTableWidget>(w, "sg")->item(2, 2)->text(), QStringLiteral("三中"));
        QCOMPARE(child<QGroupBox>(w, "dxLayoutGroupList")->title(), QStringLiteral("记录: 3"));
    }

    void editAndDeleteActOnTheChosenRow()
    {
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_School (Name) values ('一中'), ('二中'), ('三中')")));
        TfrmBaseData* w = open(QStringLiteral("tb_School"));
        QVERIFY(chosen(w, false));

        clickRow(w, 1);
        QVERIFY(chosen(w, true));
        QCOMPARE(child<QLineEdit>(w, "edtName")->text(), QStringLiteral("二中"));
        QCOMPARE(w->CurrentItem().Id, GetValueList(QStringLiteral("select ID from tb_School where Name = ?"),
                                                   {QStringLiteral("二中")})
                                          .value(0));

        // A successful add keeps the chosen row.
        type(w, QStringLiteral("四中"));
        click(w, "btnAdd");
        QVERIFY(chosen(w, true));

        // Renaming to a name another row has is accepted.
        type(w, QStringLiteral(" 一中 "));
        click(w, "btnEdit");
        QCOMPARE(msg(w), QStringLiteral("提示: 修改成功"));
        QCOMPARE(names(QStringLiteral("tb_School")),
                 (QStringList{QStringLiteral("一中"), QStringLiteral("一中"), QStringLiteral("三中"),
                              QStringLiteral("四中")}));
        QVERIFY(chosen(w, false));
        QVERIFY(child<QLineEdit>(w, "edtName")->text().isEmpty());

        // The question names the row that goes.
        const QString confirm = QStringLiteral("确定要删除“三中”吗？\r\r选【是(Y)】继续删除，选【否(N)】取消操作");
        clickRow(w, 2);
        Messages::takeShown();
        click(w, "btnDelete"); // answered No
        const auto asked = Messages::takeShown();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].caption, QStringLiteral("确认"));
        QCOMPARE(asked[0].text, confirm);
        QCOMPARE(names(QStringLiteral("tb_School")).size(), 4);
        QVERIFY(chosen(w, true));
        QCOMPARE(msg(w), QStringLiteral("提示: 修改成功"));

        Messages::setNextAnswer(true);
        click(w, "btnDelete");
        QCOMPARE(msg(w), QStringLiteral("提示: 删除成功"));
        QCOMPARE(names(QStringLiteral("tb_School")),
                 (QStringList{QStringLiteral("一中"), QStringLiteral("一中"), QStringLiteral("四中")}));
        QCOMPARE(gridNames(w), names(QStringLiteral("tb_School")));
        QVERIFY(chosen(w, false));

        // The chosen row vanished behind the window's back: both count as failed
        // and the list stays as it was.
        clickRow(w, 2);
        QVERIFY(ExecSQL(QStringLiteral("delete from tb_School where Name = '四中'")));
        type(w, QStringLiteral("五中"));
        click(w, "btnEdit");
        QCOMPARE(msg(w), QStringLiteral("提示: 修改失败"));
        Messages::setNextAnswer(true);
        click(w, "btnDelete");
        QCOMPARE(msg(w), QStringLiteral("提示: 删除失败"));
        QCOMPARE(child<QTableWidget>(w, "sg")->rowCount(), 3);
        QVERIFY(chosen(w, true));
    }

    void deleteAllAsksAndFailsOnAnEmptyTable()
    {
        const QString confirm =
            QStringLiteral("将删除全部数据，删除后不能恢复！\r\r选【是(Y)】继续删除，选【否(N)】取消操作");
        TfrmBaseData* school = open(QStringLiteral("tb_School"));
        Messages::setNextAnswer(true);
        // The question is asked even though tb_School is empty. Deleting no row is then reported
        // as a failure, not as success.
        click(school, "btnDeleteAll");
        const auto asked = Messages::takeShown();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, confirm);
        QCOMPARE(msg(school), QStringLiteral("提示: 全部删除失败"));

        TfrmBaseData* status = open(QStringLiteral("tb_Status"));
        const int before = names(QStringLiteral("tb_Status")).size();
        // The table must start with rows, otherwise the confirmed delete below would fail just as
        // it did for tb_School.
        QVERIFY(before > 0);
        // The Yes set earlier was used up by the school window, so this one gets No and its
        // opening message stays.
        click(status, "btnDeleteAll"); // answered No
        QCOMPARE(names(QStringLiteral("tb_Status")).size(), before);
        QCOMPARE(msg(status), QStringLiteral("提示"));
        Messages::setNextAnswer(true);
        click(status, "btnDeleteAll");
        QCOMPARE(msg(status), QStringLiteral("提示: 全部删除成功"));
        QVERIFY(names(QStringLiteral("tb_Status")).isEmpty());
        QCOMPARE(child<QTableWidget>(status, "sg")->rowCount(), 0);
        QCOMPARE(child<QGroupBox>(status, "dxLayoutGroupList")->title(), QStringLiteral("记录: 0"));
    }

    void discountBoxTakesOnlyNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tenths") << QStringLiteral("8.8") << QStringLiteral("8.8");
        // Characters are judged one by one: 8 and the first dot are taken, the second dot is
        // dropped, 8 is taken and the last dot is dropped, which leaves 8.8.
        QTest::newRow("second dot") << QStringLiteral("8..8.") << QStringLiteral("8.8");
        QTest::newRow("letters") << QStringLiteral("a7b.5c") << QStringLiteral("7.5");
        // The second minus is dropped while the dot after it is still accepted, so -1-.5 becomes
        // -1.5.
        QTest::newRow("second minus") << QStringLiteral("-1-.5") << QStringLiteral("-1.5");
    }
    void discountBoxTakesOnlyNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TfrmBaseData* w = open(QStringLiteral("tb_Discount"));
        // This table gets a window class of its own, reached through the same key scheme as the
        // plain lists.
        QVERIFY(qobject_cast<TfrmDiscount*>(w));
        QCOMPARE(child<QGroupBox>(w, "dxLayoutGroupEdit")->title(),
                 QStringLiteral(
                     "编辑（温馨提示：10 表示不打折，6 表示打六折，8 表示打八折，8.8 表示打八点八折）"));
        auto* edt = child<QLineEdit>(w, "edtName");
        edt->clear();
        // Sent as single key presses, because setText() would put the text in without any key
        // handling.
        QTest::keyClicks(edt, typed);
        QCOMPARE(edt->text(), expected);
    }

    void linkedBoxesRefillOnlyInExistingWindows()
    {
        // Neither window exists yet: changes go through and nothing is created.
        TfrmBaseData* school = open(QStringLiteral("tb_School"));
        TfrmBaseData* status = open(QStringLiteral("tb_Status"));
        type(school, QStringLiteral("一中"));
        click(school, "btnAdd");
        type(status, QStringLiteral("待审核"));
        click(status, "btnAdd");
        QCOMPARE(msg(school), QStringLiteral("提示: 增加成功"));
        QCOMPARE(msg(status), QStringLiteral("提示: 增加成功"));
        QCOMPARE(standInsCreated, 0);

        // EntryStandIn has no Q_OBJECT, so qobject_cast cannot be used on it. ListStandIn has it
        // and is checked by the cast.
        auto* entry = static_cast<EntryStandIn*>(WindowRegistry::instance(QStringLiteral("frmEdit")));
        auto* list = qobject_cast<ListStandIn*>(WindowRegistry::instance(QStringLiteral("frmList")));
        QVERIFY(entry && list);
        entry->cbbSchool->setEditText(QStringLiteral("typed"));
        type(school, QStringLiteral("二中"));
        click(school, "btnAdd");
        // 一中 was stored before this window existed and is listed all the same, so the refill reads
        // the whole table and does not just append the new name. The typed text gives way to the
        // first entry.
        QCOMPARE(items(entry->cbbSchool), (QStringList{QStringLiteral("一中"), QStringLiteral("二中")}));
        QCOMPARE(entry->cbbSchool->currentIndex(), 0);
        QCOMPARE(entry->cbbSchool->currentText(), QStringLiteral("一中"));

        // The check-list box: refilled with nothing ticked.
        TfrmBaseData* paytype = open(QStringLiteral("tb_Paytype"));
        // The box is bound first so that it has an entry to tick; the tick then shows that the
        // refill clears earlier choices.
        BindComboBox(entry->cbbPaytype, QStringLiteral("select Name from tb_Paytype"),
                     QStringLiteral("Name"));
        entry->cbbPaytype->setChecked(0, true);
        type(paytype, QStringLiteral("刷卡"));
        click(paytype, "btnAdd");
        QCOMPARE(items(entry->cbbPaytype), names(QStringLiteral("tb_Paytype")));
        QVERIFY(items(entry->cbbPaytype).contains(QStringLiteral("刷卡")));
        QVERIFY(entry->cbbPaytype->checkedTexts().isEmpty());
        // The new entries must keep their check boxes: an entry without this flag could not be
        // ticked by the user.
        const QAbstractItemModel* model = entry->cbbPaytype->model();
        for (int i = 0; i < model->rowCount(); ++i)
            QVERIFY(model->flags(model->index(i, 0)).testFlag(Qt::ItemIsUserCheckable));

        // Statuses: the entry box plainly, the history box through its own filler,
        // and its submenu after every attempt, refused or not.
        type(status, QStringLiteral("已退费 ")); // already there
        click(status, "btnAdd");
        // A refused name rebuilds the submenu but does not refill the boxes, so the history box is
        // still as empty as it was created. The first status was added before this window existed
        // and is not counted.
        QCOMPARE(list->popupBuilds, 1);
        QVERIFY(list->cbbStatus->count() == 0);
        type(status, QStringLiteral("退费中"));
        click(status, "btnAdd");
        QCOMPARE(list->popupBuilds, 2);
        QCOMPARE(items(entry->cbbStatus), names(QStringLiteral("tb_Status")));
        QCOMPARE(items(list->cbbStatus),
                 QStringList{QStringLiteral("全部状态")} + names(QStringLiteral("tb_Status")));
        QVERIFY(names(QStringLiteral("tb_Status")).contains(QStringLiteral("退费中")));
        click(status, "btnDeleteAll"); // answered No
        // A declined delete counts as an attempt too, so the submenu is rebuilt a third time while
        // the names stay the same.
        QCOMPARE(list->popupBuilds, 3);
        QCOMPARE(list->cbbStatus->count(), names(QStringLiteral("tb_Status")).size() + 1);

        // Lists of other tables leave the status boxes alone.
        QCOMPARE(entry->cbbStatus->count(), names(QStringLiteral("tb_Status")).size());
    }

    void renamedStatusReachesTheRealHistoryWindow()
    {
        WindowRegistry::registerWindow(QStringLiteral("frmList"), [](QWidget* o) { return new TfrmList(o); });
        // Created before the rename, because a change reaches linked windows that already exist
        // and does not create them.
        QWidget* list = WindowRegistry::instance(QStringLiteral("frmList"));
        QVERIFY(qobject_cast<TfrmList*>(list));
        TfrmBaseData* status = open(QStringLiteral("tb_Status"));
        // The grid lists the names in the order of GetNameList(), so an index in that list is also
        // the grid row. A missing name would give -1, a row that cannot be clicked.
        const int row = names(QStringLiteral("tb_Status")).indexOf(QStringLiteral("已退费"));
        QVERIFY(row >= 0);
        clickRow(status, row);
        type(status, QStringLiteral("已退款"));
        click(status, "btnEdit");
        QCOMPARE(msg(status), QStringLiteral("提示: 修改成功"));

        QStringList submenu;
        // Comparing the submenu with the whole list also proves that the old entries are removed
        // and that the order follows the table.
        for (QAction* a : list->findChild<QMenu*>(QStringLiteral("mniSetStatus"))->actions())
            submenu << a->text();
        QCOMPARE(submenu, names(QStringLiteral("tb_Status")));
        QVERIFY(submenu.contains(QStringLiteral("已退款")));
        auto* box = list->findChild<QComboBox*>(QStringLiteral("cbbStatus"));
        QCOMPARE(items(box), QStringList{QStringLiteral("全部状态")} + names(QStringLiteral("tb_Status")));
        // After the refill the filter is back on 全部状态, so it does not stay on a name that was
        // renamed.
        QCOMPARE(box->currentIndex(), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc file has to be included
// here because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(LookupTest)
#include "lookup_qtest.moc"
