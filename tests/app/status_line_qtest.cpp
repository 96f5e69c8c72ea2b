// The status line lblMsg of the dialogs: back to its designed text whenever the
// window is shown again, and a long text never widens the window.

#include "widgets/WindowRegistry.h"
#include "support/WindowTestEnv.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

// Opens dialogs through WindowRegistry as a signed-in super administrator and watches their lblMsg
// label. One test follows a real outcome through hide and show; the other puts a long text into
// each listed dialog and compares the window width before and after. Both hide and show the same
// window object, so the reset has to happen on showing, not on construction.
class StatusLineTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;

    QWidget* open(const QString& key)
    {
        QWidget* w = WindowRegistry::instance(key);
        w->show();
        QCoreApplication::processEvents(); // showing steps may be queued
        return w;
    }
    // Gives null when the window has no lblMsg, which the data-driven test checks before using it.
    static QLabel* status(QWidget* w) { return w->findChild<QLabel*>(QStringLiteral("lblMsg")); }

private Q_SLOTS:
    void init() { env = std::make_unique<WindowTestEnv>(WindowTestEnv::SuperAdmin); }
    void cleanup() { env.reset(); }

    void studentWindowForgetsItsLastOutcome()
    {
        QWidget* w = open(QStringLiteral("frmStudent"));
        QCOMPARE(status(w)->text(), QStringLiteral("提示"));
        w->findChild<QLineEdit*>(QStringLiteral("edtStudentName"))->setText(QStringLiteral("张三"));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnAdd")), Qt::LeftButton);
        QCOMPARE(status(w)->text(), QStringLiteral("提示: 增加成功"));
        w->hide();
        w->show();
        // No events are processed after show() here, so the reset must be done by the time show()
        // returns.
        QCOMPARE(status(w)->text(), QStringLiteral("提示"));
    }

    void everyDialogResetsAndKeepsItsWidth_data()
    {
        QTest::addColumn<QString>("key");
        // Each key is both the registry key and the row name, so a failure names its dialog.
        for (const char* key : {"frmStudent", "frmProduct", "frmReceiptNo", "frmEditPassword", "frmUser", "frmSetting",
                                "frmTranslate", "frmLogo", "BaseData:tb_School"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void everyDialogResetsAndKeepsItsWidth()
    {
        QFETCH(QString, key);
        QWidget* w = open(key);
        QLabel* msg = status(w);
        QVERIFY(msg);
        QCOMPARE(msg->text(), QStringLiteral("提示"));
        QVERIFY(msg->isVisible());
        const int width = w->width();
        // 124 characters in all, the prefix of 4 and 120 wide ones.
        msg->setText(QStringLiteral("提示: ") + QString(120, QChar(u'长')));
        // Makes the layout recompute now; otherwise the width could be compared before the longer
        // label had any effect.
        w->layout()->activate();
        QCoreApplication::processEvents();
        QCOMPARE(w->width(), width);
        w->hide();
        w->show();
        QCoreApplication::processEvents();
        QCOMPARE(msg->text(), QStringLiteral("提示"));
    }
};

QTEST_MAIN(StatusLineTest)
#include "status_line_qtest.moc"
