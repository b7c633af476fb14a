#pragma once

// One thread that runs its owner's tasks one at a time, kept between them:
// starting a thread for every frame costs time on a busy machine.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundTask {
 public:
  BackgroundTask() = default;
  // Waits for the task under way, then ends the thread.
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Runs task on the thread once the one before is done; false when no
  // thread could be started (the task does not run).
  bool run(std::function<void()> task);
  // Returns when the task handed over last is done.
  void wait();

 private:
  void Loop();

  std::mutex m_lock;
  std::condition_variable m_changed;  // a task was handed over or is done, or stop
  std::function<void()> m_task;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};
