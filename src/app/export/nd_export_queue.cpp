/*
 * Runs each export operation on a std::thread of its own, one at a time, because addOperation
 * first joins the thread before. The thread clears m_running when main returns, and operationCount
 * reads that flag. The destructor joins before the operation is freed.
 */
#include "app/export/nd_export_queue.h"

#include <system_error>

#include "app/export/nd_export_operation.h"

NDExportQueue::~NDExportQueue() {
  waitUntilAllOperationsAreFinished();
}

bool NDExportQueue::addOperation(std::unique_ptr<NDExportOperation> operation) {
  waitUntilAllOperationsAreFinished();
  if (!operation) return false;
  m_operation = std::move(operation);
  m_running = true;
  try {
    m_thread = std::thread([this] {
      m_operation->main();
      m_running = false;
    });
  } catch (const std::system_error&) {
    m_running = false;
    m_operation.reset();
    return false;
  }
  return true;
}

int NDExportQueue::operationCount() const {
  return m_running ? 1 : 0;
}

void NDExportQueue::waitUntilAllOperationsAreFinished() {
  if (m_thread.joinable()) m_thread.join();
  m_running = false;
  m_operation.reset();
}
