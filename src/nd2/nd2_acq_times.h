#pragma once

#include <cstdint>
#include <vector>

class CKvByteArray;

// The custom data "AcqTimesCache": one little-endian double per sequence
// index, the acquisition time in milliseconds, -1.0 where none is known.
namespace kv::detail {

constexpr double kNoAcqTime = -1.0;

// The bytes of count times into out (replacing its contents); 0 or the byte
// array's error.
int EncodeAcqTimes(const double* times, uint64_t count, CKvByteArray* out);
// The times held by size bytes: size / 8 of them (a trailing partial value
// is ignored).
std::vector<double> DecodeAcqTimes(const void* data, uint64_t size);

}  // namespace kv::detail
