#pragma once
// Tells whoever shows stored receipts that what it shows changed. The core
// functions that store a receipt, edit it, change its status, count its prints,
// move it to the recycle bin or bring it back call notify() once their
// transaction has committed; the history list connects to changed() and reads
// its rows again, so no window reaches into it to refresh it. A failed change
// notifies nothing. Process-wide, on the interface thread.

#include <QObject>

class ReceiptsChanged : public QObject
{
    Q_OBJECT
public:
    static ReceiptsChanged* instance();
    static void notify();

Q_SIGNALS:
    void changed();

private:
    ReceiptsChanged() = default;
};
