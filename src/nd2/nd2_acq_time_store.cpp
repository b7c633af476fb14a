/*
 * Keeps two parallel vectors, times and states, of equal length. Add grows both with -1.0 and no
 * state. TakeForPlane and MarkStored move entries toward stored. DropUnstoredTimes and Load settle
 * which times the file keeps.
 */
#include "nd2/nd2_acq_time_store.h"

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "nd2/nd2_acq_times.h"

namespace kv::detail {

int KvAcqTimeStore::Add(uint32_t seq, bool set, double time) {
  if (seq > kMaxSequence) return KV_ERR_ARGUMENT;
  // An existing entry becomes set even when set is false.
  if (seq < m_times.size()) {
    m_times[seq] = time;
    m_states[seq] = kSet;
    return KV_OK;
  }
  try {
    m_times.resize(uint64_t{seq} + 1, kNoAcqTime);
    m_states.resize(uint64_t{seq} + 1, kNone);
  } catch (const std::bad_alloc&) {
    // If the second resize fails after the first grew, shrinking times back keeps both vectors the
    // same length.
    m_times.resize(m_states.size());
    return KV_ERR_NO_MEMORY;
  }
  m_times[seq] = time;
  m_states[seq] = set ? kSet : kNone;
  return KV_OK;
}

double KvAcqTimeStore::TakeForPlane(uint32_t seq, bool* added) {
  *added = false;
  if (seq > kMaxSequence) return 0.0;
  if (seq < m_times.size()) {
    // An entry without state gives 0.0; an entry already stored gives its time again.
    if (m_states[seq] == kNone) return 0.0;
    m_states[seq] = kStored;
    return m_times[seq];
  }
  *added = Add(seq, false, kNoAcqTime) == KV_OK;
  return 0.0;
}

int KvAcqTimeStore::Get(uint32_t seq, double* out) const {
  if (seq > kMaxSequence || out == nullptr) return KV_ERR_ARGUMENT;
  if (seq >= m_times.size()) return KV_ERR_NOT_PRESENT;
  *out = m_times[seq];
  return KV_OK;
}

int KvAcqTimeStore::MarkStored(uint32_t seq) {
  if (seq > kMaxSequence) return KV_ERR_ARGUMENT;
  if (seq >= m_states.size()) return KV_ERR_NOT_PRESENT;
  if (m_states[seq] == kSet) m_states[seq] = kStored;
  return KV_OK;
}

bool KvAcqTimeStore::AnyStored() const {
  return std::find(m_states.begin(), m_states.end(), kStored) != m_states.end();
}

void KvAcqTimeStore::DropUnstoredTimes() {
  for (size_t i = 0; i < m_times.size(); ++i)
    if (m_states[i] != kStored) m_times[i] = kNoAcqTime;
}

int KvAcqTimeStore::Load(const std::vector<double>& times) {
  // Times past index kMaxSequence are dropped.
  const size_t count = std::min<size_t>(times.size(), size_t{kMaxSequence} + 1);
  try {
    m_times.assign(times.begin(), times.begin() + count);
    m_states.assign(count, kNone);
  } catch (const std::bad_alloc&) {
    m_times.clear();
    m_states.clear();
    return KV_ERR_NO_MEMORY;
  }
  for (size_t i = 0; i < count; ++i) {
    // Unknown times, NaN and infinity included, become -1.0 and stay without state.
    if (IsKnownAcqTime(m_times[i]))
      m_states[i] = kStored;
    else
      m_times[i] = kNoAcqTime;
  }
  return KV_OK;
}

}  // namespace kv::detail
