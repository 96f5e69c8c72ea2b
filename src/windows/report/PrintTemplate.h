#pragma once
// The template printing uses: the one checked in the menu (模板管理), by name.

#include <QString>

// Its path, or empty after saying why there is none to print with (no
// template in the folder, the chosen file gone).
QString TemplateToPrint();
