/*
 * Answers range and next-offset questions by binary search on the sorted list, and finds headers
 * by walking it with skip links. Each offset found without a header links onward, and Resolve
 * shortens a chain of such links to its end as it follows it. forget only sets a flag; the next
 * first_with_header resets what was learned before it walks.
 */
#include "nd2/listed_offsets.h"

#include <algorithm>
#include <utility>

#include "nd2/chunk_format.h"

namespace kv::detail {

KvListedOffsets::KvListedOffsets(std::vector<uint64_t> offsets)
    : m_offsets(std::move(offsets)),
      m_known(m_offsets.size(), Known::Unknown),
      m_onward(m_offsets.size(), 0) {}

std::span<const uint64_t> KvListedOffsets::in(uint64_t from, uint64_t before) const {
  const auto first = std::lower_bound(m_offsets.begin(), m_offsets.end(), from);
  // Searching from first keeps last at or after it, so a before that is not above from gives an
  // empty span.
  const auto last = std::lower_bound(first, m_offsets.end(), before);
  return {first, last};
}

uint64_t KvListedOffsets::next_after(uint64_t after) const {
  const auto next = std::upper_bound(m_offsets.begin(), m_offsets.end(), after);
  return next != m_offsets.end() ? *next : kNoPosition;
}

size_t KvListedOffsets::Resolve(size_t i) const {
  size_t end = i;
  while (end < m_offsets.size() && m_known[end] == Known::NoHeader) end = m_onward[end];
  // Second pass: each index on the chain now links straight to its end; e.g. links 1 to 2 to 3
  // with 3 unknown leave 1 linking to 3 as well.
  while (i != end) {
    const size_t onward = m_onward[i];
    m_onward[i] = end;
    i = onward;
  }
  return end;
}

uint64_t KvListedOffsets::first_with_header(uint64_t after, uint64_t before,
                                            const std::function<bool(uint64_t)>& hasHeader) const {
  if (m_forgotten) {
    std::fill(m_known.begin(), m_known.end(), Known::Unknown);
    m_forgotten = false;
  }
  const auto first = std::upper_bound(m_offsets.begin(), m_offsets.end(), after);
  for (size_t i = Resolve(size_t(first - m_offsets.begin()));
       i < m_offsets.size() && m_offsets[i] < before; i = Resolve(i + 1)) {
    if (m_known[i] == Known::Unknown) {
      m_known[i] = hasHeader(m_offsets[i]) ? Known::Header : Known::NoHeader;
      m_onward[i] = i + 1;
    }
    if (m_known[i] == Known::Header) return m_offsets[i];
  }
  return kNoPosition;
}

void KvListedOffsets::forget() const {
  m_forgotten = true;
}

}  // namespace kv::detail
