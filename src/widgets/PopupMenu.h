#pragma once
// The windows' pop-up menus, filled from a table: each entry an object name
// (tests and the school's wordings find the entry by it; none for nullptr), a
// caption and a tag handed to the window's handler when chosen. An entry
// without a caption is a separator.

#include <functional>
#include <initializer_list>

class QAbstractScrollArea;
class QMenu;

struct MenuEntry
{
    const char* name;
    const char16_t* caption;
    int tag;
};

void AddMenuEntries(QMenu* menu, std::initializer_list<MenuEntry> entries,
                    const std::function<void(int tag)>& chosen);
// The menu pops up where the view is right-clicked.
void PopupOnRightClick(QMenu* menu, QAbstractScrollArea* view);
