#pragma once

#include <cstdint>
#include <vector>

class CKvByteArray;

// The custom data "AcqTimesCache": one little-endian double per sequence
// index, the acquisition time in milliseconds, -1.0 where none is known.
namespace kv::detail {

constexpr double kNoAcqTime = -1.0;

// Whether a stored time is one: finite and not the -1.0 that marks none.
bool IsKnownAcqTime(double time);

// The repair of times that run backwards, for the callers that show times:
// only known times are compared, each with the known time before it (equal
// times are fine), so an unknown time between them never counts as a step
// back. When one runs backwards, every known time i becomes i x 100.0 ms (a
// nominal spacing); unknown times stay unknown. Returns whether it changed
// anything.
bool RepairAcqTimes(double* times, uint64_t count);

// The bytes of count times into out (replacing its contents); 0 or the byte
// array's error.
int EncodeAcqTimes(const double* times, uint64_t count, CKvByteArray* out);
// The times held by size bytes: size / 8 of them (a trailing partial value
// is ignored).
std::vector<double> DecodeAcqTimes(const void* data, uint64_t size);

}  // namespace kv::detail
