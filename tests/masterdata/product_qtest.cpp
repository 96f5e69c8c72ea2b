// The fee-item window driven by object names: the discounted price, the defaults
// of an empty price and discount, the duplicate name, the price keys, clearing,
// the quick-pick switch and the layout restored when shown.

#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "windows/masterdata/ProductFrm.h"
#include "support/WindowTestEnv.h"
#include "support/WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {
QLineEdit* edit(QWidget* w, const char* name)
{
    return child<QLineEdit>(w, name);
}
QComboBox* combo(QWidget* w, const char* name)
{
    return child<QComboBox>(w, name);
}
} // namespace

// Qt Test runs init and cleanup around each slot, so every test builds its own environment, puts
// in the rows it needs and only then opens the window. Results are read from three places: the
// boxes, the message label and the stored rows.
class ProductTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    // Rows that the window should load on opening must be inserted before this call. The window
    // belongs to the registry, so callers never delete it.
    TfrmProduct* open()
    {
        auto* w = WindowRegistry::get<TfrmProduct>(QStringLiteral("frmProduct"));
        w->show();
        QCoreApplication::processEvents(); // the showing steps are queued
        return w;
    }

private Q_SLOTS:
    // Also runs once for each data row, so the three typed discounts do not see each other's
    // changes.
    void init() { env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser); }
    void cleanup()
    {
        // Any report made during a test fails it, even when its own checks passed. The count has
        // to be read before reset destroys the environment that holds it.
        QCOMPARE(env->reportCount(), 0);
        env.reset();
    }

    void discountedPriceFollowsPriceAndDiscount()
    {
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_Discount (Name) values ('7.5')")));
        // Both rows go in before the window opens, since its lists are filled on creation.
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_Remark (Name) values ('春季班')")));
        TfrmProduct* w = open();
        // The discount and remark lists, filled when the window is created.
        for (const auto& [box, table] :
             {std::pair{"cbbDiscount", "tb_Discount"}, std::pair{"cbbRemark", "tb_Remark"}}) {
            QStringList offered;
            for (int i = 0; i < combo(w, box)->count(); ++i)
                offered << combo(w, box)->itemText(i);
            // The expected list is read from the table rather than spelled out, so entries
            // delivered with the database do not matter. Comparing whole lists also checks the
            // order.
            QCOMPARE(offered, GetNameList(QString::fromLatin1(table)));
            // The first entry is selected from the start, so the discount box is not blank until a
            // test clears it.
            QCOMPARE(combo(w, box)->currentIndex(), 0);
        }
        edit(w, "edtPrice")->setText(QStringLiteral("100"));
        // The discount counts in tenths of the price: 100 × 8.8 / 10 = 88, and 10 means the full
        // price.
        combo(w, "cbbDiscount")->setEditText(QStringLiteral("8.8"));
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("88"));
        combo(w, "cbbDiscount")->setEditText(QStringLiteral("10"));
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("100"));
        // An empty discount counts as 10, so the result stays at 100 and does not become 0 or
        // blank.
        combo(w, "cbbDiscount")->setEditText(QString());
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("100"));
        // A hand-typed discounted price stays until the price changes again.
        edit(w, "edtDiscountPrice")->setText(QStringLiteral("95"));
        // A new discount replaces the hand-typed 95 as well: 100 × 9 / 10 = 90.
        combo(w, "cbbDiscount")->setEditText(QStringLiteral("9"));
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("90"));
        edit(w, "edtDiscountPrice")->setText(QStringLiteral("95"));
        // The discount is still 9 here, so the new price gives 99.9 × 9 / 10 = 89.91.
        edit(w, "edtPrice")->setText(QStringLiteral("99.9"));
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("89.91"));
    }

    // Keys typed into the discount box give the discount typed: the delivered list
    // holds 9.5 and 8.8, which must not complete a typed 9 or 8.
    void aTypedDiscountIsTheDiscountTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("discounted");
        // With the price at 200, a typed 9 gives 180. Had the box completed it to 9.5, the result
        // would be 190, and 8 completed to 8.8 would give 176 instead of 160.
        QTest::newRow("九折") << "9" << "180";
        QTest::newRow("八折") << "8" << "160";
        QTest::newRow("8.5") << "8.5" << "170";
    }
    void aTypedDiscountIsTheDiscountTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, discounted);
        TfrmProduct* w = open();
        // An active window, as at the desk: a box completes typed text only then.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        edit(w, "edtPrice")->setText(QStringLiteral("200"));
        QLineEdit* box = combo(w, "cbbDiscount")->lineEdit();
        box->setFocus();
        // The box starts with the first list entry in it; without clearing, the typed keys would
        // be added to that text.
        box->clear();
        QTest::keyClicks(box, typed);
        // Tab leaves the box, so a completion applied only on losing the focus would show up too.
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(combo(w, "cbbDiscount")->currentText(), typed);
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), discounted);
    }

    void emptyPriceAndDiscountStoredAsDefaultsAndNamesAreUnique()
    {
        TfrmProduct* w = open();
        edit(w, "edtCode")->setText(QStringLiteral("A01"));
        edit(w, "edtName")->setText(QStringLiteral("学费"));
        combo(w, "cbbProUnit")->setEditText(QStringLiteral("期"));
        // The price is left truly empty, not 0, so the 0 read back below comes from the saving
        // step.
        edit(w, "edtPrice")->clear();
        combo(w, "cbbDiscount")->setEditText(QString());
        click(w, "btnAdd");
        QCOMPARE(msg(w), QStringLiteral("提示: 增加成功"));
        Query q;
        QVERIFY(GetQuery(q, QStringLiteral("select * from tb_Product")));
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.str(QStringLiteral("Price")), QStringLiteral("0"));
        QCOMPARE(q.str(QStringLiteral("Discount")), QStringLiteral("10"));
        QCOMPARE(w->grid()->model()->recordCount(), 1);
        // The new unit is offered at once.
        QCOMPARE(combo(w, "cbbProUnit")->itemText(0), QStringLiteral("期"));

        // The name alone decides the refusal. The count is read again afterwards because a refused
        // add must leave the table with its single row.
        edit(w, "edtName")->setText(QStringLiteral("学费"));
        click(w, "btnAdd");
        QCOMPARE(msg(w), QStringLiteral("提示: 收费名称已存在 学费"));
        QVERIFY(GetQuery(q, QStringLiteral("select * from tb_Product")));
        QCOMPARE(q.recordCount(), 1);
    }

    void priceKeysAndClearing()
    {
        TfrmProduct* w = open();
        // Keys arrive one at a time, so each is judged against the text already there. In "1..5"
        // the second point is dropped; a minus is kept only at the start, so "-5-" gives -5;
        // letters vanish, so "12a.3b.4" gives 12.34. A leading point is not padded with a zero.
        const struct
        {
            const char* box;
            const char* typed;
            const char* shown;
        } cases[] = {{"edtDiscountPrice", "1..5", "1.5"},
                     {"edtDiscountPrice", "-5-", "-5"},
                     {"edtDiscountPrice", "5-", "5"},
                     {"edtPrice", "12a.3b.4", "12.34"},
                     {"edtPrice", "-.5", "-.5"}};
        for (const auto& c : cases) {
            QLineEdit* e = edit(w, c.box);
            e->clear();
            QTest::keyClicks(e, QString::fromLatin1(c.typed));
            QCOMPARE(e->text(), QString::fromLatin1(c.shown));
        }

        edit(w, "edtCode")->setText(QStringLiteral("A01"));
        edit(w, "edtName")->setText(QStringLiteral("学费"));
        combo(w, "cbbProUnit")->setEditText(QStringLiteral("期"));
        combo(w, "cbbDiscount")->setEditText(QStringLiteral("8.8"));
        combo(w, "cbbRemark")->setEditText(QStringLiteral("备注"));
        edit(w, "edtPrice")->setText(QStringLiteral("100"));
        // Before the click the discounted price is 88. Clearing empties code, name and remark and
        // sets both prices to 0, but the unit and the discount stay for the next item.
        click(w, "btnClean");
        QCOMPARE(edit(w, "edtCode")->text(), QString());
        QCOMPARE(edit(w, "edtName")->text(), QString());
        QCOMPARE(combo(w, "cbbRemark")->currentText(), QString());
        QCOMPARE(edit(w, "edtPrice")->text(), QStringLiteral("0"));
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("0"));
        QCOMPARE(combo(w, "cbbProUnit")->currentText(), QStringLiteral("期"));
        QCOMPARE(combo(w, "cbbDiscount")->currentText(), QStringLiteral("8.8"));
    }

    void doubleClickShowsTheStoredValues()
    {
        // The stored 75 differs on purpose from 100 × 8 / 10 = 80, so a recalculation while
        // loading or saving would be noticed.
        QVERIFY(InsertSQL(
            QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, "
                           "Remark) values ('A01', '学费', '期', '100', '8', '75', '')")));
        TfrmProduct* w = open();
        // Emitting the signal by hand does not move the grid's current row as a real double-click
        // would, so it is set first.
        w->grid()->view()->setCurrentIndex(w->grid()->model()->index(0, 1));
        Q_EMIT w->grid()->cellDoubleClicked(w->grid()->model()->index(0, 1));
        QVERIFY(child<QPushButton>(w, "btnEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "btnAdd")->isEnabled());
        QCOMPARE(edit(w, "edtPrice")->text(), QStringLiteral("100"));
        QCOMPARE(combo(w, "cbbDiscount")->currentText(), QStringLiteral("8"));
        QCOMPARE(edit(w, "edtDiscountPrice")->text(), QStringLiteral("75")); // stored, not recomputed
        edit(w, "edtName")->setText(QStringLiteral("学费（春）"));
        click(w, "btnEdit");
        QCOMPARE(msg(w), QStringLiteral("提示: 修改成功"));
        Query q;
        QVERIFY(GetQuery(q, QStringLiteral("select Name, DiscountPrice from tb_Product")));
        QCOMPARE(q.str(QStringLiteral("Name")), QStringLiteral("学费（春）"));
        QCOMPARE(q.str(QStringLiteral("DiscountPrice")), QStringLiteral("75"));
        // A successful save ends editing, so adding is possible again.
        QVERIFY(child<QPushButton>(w, "btnAdd")->isEnabled());
    }

    void quickPickSwitchIsStored()
    {
        TfrmProduct* w = open();
        auto* chk = child<QCheckBox>(w, "chkShowSgProduct");
        QVERIFY(chk->isChecked()); // default true
        for (bool on : {false, true}) {
            // The point lies near the left edge, on the box itself. The centre of a wide check box
            // may fall beyond its caption, where a click does not toggle it.
            QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(4, chk->height() / 2));
            QCOMPARE(chk->isChecked(), on);
            QCOMPARE(AppState::ShowSgProduct, on);
            // The fallback is the opposite of the expected value, so a key missing from the file
            // fails the check instead of passing by default.
            QCOMPARE(ReadIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), !on, CONFIG_INI),
                     on);
        }
    }

    void savedLayoutIsRestoredWhenShown()
    {
        {
            // Built directly and not through the registry, and destroyed at the end of this block,
            // so the window opened below is a new one that can know the hidden column only from
            // the saved layout.
            TfrmProduct first;
            first.grid()->setColumnVisible(QStringLiteral("Remark"), false);
            SavecxGridStyle({first.grid()});
        }
        TfrmProduct* w = open();
        QVERIFY(!w->grid()->isColumnVisible(QStringLiteral("Remark")));
        QVERIFY(w->grid()->isColumnVisible(QStringLiteral("Name")));
    }
};

QTEST_MAIN(ProductTest)
#include "product_qtest.moc"
