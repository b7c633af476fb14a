#include "base/utf8_codec.h"

namespace kv::detail {

namespace {

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Trail bytes announced by a lead byte; -1 for a byte that cannot lead.
int TrailCount(unsigned char b) {
  if (b < 0x80) return 0;
  if (b < 0xC0) return -1;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  if (b < 0xFC) return 4;
  if (b < 0xFE) return 5;
  return -1;
}

}  // namespace

size_t ReadUtf8(const unsigned char* s, size_t avail, uint32_t* cp, bool* valid) {
  *cp = 0xFFFD;
  *valid = false;
  if (avail == 0) return 0;
  const unsigned char lead = s[0];
  const int trail = TrailCount(lead);
  if (trail == 0) {
    *cp = lead;
    *valid = true;
    return 1;
  }
  if (trail < 0) return 1;
  // Take the lead byte and the continuation bytes that follow it.
  size_t taken = 1;
  while (taken <= size_t(trail) && taken < avail && IsContinuation(s[taken])) ++taken;
  if (taken != size_t(trail) + 1 || trail > 3) return taken;
  uint32_t value = lead & (0x3F >> trail);
  for (size_t i = 1; i < taken; ++i) value = (value << 6) | (s[i] & 0x3F);
  static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[trail] || !IsScalarValue(value)) return taken;
  *cp = value;
  *valid = true;
  return taken;
}

size_t WriteUtf8(uint32_t cp, char* out) {
  if (!IsScalarValue(cp)) return 0;
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

size_t Utf8CutPoint(const char* s, size_t len, size_t limit) {
  if (limit >= len) return len;
  // Look back at most three bytes for the lead byte of the sequence that the
  // cut would split.
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  for (size_t back = 0; back < 4 && back <= limit; ++back) {
    const size_t start = limit - back;
    if (!IsContinuation(u[start])) {
      const int trail = TrailCount(u[start]);
      return trail > 0 && start + size_t(trail) >= limit ? start : limit;
    }
  }
  return limit;
}

}  // namespace kv::detail
