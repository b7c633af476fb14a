// Sequence index <-> loop indexes on the trees a viewer steps through,
// against the plain div/mod (and multiply-add) arithmetic of the same
// mixed-radix numbers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/memory.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_planes.h"
#include "metadata/spectral_merge.h"

namespace {

SKvExperiment* Level(int32_t type, uint32_t items, std::vector<SKvExperiment*> subs = {}) {
  SKvExperiment* level = nullptr;
  KV_ExpCreate(&level);
  KV_ExpSetupLevel(level, type, false, items, 0, static_cast<uint32_t>(subs.size()), 1);
  if (type == KV_EXP_SPECTRAL) level->uLoopPars.sSpectLoop.uiCount = items;
  for (size_t k = 0; k < subs.size(); ++k) level->ppNextLevelEx[k] = subs[k];
  return level;
}

// T1000 x XY100 x Z50 x channels 4 (the channels are components of a frame).
SKvExperiment* SingleBranch() {
  return Level(
      KV_EXP_TIME, 1000,
      {Level(KV_EXP_XY_POS, 100, {Level(KV_EXP_ZSTACK, 50, {Level(KV_EXP_SPECTRAL, 4)})})});
}

// The same frames with the positions alternating between two sub-levels.
SKvExperiment* Alternating() {
  auto zStack = [] { return Level(KV_EXP_ZSTACK, 50, {Level(KV_EXP_SPECTRAL, 4)}); };
  return Level(KV_EXP_TIME, 1000, {Level(KV_EXP_XY_POS, 100, {zStack(), zStack()})});
}

// An NE time loop of two periods of 500 items, each with its own sub-tree.
SKvExperiment* NETimeLoop() {
  SKvExperiment* ne = nullptr;
  KV_ExpCreate(&ne);
  KV_ExpSetupLevel(ne, KV_EXP_NE_TIME, false, 1000, 2, 0, 1);
  SKvExpNETimeLoop& loop = ne->uLoopPars.sNETimeLoop;
  loop.pSubLoops = static_cast<SKvSubLoopsDefinition*>(
      KV_Alloc(KV_ALLOC_ZERO, 2 * sizeof(SKvSubLoopsDefinition)));
  for (uint32_t p = 0; p < 2; ++p) {
    loop.pPeriod[p].uiCount = 500;
    loop.pSubLoops[p].uiNextLevelCount = 1;
    loop.pSubLoops[p].ppNextLevelEx =
        static_cast<SKvExperiment**>(KV_Alloc(KV_ALLOC_ZERO, sizeof(SKvExperiment*)));
    loop.pSubLoops[p].ppNextLevelEx[0] =
        Level(KV_EXP_XY_POS, 100, {Level(KV_EXP_ZSTACK, 50, {Level(KV_EXP_SPECTRAL, 4)})});
  }
  return ne;
}

constexpr uint32_t kFrames = 1000 * 100 * 50;
constexpr uint32_t kStride = 7919 * 13;  // jumps around the sequence like a scrubbed slider

void SeqToIndexes(benchmark::State& state, SKvExperiment* root) {
  uint32_t indexes[4];
  uint32_t seq = 0;
  for (auto _ : state) {
    uint32_t n = 4;
    benchmark::DoNotOptimize(KV_ExpGetLoopIndexes(root, seq, indexes, &n));
    benchmark::DoNotOptimize(indexes);
    seq = (seq + kStride) % kFrames;
  }
  KV_ExpDelete(root);
}

void IndexesToSeq(benchmark::State& state, SKvExperiment* root) {
  uint32_t indexes[4] = {0, 0, 0, 0};
  uint32_t step = 0;
  for (auto _ : state) {
    uint32_t seq;
    benchmark::DoNotOptimize(KV_ExpGetSequenceIndex(root, indexes, 4, &seq));
    benchmark::DoNotOptimize(seq);
    step = (step + kStride) % kFrames;
    indexes[0] = step / 5000;
    indexes[1] = step / 50 % 100;
    indexes[2] = step % 50;
  }
  KV_ExpDelete(root);
}

void BM_SeqToIndexes_SingleBranch(benchmark::State& state) {
  SeqToIndexes(state, SingleBranch());
}
void BM_SeqToIndexes_Alternating(benchmark::State& state) {
  SeqToIndexes(state, Alternating());
}
void BM_SeqToIndexes_NETimeLoop(benchmark::State& state) {
  SeqToIndexes(state, NETimeLoop());
}
void BM_IndexesToSeq_SingleBranch(benchmark::State& state) {
  IndexesToSeq(state, SingleBranch());
}
void BM_IndexesToSeq_Alternating(benchmark::State& state) {
  IndexesToSeq(state, Alternating());
}
void BM_IndexesToSeq_NETimeLoop(benchmark::State& state) {
  IndexesToSeq(state, NETimeLoop());
}
BENCHMARK(BM_SeqToIndexes_SingleBranch);
BENCHMARK(BM_SeqToIndexes_Alternating);
BENCHMARK(BM_SeqToIndexes_NETimeLoop);
BENCHMARK(BM_IndexesToSeq_SingleBranch);
BENCHMARK(BM_IndexesToSeq_Alternating);
BENCHMARK(BM_IndexesToSeq_NETimeLoop);

// Baselines: the radices known in advance.
void BM_DivModBaseline(benchmark::State& state) {
  const uint32_t radices[4] = {1000, 100, 50, 1};
  uint32_t indexes[4];
  uint32_t seq = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(radices);
    uint32_t s = seq;
    for (int i = 3; i >= 0; --i) {
      indexes[i] = s % radices[i];
      s /= radices[i];
    }
    benchmark::DoNotOptimize(indexes);
    seq = (seq + kStride) % kFrames;
  }
}
BENCHMARK(BM_DivModBaseline);

