#include "app/Windows.h"

#include "app/WindowRegistry.h"

// Each window registers under the key the main menu opens it by; a menu entry
// whose window is not registered stays disabled.
void RegisterWindows()
{
    static bool done = false;
    if (done) return;
    done = true;
}
