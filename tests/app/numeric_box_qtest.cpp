// Number boxes take digits, one "." and one "-", and still let editing keys work.

#include "widgets/Shell.h"

#include <QLineEdit>
#include <QTest>

// Installs the filter on a bare line edit and sends real key events, so the test covers what
// typing does, not what setText would do.
class NumericBoxTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typingIsFiltered_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal") << QStringLiteral("1.5") << QStringLiteral("1.5");
        QTest::newRow("negative") << QStringLiteral("-2") << QStringLiteral("-2");
        // The filter limits how many signs there are, not where they stand: a minus after a digit
        // stays.
        QTest::newRow("minus after digit") << QStringLiteral("5-") << QStringLiteral("5-");
        // The second dot and second minus are dropped one key at a time, so "1..2--" leaves
        // "1.2-".
        QTest::newRow("second dot and minus") << QStringLiteral("1..2--") << QStringLiteral("1.2-");
        QTest::newRow("letters and blanks") << QStringLiteral("a1 b2,3+") << QStringLiteral("123");
    }
    void typingIsFiltered()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QLineEdit edit;
        InstallNumericKeyFilter(&edit);
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), expected);
    }

    void editingKeysStillWork()
    {
        QLineEdit edit;
        InstallNumericKeyFilter(&edit);
        QTest::keyClicks(&edit, QStringLiteral("12.5"));
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClick(&edit, Qt::Key_Home);
        QTest::keyClick(&edit, Qt::Key_Delete);
        // "12.5" loses its 5 to Backspace, then its 1 to Delete at the start, leaving "2.".
        QCOMPARE(edit.text(), QStringLiteral("2."));
        QTest::keyClick(&edit, Qt::Key_End);
        // The remaining dot does not block further digits.
        QTest::keyClicks(&edit, QStringLiteral("7"));
        QCOMPARE(edit.text(), QStringLiteral("2.7"));
    }
};

QTEST_MAIN(NumericBoxTest)
#include "numeric_box_qtest.moc"
