#include "metadata/library_startup.h"

#include <mutex>
#include <new>

#include "imaging/hsi.h"
#include "metadata/record_templates.h"
#include "metadata/units.h"
#include "nd2/class_factory.h"

namespace {

void PrepareAcosTable() {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (KV_GetAcosTable()) return;
  if (double* table = KV_CreateAcosTable()) KV_SetAcosTable(table);
}

void PrepareFormatManager() {
  // The factory's first call creates the process-wide format manager. Until
  // the manager exists in this library the factory answers null and the
  // formats are registered with it later.
  KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1);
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
