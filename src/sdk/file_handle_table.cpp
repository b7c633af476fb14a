// The process-wide table from handle to handle record.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

#include "base/fork_locks.h"
#include "base/result_codes.h"
#include "metadata/library_startup.h"
#include "nd2/class_factory.h"
#include "nd2/image_format_manager.h"
#include "sdk/file_handle.h"

namespace {

constexpr int64_t kFirstHandle = 1024;

struct HandleTable {
  HandleTable() { kv::detail::KeepAcrossFork(kv::detail::LockRank::kHandleTable, mutex); }
  std::mutex mutex;
  // Records are held by value in map nodes, which do not move, so a pointer from Find stays valid
  // until its record is erased or extracted.
  std::map<int32_t, CKvFileHandle> records;
  int64_t next = kFirstHandle;  // handles are never given out twice
};

HandleTable& Table() {
  // The table is allocated and never deleted, so it and its mutex stay usable during static
  // destruction.
  static HandleTable* const table = new HandleTable;
  return *table;
}

// Made while the library loads and never destroyed, as base/fork_locks.h
// asks.
[[maybe_unused]] const bool kHandleTableMade = (Table(), true);

// The record of a known handle; the caller holds the mutex.
CKvFileHandle* Find(HandleTable& table, int handle) {
  const auto found = table.records.find(handle);
  return found != table.records.end() ? &found->second : nullptr;
}

}  // namespace

int FileAddHandle(const CKvFileHandle& record) {
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> lock(table.mutex);
  // next is 64-bit, so it can pass INT32_MAX without wrapping; once past it, every add fails with
  // -9 and no handle is reused.
  if (table.next > INT32_MAX) return KV_ERR_INVALID_DATA;
  const auto handle = static_cast<int32_t>(table.next);
  try {
    table.records.emplace(handle, record);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // The counter moves only after the record is in, so a failed emplace uses up no handle.
  ++table.next;
  return handle;
}

int FileRemoveHandle(int handle) {
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> lock(table.mutex);
  return table.records.erase(handle) != 0 ? KV_OK : KV_ERR_NOT_PRESENT;
}

int FileCloseHandle(int handle) {
  HandleTable& table = Table();
  std::unique_lock<std::mutex> lock(table.mutex);
  // Extracting under the lock lets exactly one of several concurrent closers get the record; Close
  // runs after unlocking, so a slow write-back does not block other handles.
  auto node = table.records.extract(handle);
  lock.unlock();
  if (node.empty()) return KV_ERR_NOT_PRESENT;
  return node.mapped().Close();
}

CKvFileHandle* FileGetRecord(int handle) {
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> lock(table.mutex);
  return Find(table, handle);
}

IKvInputImageFile* FileGetInput(int handle, CKvFileHandle** record) {
  CKvFileHandle* found = FileGetRecord(handle);
  if (found == nullptr) return nullptr;
  if (record != nullptr) *record = found;
  return found->m_pInputFile;
}

IKvOutputImageFile* FileGetOutput(int handle, CKvFileHandle** record) {
  CKvFileHandle* found = FileGetRecord(handle);
  if (found == nullptr) return nullptr;
  if (record != nullptr) *record = found;
  return found->m_pOutputFile;
}

IKvImageFormatManager* FileGetFormatManager() {
  // Threads may ask at once: the pointer is atomic and a null one is asked
  // for again next time.
  static std::atomic<IKvImageFormatManager*> kept{nullptr};
  IKvImageFormatManager* manager = kept.load(std::memory_order_acquire);
  if (manager != nullptr) return manager;
  InitLibraryAndRecordTemplates();
  manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1));
  if (manager != nullptr) manager->RegisterBuiltInFormats(false);
  kept.store(manager, std::memory_order_release);
  return manager;
}

namespace kv::detail {

void SetNextFileHandle(int32_t handle) {
  HandleTable& table = Table();
  const std::lock_guard<std::mutex> lock(table.mutex);
  // With INT32_MAX set, one more handle is given out; the next FileAddHandle then returns -9.
  table.next = handle;
}

}  // namespace kv::detail
