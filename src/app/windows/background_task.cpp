/*
 * Runs tasks one at a time on a worker thread that the first run() starts and later calls reuse.
 * run() waits for the previous task, then hands the new one over under m_lock and sets m_busy.
 * Loop() runs it unlocked, then clears m_busy and notifies, which releases wait().
 */
#include "app/windows/background_task.h"

#include <exception>

BackgroundTask::~BackgroundTask() {
  wait();
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool BackgroundTask::run(std::function<void()> task) {
  wait();
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { Loop(); });
    } catch (const std::exception&) {
      return false;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_task = std::move(task);
    m_busy = true;
  }
  m_changed.notify_all();
  return true;
}

void BackgroundTask::wait() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_changed.wait(lock, [this] { return !m_busy; });
}

void BackgroundTask::Loop() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || m_busy; });
    if (m_stop) return;
    std::function<void()> task = std::move(m_task);
    m_task = nullptr;
    lock.unlock();
    task();
    // The task is destroyed before m_busy clears, so its captured state is gone by the time wait()
    // returns.
    task = nullptr;
    lock.lock();
    m_busy = false;
    m_changed.notify_all();
  }
}
