// Building, deep-copying and looking up a record tree of 150 named members
// (10 sub-records of 15 members each), as CKvVariant and, as the baseline,
// as nested std::map<std::wstring, ...>.

#include "base/variant.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace {

// Ten record names; each becomes one sub-record of the root.
const wchar_t* const kGroups[] = {L"sPicture",   L"sCamera",     L"sObjective", L"sChannel0",
                                  L"sChannel1",  L"sChannel2",   L"sChannel3",  L"sStage",
                                  L"sLightPath", L"sAcquisition"};
// Fifteen member names. The first letter picks the value's type in both MemberVariant and
// MemberNode: u gives uint32, d a double, b a bool, w a wide string, and any other letter (here
// only iOrientation) a negative int32.
const wchar_t* const kMembers[] = {L"uiWidth",          L"uiHeight",      L"uiBpcInMemory",
                                   L"uiBpcSignificant", L"uiComp",        L"dCalibration",
                                   L"dAspect",          L"dObjectiveMag", L"dZoom",
                                   L"bCalibrated",      L"bValid",        L"wsDescription",
                                   L"wsObjectiveName",  L"iOrientation",  L"uiSequenceCount"};

// The value comes from the member's position. Position 2, uiBpcInMemory, gives uint32 14; position
// 5, dCalibration, gives 1.25; position 9, bCalibrated, gives false.
CKvVariant MemberVariant(int index, const wchar_t* name) {
  switch (name[0]) {
    case L'u':
      return CKvVariant(kv_uint32(index * 7), name);
    case L'd':
      return CKvVariant(index * 0.25, name);
    case L'b':
      return CKvVariant(index % 2 == 0, name);
    case L'w':
      return CKvVariant(L"Objective 60x/1.40 oil DIC", name);
    default:
      return CKvVariant(kv_int32(-index), name);
  }
}

CKvVariant BuildVariantTree() {
  CKvVariant root(CKvListVariant(), L"SKvPictureMetadata");
  for (const wchar_t* group : kGroups) {
    // Members are added through the pointer AddItem returns, not through a local variable.
    CKvVariant* record = root.AddItem(CKvVariant(CKvListVariant(), group));
    int index = 0;
    for (const wchar_t* member : kMembers) record->AddItem(MemberVariant(index++, member));
  }
  return root;
}

// Sums GetDouble over all 150 members, 15 per record. The sum is returned so the lookups cannot be
// optimized away.
double LookUpVariant(const CKvVariant& root) {
  double sum = 0.0;
  for (const wchar_t* group : kGroups) {
    const CKvVariant& record = root.GetItem(group);
    for (const wchar_t* member : kMembers) sum += record.GetItem(member).GetDouble();
  }
  return sum;
}

// The baseline: the same tree as nested standard maps.
struct MapNode {
  // monostate is the value of the root and record nodes, which hold only children.
  std::variant<std::monostate, kv_int32, kv_uint32, double, bool, std::wstring> value;
  // std::less<> makes the comparator transparent, so find can take a std::wstring_view without
  // building a std::wstring per lookup.
  std::map<std::wstring, MapNode, std::less<>> children;
};

// Mirrors MemberVariant, so both trees hold the same names and values.
MapNode MemberNode(int index, const wchar_t* name) {
  switch (name[0]) {
    case L'u':
      return MapNode{kv_uint32(index * 7), {}};
    case L'd':
      return MapNode{index * 0.25, {}};
    case L'b':
      return MapNode{index % 2 == 0, {}};
    case L'w':
      return MapNode{std::wstring(L"Objective 60x/1.40 oil DIC"), {}};
    default:
      return MapNode{kv_int32(-index), {}};
  }
}

MapNode BuildMapTree() {
  MapNode root;
  for (const wchar_t* group : kGroups) {
    // operator[] creates each record node empty on first use.
    MapNode& record = root.children[group];
    int index = 0;
    for (const wchar_t* member : kMembers)
      record.children.emplace(member, MemberNode(index++, member));
  }
  return root;
}

// int32, uint32, double and bool alternatives convert to double, with a bool giving 1 or 0.
// monostate and wstring give 0. For example, dZoom at position 8 gives 2.0.
double AsDouble(const MapNode& node) {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T>)
          return static_cast<double>(v);
        else
          return 0.0;
      },
      node.value);
}

// Each find result is dereferenced without an end check. This relies on BuildMapTree having
// inserted every group and member name.
double LookUpMap(const MapNode& root) {
  double sum = 0.0;
  for (const wchar_t* group : kGroups) {
    const MapNode& record = root.children.find(std::wstring_view(group))->second;
    for (const wchar_t* member : kMembers)
      sum += AsDouble(record.children.find(std::wstring_view(member))->second);
  }
  return sum;
}

// The built tree is destroyed in each pass, so the build time includes teardown.
void BM_VariantBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildVariantTree());
}
void BM_MapBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildMapTree());
}

// The copy is constructed and destroyed in each pass.
void BM_VariantCopy(benchmark::State& state) {
  const CKvVariant tree = BuildVariantTree();
  for (auto _ : state) {
    CKvVariant copy(tree);
    benchmark::DoNotOptimize(copy);
  }
}
void BM_MapCopy(benchmark::State& state) {
  const MapNode tree = BuildMapTree();
  for (auto _ : state) {
    MapNode copy(tree);
    benchmark::DoNotOptimize(copy);
  }
}

void BM_VariantLookup(benchmark::State& state) {
  const CKvVariant tree = BuildVariantTree();
  for (auto _ : state) benchmark::DoNotOptimize(LookUpVariant(tree));
}
void BM_MapLookup(benchmark::State& state) {
  const MapNode tree = BuildMapTree();
  for (auto _ : state) benchmark::DoNotOptimize(LookUpMap(tree));
}

}  // namespace

BENCHMARK(BM_VariantBuild);
BENCHMARK(BM_MapBuild);
BENCHMARK(BM_VariantCopy);
BENCHMARK(BM_MapCopy);
BENCHMARK(BM_VariantLookup);
BENCHMARK(BM_MapLookup);
