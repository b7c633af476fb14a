#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "nd2/byte_digest.h"

namespace kv::detail {

// The byte ranges a reader took from its file while it opened it, each with
// the digest of its bytes: the signature, the end and the map, and the
// metadata read then. A writer that later finds every one of them unchanged
// writes into the file that was read (or a byte copy of it, or the same file
// grown since, which keeps what it held); any other file differs somewhere
// in them.
class KvReadRecord {
 public:
  // Notes size bytes read at offset, while the recording lasts.
  void Note(uint64_t offset, const void* data, uint64_t size);
  // Nothing more is noted.
  void Stop() { m_recording.store(false, std::memory_order_relaxed); }
  bool Recording() const { return m_recording.load(std::memory_order_relaxed); }
  // Whether every range noted reads back through readAt as it was. False
  // for a record that noted nothing, lost a range (memory ran out) or saw
  // one range read two ways (the file changed while it was opened).
  bool HeldBy(const KvRangeReader& readAt) const;

 private:
  std::atomic<bool> m_recording{true};
  bool m_bLost = false;
  std::map<std::pair<uint64_t, uint64_t>, uint64_t> m_ranges;  // (offset, size) -> digest
};

// While it lasts, every file this thread opens for reading through the
// chunk container's storage notes its reads in one record.
class KvReadRecording {
 public:
  KvReadRecording();
  ~KvReadRecording();
  KvReadRecording(const KvReadRecording&) = delete;
  KvReadRecording& operator=(const KvReadRecording&) = delete;

  // The record (null when it could not be made), complete once the
  // recording ends.
  std::shared_ptr<const KvReadRecord> Record() const { return m_record; }
  // The record a file opened now on this thread joins; null outside a
  // recording.
  static std::shared_ptr<KvReadRecord> Current();

 private:
  std::shared_ptr<KvReadRecord> m_record;
  KvReadRecording* m_outer;
};

}  // namespace kv::detail
