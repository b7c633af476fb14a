/*
 * Checks the lock: its exclusive holder can re-enter and also take a shared hold, a writer waits
 * for readers and readers wait for a writer, and unbalanced or foreign releases return -1 and
 * print a failure line without upsetting later use. Waiting is judged by a 50 ms sleep before the
 * atomic flags are checked.
 */
#include "base/wormlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(WormLock, TheWriterNeverBlocksItself) {
  CKvWORMLock lock;
  EXPECT_EQ(lock.LockExclusive(), 0);
  EXPECT_EQ(lock.LockExclusive(), 0);
  EXPECT_EQ(lock.LockShared(), 0);
  EXPECT_EQ(lock.UnlockShared(), 0);
  EXPECT_EQ(lock.UnlockExclusive(), 0);
  EXPECT_EQ(lock.UnlockExclusive(), 0);
  // Free again: another thread gets it at once.
  std::thread other([&] {
    EXPECT_EQ(lock.LockExclusive(), 0);
    EXPECT_EQ(lock.UnlockExclusive(), 0);
  });
  other.join();
}

TEST(WormLock, AWriterWaitsForTheReaders) {
  CKvWORMLock lock;
  ASSERT_EQ(lock.LockShared(), 0);
  std::atomic<bool> acquired{false};
  std::thread writer([&] {
    lock.LockExclusive();
    acquired = true;
    lock.UnlockExclusive();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  EXPECT_EQ(lock.UnlockShared(), 0);
  writer.join();
  EXPECT_TRUE(acquired);
}

TEST(WormLock, ReadersWaitForTheWriter) {
  CKvWORMLock lock;
  ASSERT_EQ(lock.LockExclusive(), 0);
  std::atomic<int> readers{0};
  std::thread a([&] {
    lock.LockShared();
    ++readers;
    lock.UnlockShared();
  });
  std::thread b([&] {
    lock.LockShared();
    ++readers;
    lock.UnlockShared();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readers.load(), 0);
  EXPECT_EQ(lock.UnlockExclusive(), 0);
  a.join();
  b.join();
  EXPECT_EQ(readers.load(), 2);
}

// An unbalanced release is reported and cannot push a counter below zero, so
// the lock still works afterwards.
TEST(WormLock, UnbalancedReleasesAreRefused) {
  CKvWORMLock lock;
  testing::internal::CaptureStdout();
  EXPECT_EQ(lock.UnlockExclusive(), -1);
  EXPECT_EQ(lock.UnlockShared(), -1);
  lock.LockExclusive();
  // A release from a thread that does not hold the lock fails, and the owner's hold stays until it
  // is released below.
  std::thread stranger([&] { EXPECT_EQ(lock.UnlockExclusive(), -1); });
  stranger.join();
  // Each refused release printed "\nFailure!", three in all.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!\nFailure!\nFailure!");
  EXPECT_EQ(lock.UnlockExclusive(), 0);
  std::thread other([&] {
    EXPECT_EQ(lock.LockExclusive(), 0);
    EXPECT_EQ(lock.UnlockExclusive(), 0);
  });
  other.join();
  EXPECT_EQ(lock.LockShared(), 0);
  EXPECT_EQ(lock.UnlockShared(), 0);
}

}  // namespace
