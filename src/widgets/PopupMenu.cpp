#include "widgets/PopupMenu.h"

#include <QAbstractScrollArea>
#include <QMenu>

void AddMenuEntries(QMenu* menu, std::initializer_list<MenuEntry> entries,
                    const std::function<void(int tag)>& chosen)
{
    for (const MenuEntry& e : entries) {
        if (!e.caption) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromUtf16(e.caption));
        if (e.name) a->setObjectName(QString::fromLatin1(e.name));
        QObject::connect(a, &QAction::triggered, menu, [chosen, tag = e.tag] { chosen(tag); });
    }
}

void PopupOnRightClick(QMenu* menu, QAbstractScrollArea* view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [menu, view](const QPoint& pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
}
