// Drop-down lists filled from queries.

#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "widgets/LookupComboBox.h"
#include "support/WindowTestEnv.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <memory>

class ComboTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::NoUser);
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_Student (StudentName, StudentPhone, School) values "
                                       "('张三', '13800000001', '一中'), ('李四', '13800000002', '二中'), "
                                       "('Amy', '13800000003', '三中')")));
    }
    void cleanup() { env.reset(); }

    void bindAndSetPlainList()
    {
        QComboBox cbb;
        cbb.addItem(QStringLiteral("old"));
        QCOMPARE(BindComboBox(&cbb, QStringLiteral("select Name from tb_Discount order by id"), QStringLiteral("name")),
                 6);
        QCOMPARE(cbb.count(), 6);
        QCOMPARE(cbb.currentIndex(), 0);
        QCOMPARE(cbb.itemText(0), QStringLiteral("10"));
        SetComboBox(&cbb, QStringLiteral("8.8"));
        QCOMPARE(cbb.currentText(), QStringLiteral("8.8"));
        SetComboBox(&cbb, QStringLiteral("7")); // not in the list: the first entry, silently
        QCOMPARE(cbb.currentIndex(), 0);
        QCOMPARE(env->reportCount(), 0);

        // A failed query keeps the list; an unknown field is reported under BindComboBox.
        QCOMPARE(BindComboBox(&cbb, QStringLiteral("select Name from nowhere"), QStringLiteral("Name")), 0);
        QCOMPARE(cbb.count(), 6);
        QCOMPARE(BindComboBox(&cbb, QStringLiteral("select Name from tb_Discount"), QStringLiteral("Nope")), 0);
        QCOMPARE(cbb.count(), 6);
        const auto reports = env->takeReports();
        QCOMPARE(reports.size(), size_t(2));
        QCOMPARE(reports[0].first, QStringLiteral("GetQuery"));
        QCOMPARE(reports[1].first, QStringLiteral("BindComboBox"));

        QComboBox empty;
        SetComboBox(&empty, QStringLiteral("x"));
        QCOMPARE(empty.currentIndex(), -1);
    }

    void checkListTicksEveryEntryFoundInTheText()
    {
        QVERIFY(ExecSQL(QStringLiteral("insert into tb_Paytype (Name) values ('微')")));
        TCheckComboBox cbb;
        const int rows = BindComboBox(&cbb, QStringLiteral("select Name from tb_Paytype order by id"), QStringLiteral("Name"));
        QVERIFY(rows >= 4);
        QCOMPARE(cbb.checkedTexts(), QStringList());
        QCOMPARE(cbb.currentIndex(), 0);
        SetComboBox(&cbb, QStringLiteral("现金,微信"));
        // "微" is part of "微信", so it is ticked as well.
        QCOMPARE(cbb.checkedTexts(),
                 (QStringList{QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("微")}));
        SetComboBox(&cbb, QStringLiteral("支付宝"));
        QCOMPARE(cbb.checkedTexts(), QStringList{QStringLiteral("支付宝")});
        QCOMPARE(cbb.checkedText(), QStringLiteral("支付宝"));

        // A click on the text opens the list; a click on an entry ticks it and
        // leaves the list open.
        cbb.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cbb));
        QTest::mouseClick(cbb.lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(cbb.view()->isVisible());
        const QRect first = cbb.view()->visualRect(cbb.view()->model()->index(0, 0));
        QTest::mouseClick(cbb.view()->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(cbb.view()->isVisible());
        QCOMPARE(cbb.checkedTexts(), (QStringList{QStringLiteral("现金"), QStringLiteral("支付宝")}));
    }

    void lookupListShowsColumnsAndReadsTheFocusedRow()
    {
        TLookupComboBox cbb;
        BindLookupComboBox(&cbb, QStringLiteral("select * from tb_Student order by id"),
                           QStringLiteral("StudentName;StudentPhone;School"), QString(), {80, 120, 100},
                           {QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("学校")});
        QCOMPARE(cbb.rowCount(), 3);
        QCOMPARE(GetLookupValue(&cbb, 1), QString()); // nothing focused yet
        cbb.setCurrentIndex(1);
        QCOMPARE(cbb.currentText(), QStringLiteral("李四"));
        QCOMPARE(GetLookupValue(&cbb, 1), QStringLiteral("13800000002"));
        QCOMPARE(GetLookupValue(&cbb, 2), QStringLiteral("二中"));
        // Typing a name that is listed focuses its row; free text focuses none.
        cbb.setEditText(QStringLiteral("Amy"));
        QCOMPARE(GetLookupValue(&cbb, 2), QStringLiteral("三中"));
        cbb.setEditText(QStringLiteral("王五"));
        QCOMPARE(GetLookupValue(&cbb, 0), QString());

        // An unknown field leaves the drop-down as it was, without a message.
        BindLookupComboBox(&cbb, QStringLiteral("select * from tb_Student"), QStringLiteral("Nope"), QString(), {}, {});
        QCOMPARE(cbb.rowCount(), 3);
        QCOMPARE(env->reportCount(), 0);
        // A failed query: reported, and no rows.
        BindLookupComboBox(&cbb, QStringLiteral("select * from nowhere"), QStringLiteral("StudentName"), QString(), {}, {});
        QCOMPARE(cbb.rowCount(), 0);
        QCOMPARE(env->reportCount(), 1);
    }

    // Of three namesakes, the one chosen in the typing search (by click or by
    // keys) becomes the current row, whichever row the box stood on before, and
    // whether or not its text box has the focus: without it the completer does
    // not copy the highlighted name into the text first, and the box sets it on
    // the pick, which filters the offered list afresh under the pick.
    void lookupTypingSearchKeepsTheChosenNamesake_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("elsewhere, none, first, click") << false << -1 << 0 << false;
        QTest::newRow("elsewhere, none, second, click") << false << -1 << 1 << false;
        QTest::newRow("elsewhere, none, last, click") << false << -1 << 2 << false;
        QTest::newRow("elsewhere, second, second again, click") << false << 1 << 1 << false;
        QTest::newRow("elsewhere, other name, second, click") << false << 3 << 1 << false;
        QTest::newRow("elsewhere, first, second, keys") << false << 0 << 1 << true;
        QTest::newRow("focused, first, last, click") << true << 0 << 2 << false;
        QTest::newRow("focused, none, second, keys") << true << -1 << 1 << true;
    }
    void lookupTypingSearchKeepsTheChosenNamesake()
    {
        QFETCH(bool, focused);
        QFETCH(int, before);
        QFETCH(int, chosen);
        QFETCH(bool, byKeys);
        TLookupComboBox cbb;
        cbb.setDetailColumns({1});
        cbb.setRows({QStringLiteral("StudentName"), QStringLiteral("StudentPhone")},
                    {{QStringLiteral("张三"), QStringLiteral("13900000001")},
                     {QStringLiteral("张三"), QStringLiteral("13900000002")},
                     {QStringLiteral("张三"), QStringLiteral("13900000003")},
                     {QStringLiteral("李四"), QStringLiteral("13900000004")}},
                    0);
        cbb.setCurrentIndex(before);
        QLineEdit elsewhere;
        QWidget* holder = focused ? static_cast<QWidget*>(&cbb) : &elsewhere;
        QWidget* focus = focused ? static_cast<QWidget*>(cbb.lineEdit()) : &elsewhere;
        cbb.show();
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cbb));
        holder->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(holder));
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());

        cbb.setEditText(QString());
        QTest::sendKeyEvent(QTest::Click, cbb.lineEdit(), Qt::Key_unknown, QStringLiteral("张"),
                            Qt::NoModifier);
        QAbstractItemView* offered = cbb.completer()->popup();
        QTRY_VERIFY(offered->isVisible());
        const int column = cbb.completer()->completionColumn();
        QCOMPARE(offered->model()->rowCount(), 3);
        QCOMPARE(offered->model()->index(chosen, column).data().toString(),
                 QStringLiteral("张三（1390000000%1）").arg(chosen + 1));

        if (byKeys) {
            for (int i = 0; i <= chosen; ++i)
                QTest::keyClick(offered, Qt::Key_Down);
            QCOMPARE(offered->currentIndex().row(), chosen);
            QTest::keyClick(offered, Qt::Key_Return);
        } else {
            const QRect r = offered->visualRect(offered->model()->index(chosen, column));
            QVERIFY(r.isValid());
            QTest::mouseClick(offered->viewport(), Qt::LeftButton, {}, r.center());
        }
        QTRY_VERIFY(!offered->isVisible());
        QCOMPARE(cbb.currentIndex(), chosen);
        QCOMPARE(cbb.currentText(), QStringLiteral("张三"));
        QCOMPARE(GetLookupValue(&cbb, 1), QStringLiteral("1390000000%1").arg(chosen + 1));
    }
};

QTEST_MAIN(ComboTest)
#include "combo_qtest.moc"
