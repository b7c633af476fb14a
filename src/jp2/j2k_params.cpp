/*
 * Holds the rectangle and parameter-set helpers of the codec interface. kdu_dims::intersection
 * clips one rectangle to another. siz_params takes its size from fields and its coding choices
 * from "name=value" strings, and finalize_all() then checks the whole set and widens it to one
 * precision and signedness per component. parse_string and finalize_all change nothing when they
 * return false, so a rejected string or set can be corrected and tried again.
 */
#include "jp2/j2k_params.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

kdu_dims kdu_dims::intersection(const kdu_dims& other) const {
  // The ends are summed in 64 bits so pos + size cannot overflow int32. For example, {0,0} size
  // {10,10} against {5,5} size {10,10} gives pos {5,5}, size {5,5}. Without overlap the size
  // clamps to 0 while pos keeps the larger start.
  const int64_t y0 = std::max<int64_t>(pos.y, other.pos.y);
  const int64_t x0 = std::max<int64_t>(pos.x, other.pos.x);
  const int64_t y1 =
      std::min<int64_t>(int64_t(pos.y) + size.y, int64_t(other.pos.y) + other.size.y);
  const int64_t x1 =
      std::min<int64_t>(int64_t(pos.x) + size.x, int64_t(other.pos.x) + other.size.x);
  kdu_dims result;
  result.pos = {int32_t(y0), int32_t(x0)};
  result.size = {int32_t(std::max<int64_t>(0, y1 - y0)), int32_t(std::max<int64_t>(0, x1 - x0))};
  return result;
}

void siz_params::set_dims(kdu_coords dims) {
  // Size is the far corner, origin + dims, clamped to INT32_MAX: origin {2,3} with dims {100,200}
  // gives size {102,203}.
  size = {int32_t(std::min<int64_t>(int64_t(origin.y) + dims.y, INT32_MAX)),
          int32_t(std::min<int64_t>(int64_t(origin.x) + dims.x, INT32_MAX))};
}

namespace {

bool ParseInt(std::string_view text, int32_t& out) {
  int32_t value = 0;
  // The whole text must be a decimal integer in range: empty text, a leading '+' or space,
  // trailing characters and overflow all fail, leaving out as it was.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

bool ParseYesNo(std::string_view text, bool& out) {
  if (text == "yes")
    out = true;
  else if (text == "no")
    out = false;
  else
    return false;
  return true;
}

}  // namespace

bool siz_params::parse_string(const char* text) {
  if (text == nullptr) return false;
  const std::string_view all(text);
  // The split is at the first '='; each value is checked before its field is set, so a failed
  // string changes nothing.
  const size_t equals = all.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = all.substr(0, equals);
  const std::string_view value = all.substr(equals + 1);
  int32_t number = 0;
  bool flag = false;
  if (name == "Clayers") {
    if (!ParseInt(value, number) || number < 1 || number > max_layers) return false;
    layers = number;
  } else if (name == "Clevels") {
    if (!ParseInt(value, number) || number < 0 || number > 32) return false;
    levels = number;
  } else if (name == "Creversible") {
    if (!ParseYesNo(value, flag)) return false;
    reversible = flag;
  } else if (name == "Cycc") {
    if (!ParseYesNo(value, flag)) return false;
    // An explicit Cycc replaces the -1 default that finalize_all would otherwise resolve.
    ycc = flag ? 1 : 0;
  } else {
    return false;
  }
  return true;
}

int32_t siz_params::get_precision(int32_t component) const {
  if (precision.empty() || component < 0) return 0;
  // An index past the list reads its last entry: with precision {8,12}, component 5 gets 12; an
  // empty list gives 0.
  return precision[std::min<size_t>(size_t(component), precision.size() - 1)];
}

bool siz_params::get_signed(int32_t component) const {
  if (is_signed.empty() || component < 0) return false;
  return is_signed[std::min<size_t>(size_t(component), is_signed.size() - 1)];
}

bool siz_params::finalize_all() {
  if (components < 1 || components > max_components) return false;
  if (origin.y < 0 || origin.x < 0 || size.y <= origin.y || size.x <= origin.x) return false;
  if (tile_size.y < 0 || tile_size.x < 0) return false;
  if (sampling.y != 1 || sampling.x != 1) return false;
  if (layers < 1 || layers > max_layers || max_bytes < 0) return false;
  if (precision.empty()) return false;
  // After the move each list holds exactly components entries, so precision {8} with three
  // components becomes {8,8,8}.
  std::vector<int32_t> depths(static_cast<size_t>(components));
  std::vector<bool> signs(static_cast<size_t>(components));
  for (int32_t c = 0; c < components; ++c) {
    depths[size_t(c)] = get_precision(c);
    signs[size_t(c)] = get_signed(c);
    if (depths[size_t(c)] < 1 || depths[size_t(c)] > max_precision) return false;
  }
  precision = std::move(depths);
  is_signed = std::move(signs);
  // A tile extent of 0 in either direction makes one tile the size of the image, size minus
  // origin.
  if (tile_size.y == 0 || tile_size.x == 0) tile_size = get_dims();
  if (ycc < 0) ycc = components == 3 ? 1 : 0;
  // Fewer than three components never use the colour transform, even when Cycc=yes asked for it.
  if (components < 3) ycc = 0;
  return true;
}
