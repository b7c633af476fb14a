#pragma once

// Channels acquired in different branches of the loop tree (two cameras in
// alternating sub-levels, channels split over the sub-levels of a loop): the
// merged spectral level listing every distinct channel of the tree, the test
// whether every branch holds the same channels, and the component map that
// names, for given loop indexes, the stored frame holding each component of
// the merged channel list.

#include <cstdint>
#include <map>
#include <vector>

#include "base/kv_string.h"
#include "metadata/experiment.h"

// *outMerged: a new spectral level (the caller deletes it with KV_ExpDelete)
// with every distinct channel of the tree and an item mask, or null when the
// tree has no spectral level. 0; -4 for a null root; -3 out of memory.
int KV_ExpMergeSpectLoops(const SKvExperiment* root, SKvExperiment** outMerged);
// Merges the spectral levels of count sub-trees into *merged (made when null).
int KV_ExpMergeSpectLevels(SKvExperiment* const* levels, uint32_t count, SKvExperiment** merged);
// True when every branch ends in the same channels, and when there is
// nothing to merge.
bool KV_ExpSpectLoopsIdentical(const SKvExperiment* root);

// For the loop indexes (levelCount of them), the sequence index of the frame
// holding each component of the merged level's enabled planes, or 0xFFFFFFFF
// when none was found. outMap holds one entry per such component. Each
// branch's channel fills the slot of the same channel of the merged level.
// 0; -4 for a null argument or a missing level on the way; -9 when the tree
// has no spectral level, for an NE time loop whose enabled periods do not
// hold the index and for a branch that does not end in a spectral level.
int KV_ExpGetComponentMap(const SKvExperiment* root, const uint32_t* loopIndexes,
                          uint32_t levelCount, uint32_t* outMap);
// The same with the merged level made once by the caller (it depends only on
// the tree), for callers that map every frame they show.
int KV_ExpGetComponentMapWithMerged(const SKvExperiment* root, const SKvExperiment* merged,
                                    const uint32_t* loopIndexes, uint32_t levelCount,
                                    uint32_t* outMap);

namespace kv::detail {

// The key a channel is known by: "%s::%s::%08x" of its description, optical
// configuration name and colour.
CKvStringW ChannelKey(const SKvPicturePlanes& planes, uint32_t plane);

// Finds a branch's channels among the merged level's planes. Each key is
// searched from just after its previous match, so repeated channels match
// successive equal planes.
class ChannelMatcher {
 public:
  // The keys of the merged planes, in order.
  static std::vector<CKvStringW> KeysOf(const SKvPicturePlanes* merged);
  // keys is borrowed for the matcher's life.
  explicit ChannelMatcher(const std::vector<CKvStringW>& keys) : m_keys(keys) {}
  // The merged plane of the key, or -1 (later searches for the key then
  // start at the end).
  int64_t Match(const CKvStringW& key);

 private:
  const std::vector<CKvStringW>& m_keys;
  std::map<CKvStringW, uint32_t> m_start;
};

}  // namespace kv::detail
