#pragma once
// One program per Data folder: a second copy started on the same folder would go
// on writing to a database file the first one may replace (a restore). The lock
// file lies beside Data.dll; one left by a program that died is taken over.

#include <QString>
#include <memory>

class QLockFile;

class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // True when this process now holds the folder (or held it already).
    bool acquire(const QString& dataDir);

private:
    std::unique_ptr<QLockFile> m_lock;
};
