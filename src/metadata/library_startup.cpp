#include "metadata/library_startup.h"

#include <mutex>
#include <new>

#include "base/fork_locks.h"
#include "imaging/hsi.h"
#include "metadata/record_templates.h"
#include "metadata/units.h"
#include "nd2/class_factory.h"
#include "nd2/image_format_manager.h"

namespace {

std::mutex& AcosTableStartLock() {
  static std::mutex lock;
  return lock;
}

// Kept across fork from the program's start, as base/fork_locks.h asks.
[[maybe_unused]] const bool kAcosTableStartKept =
    (kv::detail::KeepAcrossFork(kv::detail::LockRank::kAcosTableStart, AcosTableStartLock()), true);

void PrepareAcosTable() {
  std::lock_guard<std::mutex> guard(AcosTableStartLock());
  if (KV_GetAcosTable()) return;
  if (double* table = KV_CreateAcosTable()) KV_SetAcosTable(table);
}

void PrepareFormatManager() {
  // The factory hands out the manager as an IKvImageFormatManager; without
  // one the formats are skipped and the rest of the start-up goes on.
  void* object =
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1);
  if (auto* manager = static_cast<IKvImageFormatManager*>(object))
    manager->RegisterBuiltInFormats(false);
}

}  // namespace

void InitLibraryAndRecordTemplates() {
  static std::once_flag once;
  try {
    // An allocation failure leaves the flag unset, so a later call finishes
    // the work (names already registered are skipped).
    std::call_once(once, [] {
      KV_InitUnitTables();
      PrepareAcosTable();
      PrepareFormatManager();
      kv::detail::RegisterRecordTemplates();
    });
  } catch (const std::bad_alloc&) {
  }
  PrepareAcosTable();
}
