// The strings' hot paths against std::wstring doing the same work. Copies
// share a body behind two locked count changes; reads take the string lock.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "base/kv_string.h"

namespace {

// The same text seeds the copy, length and map benchmarks, so each CKvStringW run and its
// std::wstring partner work on identical characters.
const wchar_t* const kText = L"Experiment/ZStackLoop/dZHigh";

void BM_CopyKvString(benchmark::State& state) {
  const CKvStringW source(kText);
  for (auto _ : state) {
    // Construction and destruction of copy both fall inside the timed loop, so each iteration
    // measures one copy plus its release.
    CKvStringW copy(source);
    // DoNotOptimize on the returned pointer keeps the compiler from discarding the copy as unused.
    benchmark::DoNotOptimize(copy.GetString());
  }
}
BENCHMARK(BM_CopyKvString);

void BM_CopyStdWstring(benchmark::State& state) {
  const std::wstring source(kText);
  for (auto _ : state) {
    std::wstring copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyStdWstring);

void BM_GetLengthKvString(benchmark::State& state) {
  const CKvStringW s(kText);
  for (auto _ : state) benchmark::DoNotOptimize(s.GetLength());
}
BENCHMARK(BM_GetLengthKvString);

void BM_SizeStdWstring(benchmark::State& state) {
  const std::wstring s(kText);
  for (auto _ : state) benchmark::DoNotOptimize(s.size());
}
BENCHMARK(BM_SizeStdWstring);

void BM_AppendCharsKvString(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh empty string on each iteration, so the 256 single-character appends include any
    // growth from empty.
    CKvStringW s;
    for (int i = 0; i < 256; ++i) s += L'x';
    benchmark::DoNotOptimize(s.GetString());
  }
}
BENCHMARK(BM_AppendCharsKvString);

void BM_AppendCharsStdWstring(benchmark::State& state) {
  for (auto _ : state) {
    std::wstring s;
    for (int i = 0; i < 256; ++i) s += L'x';
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_AppendCharsStdWstring);

template <typename Key>
void MapLookup(benchmark::State& state) {
  std::map<Key, int> map;
  // Keys are kText followed by 0 to 255, so they share a long prefix that every comparison walks
  // before the digits decide; e.g. the probe ending in 128 and a key ending in 13 first differ at
  // the second digit.
  for (int i = 0; i < 256; ++i) map[Key((std::wstring(kText) + std::to_wstring(i)).c_str())] = i;
  // The probe is built apart from the stored key, so find compares contents; it is present because
  // 128 lies within 0 to 255.
  const Key probe((std::wstring(kText) + L"128").c_str());
  for (auto _ : state) benchmark::DoNotOptimize(map.find(probe));
}
void BM_MapLookupKvString(benchmark::State& state) {
  MapLookup<CKvStringW>(state);
}
void BM_MapLookupStdWstring(benchmark::State& state) {
  MapLookup<std::wstring>(state);
}
BENCHMARK(BM_MapLookupKvString);
BENCHMARK(BM_MapLookupStdWstring);

void BM_FormatKvString(benchmark::State& state) {
  // s lives outside the loop, so each Format call replaces the text of one object rather than
  // building a new string.
  CKvStringW s;
  for (auto _ : state) {
    s.Format(L"%s|%d|%.3f", L"name", 42, 2.5);
    benchmark::DoNotOptimize(s.GetString());
  }
}
BENCHMARK(BM_FormatKvString);

void BM_SwprintfBaseline(benchmark::State& state) {
  // 64 characters hold the output with room to spare; swprintf truncates at that count, terminator
  // included.
  wchar_t buffer[64];
  for (auto _ : state) {
    swprintf(buffer, 64, L"%ls|%d|%.3f", L"name", 42, 2.5);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_SwprintfBaseline);

}  // namespace
