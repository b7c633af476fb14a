/*
 * Answers questions about a whole experiment tree by walking its loop levels depth first, calling
 * a callback on each level before its sub-levels. A non-zero return from the callback stops the
 * walk and is passed straight back up; the callbacks here use that to stop once they have found
 * what they look for. Levels with per-period sub-levels are walked through the candidate levels of
 * each enabled period instead of their plain sub-levels. The depth handed to the callback starts
 * at whatever the caller gives, while a separate count starting at zero caps the recursion at
 * KV_EXP_MAX_DEPTH. The public functions pair this walk with small callbacks and context structs.
 */
#include <cwchar>

#include "metadata/experiment_navigation.h"
#include "metadata/nav_internal.h"
#include "metadata/zstack_geometry.h"

// Queries over the whole tree, made by visiting its levels.

namespace {

using namespace kv::detail;

int VisitAt(const SKvExperiment* level, KvExpVisitCallback callback, void* context,
            uint32_t depth, uint32_t walked) {
  // A null level, or a walk already KV_EXP_MAX_DEPTH levels deep, ends that branch with 0, so
  // deeper levels are skipped without an error.
  if (!level || walked >= KV_EXP_MAX_DEPTH) return 0;
  if (const int rc = callback(level, depth, context)) return rc;
  // For these levels SubLevels is not consulted; only the candidates of enabled periods are
  // visited.
  if (HasPeriodLevels(level)) {
    for (uint32_t p = 0; p < PeriodCount(level); ++p) {
      if (!PeriodEnabled(level, p)) continue;
      uint64_t pattern = 0;
      const LevelList subs = PeriodCandidates(level, p, &pattern);
      for (uint32_t k = 0; k < subs.count; ++k)
        if (const int rc = VisitAt(subs[k], callback, context, depth + 1, walked + 1)) return rc;
    }
    return 0;
  }
  const LevelList subs = SubLevels(level);
  for (uint32_t k = 0; k < subs.count; ++k)
    if (const int rc = VisitAt(subs[k], callback, context, depth + 1, walked + 1)) return rc;
  return 0;
}

// The tallest Z stack seen so far, and its home index, filled in by NoteStack during the walk.
struct TallestStack {
  uint32_t count = 0;
  uint32_t home = 0;
};

int32_t NoteStack(const SKvExperiment* level, uint32_t, void* context) {
  auto* tallest = static_cast<TallestStack*>(context);
  const bool stack = level->eType == KV_EXP_ZSTACK || level->eType == 10;
  // The strict comparison keeps the first of equally tall stacks: two stacks of 21 planes leave
  // the home index of the one visited first.
  if (stack && level->uLoopPars.sZStackLoop.uiCount > tallest->count) {
    tallest->count = level->uLoopPars.sZStackLoop.uiCount;
    KV_ExpZStackGetHomeIndex(&level->uLoopPars.sZStackLoop, &tallest->home,
                             KV_ZSTACK_HOME_TOLERANCE);
  }
  return 0;
}

int32_t FindBranching(const SKvExperiment* level, uint32_t, void*) {
  // Returns 1 at the first level with two or more sub-levels, which ends the walk early.
  return SubLevels(level).count >= 2 ? 1 : 0;
}

int32_t NoteMerge(const SKvExperiment* level, uint32_t, void* context) {
  if (level->eType != KV_EXP_SPECTRAL) return 0;
  *static_cast<const char**>(context) =
      level->uLoopPars.sSpectLoop.bMergeCameras ? "Merge" : "Split";
  return 1;  // the first spectral level decides
}

}  // namespace

namespace kv::detail {

// With no stack level in the tree this returns 0 and reports home 0; home is written only when the
// pointer is non-null.
uint32_t MaxZCount(const SKvExperiment* level, uint32_t* home) {
  TallestStack tallest;
  VisitAt(level, NoteStack, &tallest, 0, 0);
  if (home) *home = tallest.home;
  return tallest.count;
}

}  // namespace kv::detail

int KV_ExpVisitLevels(const SKvExperiment* level, KvExpVisitCallback callback, void* context,
                      uint32_t depth) {
  if (!callback) return -4;
  return VisitAt(level, callback, context, depth, 0);
}

bool KV_ExpIsSingleBranch(const SKvExperiment* root) {
  // A null root visits nothing and so counts as a single branch.
  return VisitAt(root, FindBranching, nullptr, 0, 0) == 0;
}

uint32_t KV_ExpGetMaxZCount(const SKvExperiment* root, uint32_t* outHomeIndex) {
  return MaxZCount(root, outHomeIndex);
}

// The camera names of the planes come from their sample settings, which
// carry none in this system: the name is the root's camera, and the first
// spectral level tells whether the cameras' channels are merged.
uint32_t KV_ExpGetCameraNames(const SKvExperiment* root, CKvStringW* first, CKvStringW* second,
                              bool* merged) {
  const char* mode = nullptr;
  // mode stays null when the tree has no spectral level, which makes merged false below.
  VisitAt(root, NoteMerge, &mode, 0, 0);
  if (first) *first = root ? root->wsCameraName : CKvStringW();
  if (second) second->Empty();
  if (merged) *merged = mode && mode[0] == 'M';
  // Always reports one name; the second is emptied whenever it is asked for.
  return 1;
}

int KV_ExpGetLargeImageDesc(const SKvExperiment* root, SKvLIDesc* out, const wchar_t* camera) {
  const SKvExperiment* holder = nullptr;
  uint32_t depth = 0;
  // Only the first sub-level is followed down, and a deeper level holding a large-image
  // description replaces any found above it.
  for (const SKvExperiment* level = root; level && depth < KV_EXP_MAX_DEPTH;
       level = NextLevel(level, 0), ++depth)
    if (level->pLargeImage) holder = level;
  // -9 means no level on that path holds a description; with a null out, 0 simply reports that one
  // exists.
  if (!holder) return -9;
  if (!out) return 0;
  // A null or empty camera falls back to the root's camera name; root is non-null here because
  // holder was reached from it.
  const wchar_t* wanted = camera && *camera ? camera : root->wsCameraName.GetString();
  const SKvLIDesc* chosen = holder->pLargeImage;
  // The first two entries are compared by camera name, up to 255 wide characters; without a match
  // the first entry is used.
  for (int i = 0; i < 2; ++i)
    if (std::wcsncmp(holder->pLargeImage[i].sCamera, wanted, 255) == 0) {
      chosen = &holder->pLargeImage[i];
      break;
    }
  *out = *chosen;
  return 0;
}
