#pragma once

#include <cstdint>

// Fixed-width integer names used by the variant values and the records.
using kv_int32 = int32_t;
using kv_uint32 = uint32_t;
using kv_int64 = int64_t;
using kv_uint64 = uint64_t;
