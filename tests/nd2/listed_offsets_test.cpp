// The listed offsets of a chunk map and the walk for the first of them that
// a chunk header starts at: right answers, and each offset asked about once
// however many walks pass it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "nd2/chunk_format.h"
#include "nd2/listed_offsets.h"

namespace {

using kv::detail::KvListedOffsets;
using kv::detail::kNoPosition;

// Offsets 100, 200, ..., count * 100; headers at those in `headers`.
struct Walks {
  explicit Walks(uint64_t count, std::set<uint64_t> withHeaders) : headers(std::move(withHeaders)) {
    std::vector<uint64_t> offsets;
    for (uint64_t i = 1; i <= count; ++i) offsets.push_back(i * 100);
    listed = KvListedOffsets(std::move(offsets));
  }
  uint64_t First(uint64_t after, uint64_t before) {
    return listed.first_with_header(after, before, [this](uint64_t at) {
      ++asked[at];
      return headers.count(at) != 0;
    });
  }
  std::set<uint64_t> headers;
  KvListedOffsets listed;
  std::map<uint64_t, int> asked;
};

TEST(ListedOffsets, FirstWithHeaderIsTheFirstAfterAndBefore) {
  Walks walks(10, {300, 700});
  EXPECT_EQ(walks.First(0, 1100), 300u);
  EXPECT_EQ(walks.First(300, 1100), 700u);  // after, not at
  EXPECT_EQ(walks.First(250, 300), kNoPosition);  // before, not at
  EXPECT_EQ(walks.First(250, 301), 300u);
  EXPECT_EQ(walks.First(700, 1100), kNoPosition);
  EXPECT_EQ(walks.First(1000, kNoPosition), kNoPosition);
  EXPECT_EQ(walks.listed.next_after(700), 800u);
  EXPECT_EQ(walks.listed.next_after(1000), kNoPosition);
  EXPECT_EQ(walks.listed.in(250, 701).size(), 5u);
}

// A map of many entries inside one chunk, each leading to it or to a place
// in it: every walk from one of them to the chunk's end passes all the
// rest, and all of them together ask about each offset once.
TEST(ListedOffsets, WalksOverTheSameOffsetsAskOnce) {
  constexpr uint64_t kCount = 5000;
  Walks walks(kCount, {kCount * 100});
  for (uint64_t i = 1; i < kCount; ++i) {
    EXPECT_EQ(walks.First(i * 100, kCount * 100 + 1), kCount * 100);
    EXPECT_EQ(walks.First(100, kCount * 100), kNoPosition);
  }
  for (const auto& [at, times] : walks.asked) EXPECT_EQ(times, 1) << at;
  EXPECT_EQ(walks.asked.size(), size_t(kCount - 1));  // all but the first

  // Once forgotten (the file changed), the offsets are asked about again.
  walks.headers = {300};
  walks.listed.forget();
  EXPECT_EQ(walks.First(100, kNoPosition), 300u);
  EXPECT_EQ(walks.asked.at(200), 2);
  EXPECT_EQ(walks.asked.at(300), 2);
  EXPECT_EQ(walks.asked.at(400), 1);
}

}  // namespace
