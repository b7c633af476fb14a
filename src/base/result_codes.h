#pragma once

// Result codes shared by every operation of the library: 0 is success,
// negative values are failures. The file layer adds its own codes from -1000
// down next to its declarations.
enum : int {
  KV_OK = 0,
  KV_ERR_FAIL = -1,            // general failure
  KV_ERR_NOT_SUPPORTED = -2,
  KV_ERR_NO_MEMORY = -3,
  KV_ERR_ARGUMENT = -4,        // bad argument or null pointer
  KV_ERR_NOT_FOUND = -5,
  KV_ERR_INDEX = -6,           // index outside a string
  KV_ERR_NO_MORE = -8,
  KV_ERR_INVALID_DATA = -9,    // invalid data, mismatch or input/output error
  KV_ERR_NOT_WRITABLE = -10,
  KV_ERR_NOT_PRESENT = -13,    // not present or unknown handle
  KV_ERR_LOOP_REPEATED = -100, // one loop type on several levels of a path
  KV_ERR_UNSUPPORTED_ID = -1506,
  KV_ERR_DUPLICATE_FORMAT = -1513,
};
