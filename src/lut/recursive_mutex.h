#pragma once

#include <mutex>

// A mutex that the thread holding it may take again; the spectral LUT data
// guards itself with one so that its operations can call each other.
class RecursivePthreadMutex {
 public:
  RecursivePthreadMutex() = default;
  RecursivePthreadMutex(const RecursivePthreadMutex&) = delete;
  RecursivePthreadMutex& operator=(const RecursivePthreadMutex&) = delete;

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  // BasicLockable, for std::lock_guard.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
