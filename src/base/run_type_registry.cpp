#include "base/fork_locks.h"
#include "base/variant.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct RegistryEntry {
  std::unique_ptr<CKvVariant> sample;
  kv_uint32 index;
};

// Run-type name -> registered sample. Entries are never removed or
// replaced, so references to samples stay valid without the lock.
class RunTypeRegistry {
 public:
  RunTypeRegistry() {
    kv::detail::KeepAcrossFork(kv::detail::LockRank::kRunTypes, m_lock);
    // The built-in run types, indexes 0 to 10.
    auto unknown = std::make_unique<CKvVariant>();
    unknown->SetName(L"unknown");
    Insert(std::move(unknown));
    Insert(std::make_unique<CKvVariant>(kv_int32{0}, L"kv_int32"));
    Insert(std::make_unique<CKvVariant>(kv_uint32{0}, L"kv_uint32"));
    Insert(std::make_unique<CKvVariant>(kv_int64{0}, L"kv_int64"));
    Insert(std::make_unique<CKvVariant>(kv_uint64{0}, L"kv_uint64"));
    Insert(std::make_unique<CKvVariant>(0.0, L"double"));
    Insert(std::make_unique<CKvVariant>(false, L"bool"));
    Insert(std::make_unique<CKvVariant>(static_cast<void*>(nullptr), L"voidPtr"));
    Insert(std::make_unique<CKvVariant>(CKvStringW(), L"CKvStringW"));
    Insert(std::make_unique<CKvVariant>(CKvByteArray(1024), L"CKvByteArray"));
    Insert(std::make_unique<CKvVariant>(CKvListVariant(), L"CKvListVariant"));
  }

  // Takes a sample that the caller has already copied (the copy is made
  // outside the registry lock: copying lists takes the list lock, and the
  // list lock is never requested while the registry lock is held).
  void Insert(std::unique_ptr<CKvVariant> sample) {
    const CKvRunType key(KeyOf(*sample));
    if (CKvVariantData* data = sample->GetData()) data->SetRunType(key);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_entries.count(key)) return;
    m_entries.emplace(key, RegistryEntry{std::move(sample), m_nextIndex++});
  }

  const RegistryEntry* Find(const CKvRunType& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
  }

 private:
  static CKvRunType KeyOf(const CKvVariant& sample) {
    return CKvRunType(CKvStringA(sample.GetName().GetString()));
  }

  std::recursive_mutex m_lock;
  std::map<CKvRunType, RegistryEntry> m_entries;
  kv_uint32 m_nextIndex = 0;
};

RunTypeRegistry& Registry() {
  // Never destroyed: samples must outlive static variants of other files.
  static RunTypeRegistry* const registry = new RunTypeRegistry;
  return *registry;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kRegistryReady = (Registry(), true);

}  // namespace

int CKvVariant::RegisterRunType(const CKvVariant& sample) {
  Registry().Insert(std::make_unique<CKvVariant>(sample));
  return 0;
}

void CKvVariant::RegisterBuiltInRunTypes() {
  Registry();
}

int CKvVariant::GetRunTypeIndex(const CKvRunType& runType, bool report) {
  const RegistryEntry* entry = Registry().Find(runType);
  if (!entry) return report ? 0 : -1;
  return static_cast<int>(entry->index);
}

const CKvVariant& CKvVariant::GetRunTypeSample(const CKvRunType& runType) {
  const RegistryEntry* entry = Registry().Find(runType);
  return entry ? *entry->sample : SharedEmpty();
}

CKvVariant::CKvVariant(const CKvRunType& runType, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, FreshValue(runType), name) {}

CKvVariantData* CKvVariant::FreshValue(const CKvRunType& runType) {
  const CKvVariantData* sample = GetRunTypeSample(runType).m_pData;
  return sample ? sample->CreateNew() : nullptr;
}
