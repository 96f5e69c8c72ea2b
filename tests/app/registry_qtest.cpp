// The window registry while a window being built lets other windows be created,
// as happens when its lists are filled and a menu click is handled meanwhile.

#include "widgets/WindowRegistry.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

class RegistryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void creationThatCreatesOtherWindowsAndItselfAgain()
    {
        QWidget owner;
        WindowRegistry::setOwner(&owner);
        const int others = 64; // enough to make the table grow while "A" is built
        for (int i = 0; i < others; ++i)
            WindowRegistry::registerWindow(QStringLiteral("B%1").arg(i), [](QWidget* o) { return new QWidget(o); });
        int built = 0;
        int othersMade = 0;
        QList<QPointer<QWidget>> made;
        WindowRegistry::registerWindow(QStringLiteral("A"), [&](QWidget* o) {
            auto* w = new QWidget(o);
            made << w;
            if (++built == 1) {
                for (int i = 0; i < others; ++i)
                    othersMade += WindowRegistry::instance(QStringLiteral("B%1").arg(i)) ? 1 : 0;
                WindowRegistry::instance(QStringLiteral("A")); // a second click on the same menu item
            }
            return w;
        });

        QWidget* a = WindowRegistry::instance(QStringLiteral("A"));
        QVERIFY(a);
        QCOMPARE(built, 2);
        QCOMPARE(othersMade, others);
        QCOMPARE(WindowRegistry::existing(QStringLiteral("A")), a);
        QCOMPARE(WindowRegistry::instance(QStringLiteral("A")), a);
        QCOMPARE(built, 2);
        for (int i = 0; i < others; ++i)
            QVERIFY(WindowRegistry::existing(QStringLiteral("B%1").arg(i)));
        // The window built second is dropped; one "A" is left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int alive = 0;
        for (const auto& w : made)
            alive += w ? 1 : 0;
        QCOMPARE(alive, 1);
        WindowRegistry::reset();
    }
};

QTEST_MAIN(RegistryTest)
#include "registry_qtest.moc"