void BM_MultiplyAddBaseline(benchmark::State& state) {
  const uint32_t radices[4] = {1000, 100, 50, 1};
  uint32_t indexes[4] = {0, 0, 0, 0};
  uint32_t step = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(radices);
    uint32_t seq = 0;
    for (int i = 0; i < 4; ++i) seq = seq * radices[i] + indexes[i];
    benchmark::DoNotOptimize(seq);
    step = (step + kStride) % kFrames;
    indexes[0] = step / 5000;
    indexes[1] = step / 50 % 100;
    indexes[2] = step % 50;
  }
}
BENCHMARK(BM_MultiplyAddBaseline);

// Channels split over two cameras: T1000 x XY10, the positions alternating
// between a Z stack of 50 over channels A, B and one over A, B, C.
SKvExperiment* Channels(std::initializer_list<const wchar_t*> names) {
  SKvExperiment* level = Level(KV_EXP_SPECTRAL, static_cast<uint32_t>(names.size()));
  uint32_t i = 0;
  for (const wchar_t* name : names) {
    level->uLoopPars.sSpectLoop.pPlanes->sPlane[i].sDescription = name;
    level->uLoopPars.sSpectLoop.pPlanes->sPlane[i++].uiColor = 0x010101u * name[0];
  }
  return level;
}

SKvExperiment* TwoCameras() {
  return Level(KV_EXP_TIME, 1000,
               {Level(KV_EXP_XY_POS, 10,
                      {Level(KV_EXP_ZSTACK, 50, {Channels({L"A", L"B"})}),
                       Level(KV_EXP_ZSTACK, 50, {Channels({L"A", L"B", L"C"})})})});
}

constexpr uint32_t kTwoCameraFrames = 1000 * 10 * 50;

void BM_ComponentMap(benchmark::State& state) {
  SKvExperiment* root = TwoCameras();
  uint32_t map[8], indexes[4], seq = 0;
  for (auto _ : state) {
    uint32_t n = 4;
    KV_ExpGetLoopIndexes(root, seq, indexes, &n);
    benchmark::DoNotOptimize(KV_ExpGetComponentMap(root, indexes, n, map));
    benchmark::DoNotOptimize(map);
    seq = (seq + kStride) % kTwoCameraFrames;
  }
  KV_ExpDelete(root);
}
BENCHMARK(BM_ComponentMap)->Unit(benchmark::kMicrosecond);

// The merged level made once, as a caller mapping every shown frame keeps it.
void BM_ComponentMapWithMerged(benchmark::State& state) {
  SKvExperiment* root = TwoCameras();
  SKvExperiment* merged = nullptr;
  KV_ExpMergeSpectLoops(root, &merged);
  uint32_t map[8], indexes[4], seq = 0;
  for (auto _ : state) {
    uint32_t n = 4;
    KV_ExpGetLoopIndexes(root, seq, indexes, &n);
    benchmark::DoNotOptimize(KV_ExpGetComponentMapWithMerged(root, merged, indexes, n, map));
    benchmark::DoNotOptimize(map);
    seq = (seq + kStride) % kTwoCameraFrames;
  }
  KV_ExpDelete(merged);
  KV_ExpDelete(root);
}
BENCHMARK(BM_ComponentMapWithMerged)->Unit(benchmark::kMicrosecond);

// The frame budget at 100 frames per second, spent idle: the baseline the
// map's cost is read against.
void BM_FrameBudget100Fps(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(0.010);
}
BENCHMARK(BM_FrameBudget100Fps)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
