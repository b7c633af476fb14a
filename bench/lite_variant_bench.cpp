// Decoding a picture-metadata lite document field by field, in stored and in
// shuffled order, against a memcpy of the same bytes; and writing levels of
// growing size (the writer must stay linear).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/kv_string.h"
#include "base/lite_variant.h"
#include "base/memory.h"

namespace {

// Kind selects the typed Add and Get pair used for a field, so writing and reading the same list
// stay matched.
enum class Kind { Double, UInt32, Bool, String };

struct Field {
  std::wstring name;
  Kind kind;
};

// Fields like those of a picture-metadata record: scalars, a text and four
// planes with their own fields.
std::vector<Field> TopFields() {
  std::vector<Field> fields;
  const wchar_t* doubles[] = {
      L"dTimeAbsolute",  L"dTimeMSec",      L"dXPos",          L"dYPos",         L"dZPos",
      L"dZPosAbsolute",  L"dCalibration",   L"dAspect",        L"dObjectiveMag", L"dObjectiveNA",
      L"dRefractIndex1", L"dRefractIndex2", L"dPinholeRadius", L"dZoom",         L"dProjectiveMag",
      L"dLampVoltage",   L"dTemperature",   L"dExposureTime",  L"dGain",         L"dOffset"};
  const wchar_t* counts[] = {L"uiCount",         L"uiCompCount", L"uiSampleCount", L"uiModality",
                             L"uiCameraBinning", L"uiReadSpeed", L"uiBitDepth",    L"uiWidth",
                             L"uiHeight",        L"uiRotation"};
  // Push order fixes the stored order: 20 doubles, 10 counts, two bools and two strings, 34 fields
  // in all; BM_DecodeShuffled permutes this list.
  for (const wchar_t* n : doubles) fields.push_back({n, Kind::Double});
  for (const wchar_t* n : counts) fields.push_back({n, Kind::UInt32});
  fields.push_back({L"bCalibrated", Kind::Bool});
  fields.push_back({L"bValid", Kind::Bool});
  fields.push_back({L"wsObjectiveName", Kind::String});
  fields.push_back({L"wsCameraName", Kind::String});
  return fields;
}

// The nine fields written inside each plane level and read back with the same list.
std::vector<Field> PlaneFields() {
  return {{L"uiCompCount", Kind::UInt32},      {L"uiColorRGB", Kind::UInt32},
          {L"sDescription", Kind::String},     {L"dEmissionWL", Kind::Double},
          {L"dExcitationWL", Kind::Double},    {L"uiModalityMask", Kind::UInt32},
          {L"dPinholeDiameter", Kind::Double}, {L"bIsVisible", Kind::Bool},
          {L"dObjCalibration", Kind::Double}};
}

// All fields of one kind get the same value (1.25, 7, true or the one text), so only their names
// tell them apart.
void WriteFields(CKvLiteVariantW& w, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    switch (f.kind) {
      case Kind::Double:
        w.AddDouble(1.25, f.name.c_str());
        break;
      case Kind::UInt32:
        w.AddUInt32(7, f.name.c_str());
        break;
      case Kind::Bool:
        w.AddBool(true, f.name.c_str());
        break;
      case Kind::String:
        w.AddString(L"Objective 60x/1.40 oil DIC", f.name.c_str());
        break;
    }
  }
}

// Names of the four plane levels; Decode indexes this array by planeOrder, so only 0 to 3 are
// valid entries.
const wchar_t* kPlaneNames[] = {L"a0", L"a1", L"a2", L"a3"};

// Three outer levels are opened, then four plane levels inside sPlaneNew; only the plane levels
// get an EndLevel call before DetachToReader hands the bytes to reader.
void MakeDocument(CKvLiteVariantR& reader) {
  CKvLiteVariantW w;
  w.StartLevel(L"SKvPictureMetadata");
  WriteFields(w, TopFields());
  w.StartLevel(L"sPicturePlanes");
  w.AddUInt32(4, L"uiCount");
  w.StartLevel(L"sPlaneNew");
  for (const wchar_t* plane : kPlaneNames) {
    w.StartLevel(plane);
    WriteFields(w, PlaneFields());
    w.EndLevel();
  }
  w.DetachToReader(reader);
}

// Every value read is added, string lengths included, so no read can be dropped as unused; a
// missing field adds its default of 0, false or an empty text.
double ReadFields(CKvLiteVariantR& r, const std::vector<Field>& fields) {
  double sum = 0;
  CKvStringW text;
  for (const Field& f : fields) {
    switch (f.kind) {
      case Kind::Double:
        sum += r.GetDouble(f.name.c_str(), 0);
        break;
      case Kind::UInt32:
        sum += r.GetUInt32(f.name.c_str(), 0);
        break;
      case Kind::Bool:
        sum += r.GetBool(f.name.c_str(), false);
        break;
      case Kind::String:
        // text is reused for each string field; the length of what GetString returns is added to
        // the sum.
        sum += r.GetString(text, f.name.c_str(), L"").GetLength();
        break;
    }
  }
  return sum;
}

