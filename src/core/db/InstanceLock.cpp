#include "core/db/InstanceLock.h"

#include <QDir>
#include <QLockFile>

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

bool InstanceLock::acquire(const QString& dataDir)
{
    if (m_lock && m_lock->isLocked()) return true;
    m_lock = std::make_unique<QLockFile>(QDir(dataDir).absoluteFilePath(QStringLiteral("tallyfern.lock")));
    // A lock whose program is gone (its process no longer runs) is taken over;
    // one held by a running program never goes stale by age.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}
