#include "core/history/ReceiptsChanged.h"

ReceiptsChanged* ReceiptsChanged::instance()
{
    static ReceiptsChanged notifier;
    return &notifier;
}

void ReceiptsChanged::notify()
{
    Q_EMIT instance()->changed();
}
