// Variant trees on several threads: each thread builds, copies, compares,
// relabels and searches its own trees while others register run types and
// make instances of shared ones. All child lists share one lock and the
// registry has its own; this shows they neither race nor deadlock. Built into
// the base suite and into the ThreadSanitizer program kvtests_tsan.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/variant.h"

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 40;

const CKvRunType kShared("RKvThreadsSharedRecord");

void RegisterShared() {
  static const bool done = [] {
    CKvVariant::RegisterRunType(CKvVariant::MakeList(L"RKvThreadsSharedRecord",
                                                     CKvVariant(kv_uint32{0}, L"uiCount"),
                                                     CKvVariant(L"none", L"sName"), CKvVariant()));
    return true;
  }();
  (void)done;
}

void Work(int id, std::atomic<int>& errors) {
  for (int round = 0; round < kRounds; ++round) {
    // Registering new names while other threads copy records.
    const std::wstring name = L"RKvThreads_" + std::to_wstring(id) + L"_" + std::to_wstring(round);
    CKvVariant::RegisterRunType(
        CKvVariant::MakeList(CKvStringW(name.c_str()), CKvVariant(round, L"iRound"), CKvVariant()));

    CKvVariant root(CKvListVariant(), L"root");
    for (int i = 0; i < 20; ++i)
      root.AddItem(CKvVariant(kShared, L"r"))->GetItem(L"uiCount").SetUInt32(i);
    const CKvVariant copy(root);
    if (!(copy == root) || copy.GetItemAt(19).GetItem(L"uiCount").GetUInt32() != 19u) ++errors;

    CKvVariant plain = CKvVariant::MakeList(L"p", CKvVariant(kv_uint32{7}, L"a"),
                                            CKvVariant(L"x", L"b"), CKvVariant());
    plain.EnableTypeChange(true);
    if (plain.SetRunType(kShared) != 0 || plain.GetItem(L"uiCount").GetUInt32() != 7u) ++errors;

    const CKvVariant instance{CKvRunType(CKvStringA(name.c_str()))};
    if (instance.GetItem(L"iRound").GetInt32() != round) ++errors;
    if (!root.SearchItemByPath(L"sName", nullptr)) ++errors;
  }
}

}  // namespace

TEST(VariantThreads, TreesAndRegistryOnSeveralThreads) {
  RegisterShared();
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Work, t, std::ref(errors));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(errors.load(), 0);
}
