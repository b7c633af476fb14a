/*
 * Keeps digests of byte ranges read while a recording lasts, to compare them with a file later.
 * KvReadRecording makes itself the thread's current recording, keeping any outer one, and Current
 * hands its record to files opened meanwhile. Note adds ranges and HeldBy digests each one again.
 */
#include "nd2/read_record.h"

#include <new>

#include "nd2/byte_digest.h"

namespace kv::detail {

namespace {

// The innermost recording; each destructor restores the outer one, so recordings must end in
// reverse order.
thread_local KvReadRecording* t_recording = nullptr;

uint64_t DigestOf(const void* data, uint64_t size) {
  KvByteDigest digest;
  digest.Add(data, size);
  return digest.Value();
}

}  // namespace

void KvReadRecord::Note(uint64_t offset, const void* data, uint64_t size) {
  if (size == 0 || !Recording()) return;
  const uint64_t digest = DigestOf(data, size);
  try {
    // Keyed by offset and size, so the same offset read with another size is a separate range.
    const auto [at, added] = m_ranges.try_emplace({offset, size}, digest);
    // The same bytes read twice must read alike.
    if (!added && at->second != digest) m_bLost = true;
  } catch (const std::bad_alloc&) {
    // A lost range makes HeldBy answer false rather than pass with a gap.
    m_bLost = true;
  }
}

bool KvReadRecord::HeldBy(const KvRangeReader& readAt) const {
  if (m_bLost || m_ranges.empty()) return false;
  for (const auto& [range, expected] : m_ranges) {
    uint64_t digest = 0;
    if (!DigestOfRange(readAt, range.first, range.second, &digest) || digest != expected)
      return false;
  }
  return true;
}

KvReadRecording::KvReadRecording() : m_outer(t_recording) {
  try {
    m_record = std::make_shared<KvReadRecord>();
  } catch (const std::bad_alloc&) {
    // No record: nothing read now can be confirmed later.
  }
  t_recording = this;
}

KvReadRecording::~KvReadRecording() {
  // Stopped first, so files still holding the record note nothing more.
  if (m_record) m_record->Stop();
  t_recording = m_outer;
}

std::shared_ptr<KvReadRecord> KvReadRecording::Current() {
  return t_recording != nullptr ? t_recording->m_record : nullptr;
}

}  // namespace kv::detail
