/*
 * Writes and reads SKvRecordedData in the lite keyed form: five scalars, then three lists, each an
 * outer level named after its vector that holds a "size" and an inner level with one child level
 * per item. The writer leaves excluded items out of VectorRD_Other only. The reader gives missing
 * scalars their defaults, then reads the lists. A list whose outer level is missing, or whose size
 * is negative, keeps its old contents. Out of memory yields KV_ERR_NO_MEMORY, with the fields read
 * so far already overwritten.
 */
#include "metadata/lite_codec_helpers.h"
#include "metadata/recorded_data.h"

using kv::detail::BoundedCount;
using kv::detail::LiteReadLevel;
using kv::detail::LiteWriteLevel;

namespace {

struct ListNames {
  const wchar_t* outer;
  const wchar_t* inner;
};
constexpr ListNames kOther{L"VectorRD_Other", L"nameOther"};
constexpr ListNames kAngIn{L"VectorRD_AngIn", L"nameAngIn"};
constexpr ListNames kTTLIn{L"VectorRD_TTLIn", L"nameTTLIn"};

// The size is counted with the same filter as the loop below, so it always equals the number of
// child levels written. For example, three items with one excluded and leaveOutExcluded set give
// size 2 and two child levels.
void WriteList(CKvLiteVariantW* out, const std::vector<SKvRecordedDataItem>& items,
               const ListNames& names, bool leaveOutExcluded) {
  auto kept = [&](const SKvRecordedDataItem& item) {
    return !leaveOutExcluded || (item.uiFlags & KV_RD_ITEM_EXCLUDED) == 0;
  };
  int32_t size = 0;
  for (const SKvRecordedDataItem& item : items) size += kept(item) ? 1 : 0;
  LiteWriteLevel outer(out, names.outer);
  out->AddInt32(size, L"size");
  LiteWriteLevel inner(out, names.inner);
  for (const SKvRecordedDataItem& item : items) {
    if (!kept(item)) continue;
    // Each item gets its own unnamed child level, scoped to one pass of the loop.
    LiteWriteLevel level(out, L"");
    out->AddString(item.wsRDKey, L"wsRDKey");
    out->AddString(item.wsRDDescription, L"wsRDDescription");
    out->AddBool(item.bRDCheck, L"bRDCheck");
  }
}

// A negative size is refused (the list stays as it was); otherwise the list
// gets as many items as the inner level really holds, at most the size.
void ReadList(CKvLiteVariantR* in, std::vector<SKvRecordedDataItem>& items, const ListNames& names,
              const SKvRecordedData* forceChecks) {
  LiteReadLevel outer(in, names.outer);
  // A list without its outer level is left as it was, not cleared.
  if (!outer) return;
  const int32_t size = in->GetInt32(L"size", 0);
  if (size < 0) return;
  LiteReadLevel inner(in, names.inner);
  // For example, size 5 with 3 children in the inner level gives 3 items, and size 2 with 4
  // children gives 2.
  const uint32_t count = BoundedCount(uint32_t(size), inner.count());
  // Items past count are dropped; the kept ones are overwritten field by field, and uiFlags is not
  // touched.
  items.resize(count);
  kv::detail::ForEachChildLevel(in, count, [&](uint32_t i) {
    SKvRecordedDataItem& item = items[i];
    item.wsRDKey = kv::detail::ReadText(in, L"wsRDKey");
    item.wsRDDescription = kv::detail::ReadText(in, L"wsRDDescription");
    // Only VectorRD_Other gets forceChecks. A forced key is checked whatever is stored, and a
    // missing bRDCheck reads as checked.
    item.bRDCheck = forceChecks && kv::detail::RecordedDataCheckForced(*forceChecks, item.wsRDKey)
                        ? true
                        : in->GetBool(L"bRDCheck", true);
  });
}

}  // namespace

int KV_RecordedDataToLiteVariant(CKvLiteVariantW* out, const SKvRecordedData* rd) {
  if (!out || !rd) return KV_ERR_ARGUMENT;
  out->AddInt32(rd->iVersion, L"iVersion");
  out->AddDouble(rd->dValTime, L"dValTime");
  out->AddDouble(rd->dValFrequnce, L"dValFrequnce");
  out->AddInt32(rd->eRecordOther, L"eRecordOther");
  out->AddInt32(rd->eRecordAngIn, L"eRecordAngIn");
  // Only the other values leave out excluded items; analog and TTL inputs are written whole.
  WriteList(out, rd->VectorRD_Other, kOther, true);
  WriteList(out, rd->VectorRD_AngIn, kAngIn, false);
  WriteList(out, rd->VectorRD_TTLIn, kTTLIn, false);
  return KV_OK;
}

int KV_RecordedDataFromLiteVariant(SKvRecordedData* rd, CKvLiteVariantR* in) {
  if (!rd || !in) return KV_ERR_ARGUMENT;
  try {
    rd->iVersion = in->GetInt32(L"iVersion", 0);
    rd->dValTime = in->GetDouble(L"dValTime", 100.0);
    rd->dValFrequnce = in->GetDouble(L"dValFrequnce", 1.0);
    rd->eRecordOther = in->GetInt32(L"eRecordOther", 1);
    rd->eRecordAngIn = in->GetInt32(L"eRecordAngIn", 1);
    // The lists come after the scalars because the check-mark rule is given rd and so sees the
    // values just read.
    ReadList(in, rd->VectorRD_Other, kOther, rd);
    ReadList(in, rd->VectorRD_AngIn, kAngIn, nullptr);
    ReadList(in, rd->VectorRD_TTLIn, kTTLIn, nullptr);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}
