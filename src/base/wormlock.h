#pragma once

#include <cstdint>
#include <thread>

// Many readers or one writer. The writer may take the lock again, shared or
// exclusive, without blocking itself; a reader asking for the exclusive hold
// waits for every shared hold, its own included. All instances share one
// process-wide mutex and condition variable, and every release that may let
// a waiter in wakes all waiters.
//
// A forked child inherits every instance's holds as they were. Those of the
// parent's other threads stay taken in the child, where no thread of theirs
// will release them (what they guard may be half changed); the forking
// thread keeps its own.
class CKvWORMLock {
 public:
  CKvWORMLock() = default;
  virtual ~CKvWORMLock() = default;
  CKvWORMLock(const CKvWORMLock&) = delete;
  CKvWORMLock& operator=(const CKvWORMLock&) = delete;

  int LockExclusive();
  int LockShared();
  // Releasing a hold that the calling thread does not have prints
  // "\nFailure!", changes nothing and returns -1; otherwise 0.
  int UnlockExclusive();
  int UnlockShared();

 protected:
  int32_t m_ReadCounter = 0;
  int32_t m_WriteCounter = 0;
  std::thread::id m_WriterID;
};

// The exclusive-only sibling; it has no lock operations of its own.
class CKvWORMLock_CS {
 public:
  virtual ~CKvWORMLock_CS() = default;

 protected:
  int32_t m_LockCounter = 0;
  std::thread::id m_LockID;
};
