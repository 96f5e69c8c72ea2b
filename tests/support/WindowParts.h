#pragma once
// A window's widgets reached by their object names, as the window tests reach
// them: the child of a type and name (nullptr when there is none), the text of
// the status line lblMsg, a left click on a button.

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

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
