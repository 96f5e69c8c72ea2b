#pragma once
// Long work (an export, an import, preparing many receipts) says how far it got
// and asks whether to go on. The core knows only this; the windows show it in a
// progress dialog with 取消, and tests stop the work through it.

#include <QtGlobal>

class Progress
{
public:
    virtual ~Progress() = default;
    // done of total steps are finished. False: stop; the work then ends as if it
    // had never started (no file, nothing stored, nothing counted).
    virtual bool step(qint64 done, qint64 total) = 0;
};

// Null progress never stops anything.
inline bool GoOn(Progress* progress, qint64 done, qint64 total)
{
    return !progress || progress->step(done, total);
}
