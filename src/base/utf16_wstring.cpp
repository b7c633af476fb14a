/*
 * Converts uint16_t UTF-16 units into a std::wstring. It takes count units, or the units up to a
 * zero when count is 0, but never more than maxUnits.
 */
#include <algorithm>

#include "base/lite_variant_convert.h"
#include "base/text_convert.h"

std::wstring& KV_Utf16ToWString(std::wstring& out, const uint16_t* text, int count,
                                size_t maxUnits) {
  out.clear();
  if (!text || count < 0) return out;
  size_t units = 0;
  if (count == 0) {
    while (units < maxUnits && text[units] != 0) ++units;
  } else {
    units = std::min(static_cast<size_t>(count), maxUnits);
  }
  KV_Utf16ToWide(reinterpret_cast<const char16_t*>(text), units, &out);
  return out;
}
