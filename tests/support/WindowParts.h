#pragma once
// A window's widgets reached by their object names, as the window tests reach
// them: the child of a type and name (nullptr when there is none), the text of
// the status line lblMsg, a left click on a button, an act on a modal dialog.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

template <class T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

inline QString msg(QWidget* w)
{
    return child<QLabel>(w, "lblMsg")->text();
}

inline void click(QWidget* w, const char* button)
{
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

// Acts on the modal dialog of the given class once it is up.
template <class Dialog> void whenShown(QObject* context, std::function<void(Dialog*)> act)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        if (auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dlg);
        }
    });
    timer->start(10);
}
