#include "metadata/library_startup.h"

#include <mutex>
#include <new>

#include "imaging/hsi.h"
#include "metadata/record_templates.h"
#include "metadata/units.h"
#include "nd2/class_factory.h"
#include "nd2/image_format_manager.h"

namespace {

void PrepareAcosTable() {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (KV_GetAcosTable()) return;
  if (double* table = KV_CreateAcosTable()) KV_SetAcosTable(table);
}

void PrepareFormatManager() {
  // The factory's first call creates the process-wide format manager; the
  // formats built into the library are registered with it once.
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1));
  if (manager != nullptr) manager->RegisterBuiltInFormats(false);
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
