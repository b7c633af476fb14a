/*
 * Converts acquisition times to and from little-endian doubles, and tests and repairs them;
 * encoding and decoding are inverses for whole values and do not check the times themselves.
 */
#include "nd2/nd2_acq_times.h"

#include <cmath>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/little_endian.h"

namespace kv::detail {

int EncodeAcqTimes(const double* times, uint64_t count, CKvByteArray* out) {
  if (out == nullptr || (times == nullptr && count > 0)) return KV_ERR_ARGUMENT;
  // Keeps count * 8 from wrapping before the buffer is sized.
  if (count > UINT64_MAX / 8) return KV_ERR_ARGUMENT;
  out->SetSize(0);
  if (count == 0) return KV_OK;
  // Makes room first; a call that reports success but leaves less than count * 8 bytes counts as
  // out of memory.
  const int rc = out->PutData(nullptr, count * 8, 0, 0);
  if (rc != KV_OK || out->GetAllocatedSize() < count * 8)
    return rc != KV_OK ? rc : KV_ERR_NO_MEMORY;
  auto* bytes = static_cast<uint8_t*>(out->GetBuffer(0));
  for (uint64_t i = 0; i < count; ++i) StoreLEDouble(bytes + i * 8, times[i]);
  out->SetSize(count * 8);
  return KV_OK;
}

bool IsKnownAcqTime(double time) {
  return std::isfinite(time) && time != kNoAcqTime;
}

bool RepairAcqTimes(double* times, uint64_t count) {
  if (times == nullptr) return false;
  bool backwards = false;
  const double* previous = nullptr;
  // Stops at the first step back; e.g. 0, -1, 50, 20: 20 after 50 is backwards, so the known times
  // become 0, 200 and 300 and -1 stays.
  for (uint64_t i = 0; i < count && !backwards; ++i) {
    if (!IsKnownAcqTime(times[i])) continue;
    backwards = previous != nullptr && times[i] < *previous;
    previous = &times[i];
  }
  if (!backwards) return false;
  for (uint64_t i = 0; i < count; ++i)
    if (IsKnownAcqTime(times[i])) times[i] = double(i) * 100.0;
  return true;
}

std::vector<double> DecodeAcqTimes(const void* data, uint64_t size) {
  std::vector<double> times;
  if (data == nullptr) return times;
  const auto* bytes = static_cast<const uint8_t*>(data);
  times.resize(size / 8);
  for (uint64_t i = 0; i < times.size(); ++i) times[i] = LoadLEDouble(bytes + i * 8);
  return times;
}

}  // namespace kv::detail
