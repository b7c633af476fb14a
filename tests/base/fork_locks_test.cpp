// A fork while another thread holds one of the process-wide locks of the
// strings and the lists: the child's copy of the lock is free, and the
// child's own strings and lists work.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "base/kv_string.h"
#include "base/list_variant.h"
#include "base/string_locks.h"
#include "base/variant.h"
#include "support/child_process.h"

namespace {

// Only a child that waits for ever runs into it.
constexpr auto kHang = std::chrono::seconds(20);

int AppendText() {
  CKvStringW text(L"Sample");
  text.Append(L" text");
  return text == L"Sample text" ? 0 : 1;
}

int CopyNarrow() {
  const CKvStringA text("Sample text");
  const CKvStringA copy(text);
  return copy == "Sample text" ? 0 : 1;
}

int CopyWide() {
  const CKvStringW text(L"Sample text");
  const CKvStringW copy(text);
  return copy == L"Sample text" ? 0 : 1;
}

int AppendToList() {
  CKvListVariant list;
  list.Append(CKvVariant(kv_int32{7}));
  return list.GetCount() == 1 ? 0 : 1;
}

struct HeldLock {
  const char* name;
  std::recursive_mutex& (*lock)();
  int (*inChild)();
};

TEST(ForkLocks, AChildUsesALockAnotherThreadHeldAtTheFork) {
  const HeldLock cases[] = {
      {"string lock", kv::detail::StringLock, AppendText},
      {"narrow bodies", kv::detail::BodyLock<char>, CopyNarrow},
      {"wide bodies", kv::detail::BodyLock<wchar_t>, CopyWide},
      {"list lock", kv::detail::ListLock, AppendToList},
  };
  for (const HeldLock& held : cases) {
    SCOPED_TRACE(held.name);
    const auto hold = [&](const kvtest::Signal& holding, const kvtest::Signal&) {
      const std::lock_guard<std::recursive_mutex> guard(held.lock());
      holding();
    };
    EXPECT_EQ(kvtest::ForkWhileHeld(hold, held.inChild, kHang), 0);
  }
}

}  // namespace
