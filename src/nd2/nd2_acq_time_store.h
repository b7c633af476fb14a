#pragma once

#include <cstdint>
#include <vector>

// The acquisition times an ND2 writer keeps until it completes the file: one
// time per sequence index with its state (no time, time set, time set and
// plane stored). At the end only the times of stored planes are kept, which
// become the custom data "AcqTimesCache"; the rest are -1.0.
namespace kv::detail {

class KvAcqTimeStore {
 public:
  // Sequence indexes above this one are outside the store.
  static constexpr uint32_t kMaxSequence = 10000000;

  // Sets the time of seq (state "set" when set, else the entry only exists),
  // filling the entries before it with -1.0 and no state. -4 above
  // kMaxSequence; -3 when memory runs out.
  int Add(uint32_t seq, bool set, double time);
  // The time prefix of the plane of seq being stored: its time when one was
  // set (the entry then counts as stored), else 0.0. A sequence without an
  // entry gets one without a time; *added tells whether an entry was made.
  double TakeForPlane(uint32_t seq, bool* added);
  // -4 above kMaxSequence, -13 past the entries.
  int Get(uint32_t seq, double* out) const;
  int MarkStored(uint32_t seq);

  uint64_t Count() const { return m_times.size(); }
  bool AnyStored() const;
  const std::vector<double>& Times() const { return m_times; }
  // What the file keeps: every entry whose plane was not stored with a time
  // becomes -1.0.
  void DropUnstoredTimes();
  // Times a file already holds, for a writer that continues it: each known
  // time counts as stored.
  int Load(const std::vector<double>& times);

 private:
  enum : uint8_t { kNone = 0, kSet = 1, kStored = 2 };

  std::vector<double> m_times;
  std::vector<uint8_t> m_states;
};

}  // namespace kv::detail
