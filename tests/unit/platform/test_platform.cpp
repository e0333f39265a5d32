/*
 * Checks that two guards in one process exclude each other by name until the holder releases it.
 */
#include <gtest/gtest.h>

#include "platform/IInstanceGuard.h"
#include "platform/posix/InstanceGuard.h"

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstReleases) {
  auto first = CreatePosixInstanceGuard();
  auto second = CreatePosixInstanceGuard();
  // The process id keeps test programs running in parallel from refusing each other.
  const QString name = QStringLiteral("pavlon-test-guard-%1").arg(getpid());
  ASSERT_EQ(first->Acquire(name), IInstanceGuard::TResult::Acquired);
  EXPECT_EQ(second->Acquire(name), IInstanceGuard::TResult::AlreadyRunning);
  first->Release();
  EXPECT_EQ(second->Acquire(name), IInstanceGuard::TResult::Acquired);
  second->Release();
}
