// What the operator sees on Qt's own dialogs, on the program's boxes and as its icon.

#include "app/Appearance.h"
#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>

namespace {
// A single character from U+4E00 to U+9FFF is enough, so mixed text such as 取消(C) passes as well.
bool hasChinese(const QString& text) { return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))); }
} // namespace

class AppearanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots, so all of them see the program's style.
    void initTestCase() { InstallProgramStyle(); }

    // Runs before Qt's translation is loaded: the words are the program's own.

    void boxesSpeakWithTheirAccelerators()
    {
        const auto confirm = Messages::makeBox(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("确定要删除吗？"),
                                               QMessageBox::Yes | QMessageBox::No);
        // The & marks the accelerator and is part of the text, so the comparison covers the key as
        // well as the word.
        QCOMPARE(confirm->button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
        QCOMPARE(confirm->button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
        const auto done = Messages::makeBox(QMessageBox::Information, QStringLiteral("完成"), QStringLiteral("x"),
                                            QMessageBox::Ok);
        QCOMPARE(done->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        // The accelerator's key answers No.
        confirm->show();
        // A message box takes the accelerator's letter without Alt, so a plain N is enough.
        QTest::keyClick(confirm.get(), Qt::Key_N);
        QTRY_COMPARE(confirm->clickedButton(), confirm->button(QMessageBox::No));
    }

    // A short text leaves the box wide enough for its caption and the title bar's buttons.
    void boxesAreWideEnoughForTheirCaption()
    {
        for (const QString& caption : {QStringLiteral("完成"), QStringLiteral("数据库文件已损坏，请从备份恢复")}) {
            const auto box = Messages::makeBox(QMessageBox::Information, caption, QStringLiteral("修改成功"), QMessageBox::Ok);
            const int title = box->fontMetrics().horizontalAdvance(caption);
            QVERIFY2(box->sizeHint().width() >= std::max(260, title + 160), qPrintable(caption));
            const auto choice = Messages::makeChoiceBox(caption, QStringLiteral("x"), {QStringLiteral("好")});
            QVERIFY2(choice->sizeHint().width() >= std::max(260, title + 160), qPrintable(caption));
        }
    }

    // A database failure speaks the program's words; the engine's stay under 详细信息.
    void databaseErrorsSayWhatToDo()
    {
        Messages::setTestMode(true);
        const auto back = qScopeGuard([] { Messages::setTestMode(false); });
        ShowErrorReport(QStringLiteral("GetQuery"), QStringLiteral("no such column: Foo"));
        ShowErrorReport(QStringLiteral("ExecSQL"), QStringLiteral("数据库正被另一个程序占用，等待 5 秒后仍未释放。"));
        const QList<Messages::Shown> shown = Messages::takeShown();
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("操作没有完成")), qPrintable(shown[0].text));
        QVERIFY(!shown[0].text.contains(QStringLiteral("no such column")));
        QCOMPARE(shown[0].details, QStringLiteral("【方法】GetQuery\r\n\r\n【详情】\r\nno such column: Foo"));
        QCOMPARE(shown[1].text, QStringLiteral("数据库正被另一个程序占用，等待 5 秒后仍未释放。"));
    }

    void choiceBoxAnswersByPositionGivenNotByLayout()
    {
        // Outside test mode: the box is really shown, and a timer presses its first button.
        Messages::setTestMode(false);
        // ShowChoice blocks in an event loop of its own, so the press must be queued before the
        // call; it runs once that loop turns. The button is found by its text, which keeps the
        // test independent of the order in which the box holds its buttons.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("从备份恢复")) b->click();
        });
        QCOMPARE(ShowChoice(QStringLiteral("无法打开数据库"), QStringLiteral("x"),
                            {QStringLiteral("从备份恢复"), QStringLiteral("退出")}),
                 0);
    }

    void inputBoxButtons()
    {
        Messages::setTestMode(false);
        QStringList words;
        // The texts are gathered while the dialog is open, because its buttons can no longer be
        // counted on after InputBox returns. The value is typed before the confirming click, which
        // ends the dialog.
        QTimer::singleShot(0, [&words] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) words << b->text();
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("甲"));
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("确定")) b->click();
        });
        QString value;
        QVERIFY(InputBox(QStringLiteral("输入"), QStringLiteral("名称"), value));
        QCOMPARE(value, QStringLiteral("甲"));
        // Sorting removes the influence of the button order. QString compares by code, so 取
        // (U+53D6) comes before 确 (U+786E).
        words.sort();
        QCOMPARE(words, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    }

    void qtsOwnFileDialogIsChinese()
    {
        QVERIFY(LoadQtTranslation(QCoreApplication::instance()));
        QFileDialog dialog(nullptr, QStringLiteral("导出"));
        // A native dialog is drawn by the system and would not offer the child widgets searched
        // for below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QVERIFY2(hasChinese(buttons->button(QDialogButtonBox::Cancel)->text()),
                 qPrintable(buttons->button(QDialogButtonBox::Cancel)->text()));
        // The name belongs to a label inside Qt's own dialog, so the check after it also fails if
        // Qt should rename that label.
        const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QVERIFY2(hasChinese(lookIn->text()), qPrintable(lookIn->text()));
    }

    void iconIsDrawn()
    {
        // Drawn from the embedded picture: needs the SVG icon engine at run time.
        const QImage image = ProgramIcon().pixmap(64, 64).toImage();
        QVERIFY(!image.isNull());
        // A pixel counts as soon as its alpha is above 0. More than 64 * 64 / 3 = 1365 of them are
        // required, so an empty or nearly empty drawing fails even though the image itself is
        // valid.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(inked > 64 * 64 / 3, qPrintable(QString::number(inked)));
    }

    void passwordsMaskWithAStar()
    {
        // QLineEdit takes its mask character from the style, so this depends on initTestCase.
        // displayText returns what is painted: three letters give three stars.
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        edit.setText(QStringLiteral("abc"));
        QCOMPARE(edit.displayText(), QStringLiteral("***"));
    }
};

// Supplies main with the application object that widgets need. The include after it brings in the
// moc output, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AppearanceTest)
#include "appearance_qtest.moc"
