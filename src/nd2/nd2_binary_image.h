#pragma once

#include <cstdint>

// The whole-file one-bit image "ImageBinary!": height rows of the bits of a
// row rounded up to a multiple of four bytes. Sizes are 64-bit, so no width
// or height wraps around.
namespace kv::detail {

constexpr uint64_t BinaryImageRowBytes(uint32_t width) {
  return (uint64_t(width) + 31) / 32 * 4;
}

constexpr uint64_t BinaryImageSize(uint32_t width, uint32_t height) {
  return BinaryImageRowBytes(width) * height;
}

}  // namespace kv::detail
