#include "metadata/library_startup.h"

#include <mutex>
#include <new>

#include "base/fork_locks.h"
#include "imaging/hsi.h"
#include "metadata/record_templates.h"
#include "nd2/class_factory.h"
#include "nd2/image_format_manager.h"

namespace {

std::mutex& AcosTableStartLock() {
  static std::mutex lock;
  return lock;
}

// Made while the library loads, as base/fork_locks.h asks.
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

// The one start-up; an allocation failure leaves the flag unset, so a later
// call finishes the work (names already registered are skipped).
constinit std::once_flag g_started;

}  // namespace

void InitLibraryAndRecordTemplates() {
  try {
    std::call_once(g_started, [] {
      PrepareAcosTable();
      PrepareFormatManager();
      kv::detail::RegisterRecordTemplates();
    });
  } catch (const std::bad_alloc&) {
  }
  PrepareAcosTable();
}

namespace {

// Done while the library loads, as base/fork_locks.h asks: a child forked
// while another thread was inside the start-up would find it half done.
[[maybe_unused]] const bool kLibraryStarted = (InitLibraryAndRecordTemplates(), true);

}  // namespace
