#pragma once

#include <cstdint>

#include "base/variant_depth.h"

// The lite-variant encoding: little-endian items without padding. Each item is
// a type byte, a name length L in UTF-16 units (terminator included, 0 for no
// name), the UTF-16 name and the value. A level holds its children followed by
// a table of their offsets sorted by name, so a reader finds a field by binary
// search and skips a whole level in one step.

// Item type codes.
enum : uint8_t {
  KV_LITE_BOOL = 1,
  KV_LITE_INT32 = 2,
  KV_LITE_UINT32 = 3,
  KV_LITE_INT64 = 4,
  KV_LITE_UINT64 = 5,
  KV_LITE_DOUBLE = 6,
  KV_LITE_VOIDPTR = 7,
  KV_LITE_STRING = 8,         // UTF-16 text with its 0 unit
  KV_LITE_BYTES = 9,          // u64 byte count, then the bytes
  KV_LITE_LEGACY_LEVEL = 10,  // a level whose offsets count from the start of the data
  KV_LITE_LEVEL = 11,         // u32 child count, u64 table offset, children, offsets table
};

// Longest stored name: 254 UTF-16 units and the terminator.
constexpr uint32_t KV_LITE_MAX_NAME_UNITS = 254;

// Deepest nesting of levels that the reader enters, and of items (levels and
// values, those of the top level at 1) that the writer writes: the depth
// limit of variant trees, so that the writer takes every tree the variant
// XML document holds and writes none deeper.
constexpr uint32_t KV_LITE_MAX_DEPTH = kv::kVariantMaxDepth;

// Rewrites the legacy level at `position` of the `size` bytes at `data`, and
// the legacy levels below it, into the current form (relative offsets, type
// 11). The whole tree is checked first: on damaged data nothing is changed and
// the result is -9. A position that does not hold a legacy level gives 0.
int KV_ConvertLegacyLiteLevel(void* data, uint64_t size, uint64_t position);
