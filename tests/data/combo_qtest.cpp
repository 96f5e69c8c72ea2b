// Drop-down lists filled from queries.

#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "widgets/LookupComboBox.h"
#include "support/WindowTestEnv.h"

#include <QAbstractItemView>
#include <QComboBox>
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
};

QTEST_MAIN(ComboTest)
#include "combo_qtest.moc"
