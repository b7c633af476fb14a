#pragma once

// The export dialog's operation queue: one background thread that runs one
// export operation at a time. The queue owns the operation while it runs.

#include <atomic>
#include <memory>
#include <thread>

class NDExportOperation;

class NDExportQueue {
 public:
  NDExportQueue() = default;
  NDExportQueue(const NDExportQueue&) = delete;
  NDExportQueue& operator=(const NDExportQueue&) = delete;
  // Waits for a running operation.
  ~NDExportQueue();

  // Runs the operation on the queue's thread (after waiting for the one
  // before). false when no thread could be started (nothing runs).
  bool addOperation(std::unique_ptr<NDExportOperation> operation);
  // 1 while an operation runs, else 0.
  int operationCount() const;
  void waitUntilAllOperationsAreFinished();

 private:
  std::thread m_thread;
  std::unique_ptr<NDExportOperation> m_operation;
  std::atomic<bool> m_running{false};
};
