#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kv::detail {

// The offsets a chunk map lists, sorted and each once, and what is known of
// which of them a chunk header starts at. A map of many thousands of
// entries pointing into one large chunk is checked once for every entry
// that leads to that chunk: the offsets found without a header are passed
// at once by every later walk, so that all walks together look at each
// offset once.
class KvListedOffsets {
 public:
  KvListedOffsets() = default;
  // offsets must be sorted, each once.
  explicit KvListedOffsets(std::vector<uint64_t> offsets);

  bool empty() const { return m_offsets.empty(); }
  // The offsets from `from` up to (not including) before, ascending.
  std::span<const uint64_t> in(uint64_t from, uint64_t before) const;
  // The first offset after `after`; kNoPosition when there is none.
  uint64_t next_after(uint64_t after) const;
  // The first offset after `after` and before `before` that hasHeader
  // answers true for; kNoPosition when there is none. hasHeader is asked at
  // most once for each offset until forget().
  uint64_t first_with_header(uint64_t after, uint64_t before,
                             const std::function<bool(uint64_t)>& hasHeader) const;
  // The file changed: what hasHeader answered may no longer hold.
  void forget() const;

 private:
  enum class Known : uint8_t { Unknown, Header, NoHeader };
  // The first index at or after i whose offset is not known to lack a
  // header; the indexes passed on the way lead there directly afterwards.
  size_t Resolve(size_t i) const;

  std::vector<uint64_t> m_offsets;
  mutable std::vector<Known> m_known;
  // For an offset known to lack a header: an index after it from which to
  // go on looking.
  mutable std::vector<size_t> m_onward;
  // Set by forget: m_known is emptied before it is next used, so that a
  // writer forgetting at every write pays nothing for it.
  mutable bool m_forgotten = false;
};

}  // namespace kv::detail
