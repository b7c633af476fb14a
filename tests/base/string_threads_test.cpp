// Strings shared between threads: every thread copies, edits, assigns and
// drops strings whose bodies other threads hold at the same time. Built into
// the base suite and, alone, into the ThreadSanitizer program kvtests_tsan.

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <thread>
#include <vector>

#include "base/kv_string.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

// Slots that threads hand strings through; a slot object is only assigned
// under its own mutex, while the copies taken from it live on unguarded.
struct Slot {
  std::mutex guard;
  CKvStringW wide;
  CKvStringA narrow;
};

void Work(int id, std::vector<Slot>& slots, std::atomic<int>& errors) {
  const CKvStringW base(L"shared body");
  for (int round = 0; round < kRounds; ++round) {
    Slot& mine = slots[size_t(id)];
    Slot& theirs = slots[size_t((id + 1 + round) % kThreads)];
    CKvStringW taken;
    CKvStringA takenNarrow;
    {
      std::lock_guard<std::mutex> lock(theirs.guard);
      taken = theirs.wide;
      takenNarrow = theirs.narrow;
    }
    // Reading characters through the raw pointer while other threads hold
    // and edit copies of the same body.
    if (std::wcsncmp(taken.GetString(), L"shared body", 11) != 0) ++errors;
    CKvStringW edited(taken);
    edited.AppendFormat(L"|%d:%d", id, round);
    edited.Replace(L"body", L"BODY");
    edited.MakeUpper();
    if (edited.Find(L"SHARED BODY") != 0 || taken.Find(L"shared body") != 0) ++errors;
    if (!(edited.Left(6) == L"SHARED")) ++errors;
    CKvStringA narrow(takenNarrow);
    narrow += "+";
    narrow.Delete(0, 1);
    CKvStringW empty;
    empty += L'x';
    CKvStringW next(base);
    next.AppendInt(round);
    {
      std::lock_guard<std::mutex> lock(mine.guard);
      mine.wide = next;
      mine.narrow = narrow;
    }
    if (edited.GetLength() <= base.GetLength() || empty != L"x") ++errors;
  }
}

TEST(StringThreads, EightThreadsShareCopyAndEdit) {
  std::vector<Slot> slots(kThreads);
  for (Slot& slot : slots) {
    slot.wide = L"shared body";
    slot.narrow = "narrow";
  }
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id)
    threads.emplace_back(Work, id, std::ref(slots), std::ref(errors));
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(errors.load(), 0);
  for (Slot& slot : slots) EXPECT_EQ(slot.wide.Find(L"shared body"), 0);
}

}  // namespace
