// One program per Data folder; a lock left by a program that died is taken over.

#include "core/db/InstanceLock.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

TEST(InstanceLock, ASecondProgramOnTheSameFolderIsRefused)
{
    TestEnv env;
    auto first = std::make_unique<InstanceLock>();
    ASSERT_TRUE(first->acquire(env.dataDir()));
    EXPECT_TRUE(first->acquire(env.dataDir())); // held already
    InstanceLock second;
    EXPECT_FALSE(second.acquire(env.dataDir()));
    TestEnv other; // another installation's folder is another matter
    InstanceLock third;
    EXPECT_TRUE(third.acquire(other.dataDir()));
    first.reset(); // the first program ends
    EXPECT_TRUE(second.acquire(env.dataDir()));
}

TEST(InstanceLock, ALockLeftByAProgramThatDiedIsTakenOver)
{
    TestEnv env;
    QFile left(env.dataDir() + QStringLiteral("tallyfern.lock"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // The lock file's own form: process id, program name, computer name.
    left.write("2147483600\ntallyfern\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    left.close();
    InstanceLock lock;
    EXPECT_TRUE(lock.acquire(env.dataDir()));
}

} // namespace
