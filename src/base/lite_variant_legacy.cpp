// Conversion of legacy levels (offsets counted from the start of the data)
// into the current form (offsets counted from the level item), in place.

#include "base/lite_variant_format.h"
#include "base/lite_variant_item.h"
#include "base/result_codes.h"

namespace {

using kv::detail::LevelHeaderSize;
using kv::detail::LoadU32;
using kv::detail::LoadU64;
using kv::detail::StoreU64;

// Limits the work on hostile data: a well-formed tree holds at most one level
// per 14 bytes and one table entry per 8 bytes, so a table pointing at the
// same child many times cannot make the walk explode.
struct Budget {
  uint64_t levels;
  uint64_t entries;
};

// Walks the legacy level at pos, which must lie inside [pos, end). With write
// false it only checks; with write true it converts. Children lie strictly
// after their parent's header and before its table, so positions grow along
// every path and the walk ends.
bool VisitLegacyLevel(uint8_t* data, uint64_t end, uint64_t pos, uint32_t depth, Budget& budget,
                      bool write) {
  if (depth >= KV_LITE_MAX_DEPTH || budget.levels == 0) return false;
  --budget.levels;
  if (pos >= end || end - pos < 2 || data[pos] != KV_LITE_LEGACY_LEVEL) return false;
  const uint64_t avail = end - pos;
  const uint32_t nameUnits = data[pos + 1];
  const uint64_t header = LevelHeaderSize(nameUnits);
  if (header > avail) return false;

  const uint8_t* fields = data + pos + 2 + 2 * uint64_t{nameUnits};
  const uint32_t count = LoadU32(fields);
  const uint64_t tableAbs = LoadU64(fields + 4);
  if (tableAbs < pos || tableAbs - pos < header || tableAbs - pos > avail) return false;
  const uint64_t table = tableAbs - pos;
  if (count > (avail - table) / 8 || count > budget.entries) return false;
  budget.entries -= count;

  if (write) StoreU64(data + pos + 6 + 2 * uint64_t{nameUnits}, table);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* slot = data + tableAbs + 8 * uint64_t{i};
    const uint64_t child = LoadU64(slot);
    if (child < pos + header || child >= tableAbs) return false;
    if (write) StoreU64(slot, child - pos);
    if (data[child] == KV_LITE_LEGACY_LEVEL &&
        !VisitLegacyLevel(data, tableAbs, child, depth + 1, budget, write)) {
      return false;
    }
  }
  if (write) data[pos] = KV_LITE_LEVEL;
  return true;
}

Budget FreshBudget(uint64_t size) {
  return Budget{size / 14 + 1, size / 8 + 1};
}

}  // namespace

int KV_ConvertLegacyLiteLevel(void* data, uint64_t size, uint64_t position) {
  auto* bytes = static_cast<uint8_t*>(data);
  if (!bytes || position >= size || bytes[position] != KV_LITE_LEGACY_LEVEL) return KV_OK;
  Budget check = FreshBudget(size);
  if (!VisitLegacyLevel(bytes, size, position, 0, check, false)) return KV_ERR_INVALID_DATA;
  Budget convert = FreshBudget(size);
  return VisitLegacyLevel(bytes, size, position, 0, convert, true) ? KV_OK : KV_ERR_INVALID_DATA;
}