double Decode(CKvLiteVariantR& r, const std::vector<Field>& top, const std::vector<Field>& plane,
              const std::vector<int>& planeOrder) {
  // Rewind makes every call start from the same position, since the reader is kept across
  // iterations.
  r.Rewind();
  double sum = 0;
  r.EnterLevelByName(L"SKvPictureMetadata", nullptr);
  sum += ReadFields(r, top);
  r.EnterLevelByName(L"sPicturePlanes", nullptr);
  sum += r.GetUInt32(L"uiCount", 0);
  r.EnterLevelByName(L"sPlaneNew", nullptr);
  // planeOrder sets the order in which plane levels are looked up by name: {0, 1, 2, 3} follows
  // the stored order, {2, 0, 3, 1} does not.
  for (int p : planeOrder) {
    r.EnterLevelByName(kPlaneNames[p], nullptr);
    sum += ReadFields(r, plane);
    r.LeaveLevel();
    r.SkipItem();
  }
  return sum;
}

void BM_DecodeStoredOrder(benchmark::State& state) {
  CKvLiteVariantR reader;
  MakeDocument(reader);
  const auto top = TopFields();
  const auto plane = PlaneFields();
  for (auto _ : state) benchmark::DoNotOptimize(Decode(reader, top, plane, {0, 1, 2, 3}));
  // Bytes processed are the whole document per iteration, so the throughput compares directly with
  // BM_MemcpyDocument copying those same bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reader.GetSize()));
}
BENCHMARK(BM_DecodeStoredOrder);

void BM_DecodeShuffled(benchmark::State& state) {
  CKvLiteVariantR reader;
  MakeDocument(reader);
  auto top = TopFields();
  auto plane = PlaneFields();
  // The fixed seed of 1 gives the same shuffled field order on every run.
  std::mt19937 random(1);
  std::shuffle(top.begin(), top.end(), random);
  std::shuffle(plane.begin(), plane.end(), random);
  for (auto _ : state) benchmark::DoNotOptimize(Decode(reader, top, plane, {2, 0, 3, 1}));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reader.GetSize()));
}
BENCHMARK(BM_DecodeShuffled);

void BM_MemcpyDocument(benchmark::State& state) {
  CKvLiteVariantR reader;
  MakeDocument(reader);
  std::vector<uint8_t> copy(reader.GetSize());
  for (auto _ : state) {
    std::memcpy(copy.data(), reader.GetData(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    // ClobberMemory makes the copied bytes count as written, so the memcpy cannot be elided.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reader.GetSize()));
}
BENCHMARK(BM_MemcpyDocument);

// Writing one level with n children; linear in n (reported as the big-O fit).
void BM_WriteLevel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::wstring> names;
  // (i * 7919) % n scrambles the names out of sorted order, e.g. for n = 1000, i = 1 gives item919
  // and i = 2 gives item838; 7919 shares no factor with 1000, 10000 or 100000, so all names are
  // distinct.
  for (int i = 0; i < n; ++i) names.push_back(L"item" + std::to_wstring((i * 7919) % n));
  uint64_t bytes = 0;
  for (auto _ : state) {
    CKvLiteVariantW w;
    w.StartLevel(L"L");
    // The writer and the reader are built and destroyed inside the loop, so each iteration times a
    // full write of n values plus the detach.
    for (int i = 0; i < n; ++i) w.AddUInt32(static_cast<uint32_t>(i), names[i].c_str());
    CKvLiteVariantR r;
    w.DetachToReader(r);
    // bytes holds the size from the last iteration; each iteration writes the same content, so it
    // stands for all of them.
    bytes = r.GetSize();
    benchmark::DoNotOptimize(r.GetData());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  // SetComplexityN gives the n used by the Complexity fit declared at registration.
  state.SetComplexityN(n);
}
// RangeMultiplier 10 over 1000 to 100000 runs n = 1000, 10000 and 100000.
BENCHMARK(BM_WriteLevel)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

void BM_MemcpyLevelBytes(benchmark::State& state) {
  // The bytes of a level of n children (about 30 per child).
  std::vector<uint8_t> source(static_cast<size_t>(state.range(0)) * 30, 1), copy(source.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
// The same n values as BM_WriteLevel, so each write size can be set against copying about as many
// bytes.
BENCHMARK(BM_MemcpyLevelBytes)->RangeMultiplier(10)->Range(1000, 100000);

}  // namespace
