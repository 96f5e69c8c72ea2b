#pragma once
// Every window opened from the menu exists at most once: created on first use,
// owned by the main window, shown without blocking it, hidden when closed and
// shown again later.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class WindowRegistry
{
public:
    using Factory = std::function<QWidget*(QWidget* owner)>;

    static void registerWindow(const QString& key, Factory factory);
    static bool has(const QString& key);
    static void setOwner(QWidget* owner);
    // The window's one instance, created on first use (nullptr without factory).
    static QWidget* instance(const QString& key);
    // The instance if it was already created, else nullptr; never creates one.
    static QWidget* existing(const QString& key);
    // Shows the one instance (created on first use), raised and active.
    static QWidget* show(const QString& key);
    // Forgets every instance (their owner destroys them); factories stay.
    static void reset();

    template <class T>
    static T* get(const QString& key)
    {
        return qobject_cast<T*>(instance(key));
    }

private:
    static QHash<QString, Factory>& factories();
    static QHash<QString, QPointer<QWidget>>& instances();
    static QPointer<QWidget>& owner();
};
