#include "widgets/WindowRegistry.h"

QHash<QString, WindowRegistry::Factory>& WindowRegistry::factories()
{
    static QHash<QString, Factory> map;
    return map;
}

QHash<QString, QPointer<QWidget>>& WindowRegistry::instances()
{
    static QHash<QString, QPointer<QWidget>> map;
    return map;
}

QPointer<QWidget>& WindowRegistry::owner()
{
    static QPointer<QWidget> w;
    return w;
}

void WindowRegistry::registerWindow(const QString& key, Factory factory) { factories().insert(key, std::move(factory)); }
bool WindowRegistry::has(const QString& key) { return factories().contains(key); }

void WindowRegistry::setOwner(QWidget* w)
{
    owner() = w;
    instances().clear();
}

QWidget* WindowRegistry::instance(const QString& key)
{
    if (QWidget* w = existing(key)) return w;
    const auto it = factories().constFind(key);
    if (it == factories().constEnd()) return nullptr;
    // Building a window may let events run (filling its lists), and a menu click
    // handled meanwhile may create other windows or this one: no reference into
    // the tables is held across the factory, and the first window built wins.
    const Factory factory = *it;
    QWidget* w = factory(owner());
    if (QWidget* earlier = existing(key)) {
        if (w && w != earlier) w->deleteLater();
        return earlier;
    }
    instances().insert(key, w);
    return w;
}

QWidget* WindowRegistry::existing(const QString& key)
{
    const auto it = instances().constFind(key);
    return it == instances().constEnd() ? nullptr : it->data();
}

QWidget* WindowRegistry::show(const QString& key)
{
    QWidget* w = instance(key);
    if (!w) return nullptr;
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void WindowRegistry::reset() { instances().clear(); }
