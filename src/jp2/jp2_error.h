#pragma once

#include <cstdint>

// Failures of the JPEG 2000 code. Everything below the format objects and the
// writer's operations reports a damaged file, an impossible setting or a
// failed write by throwing CKvJP2ErrorException; the format objects and the
// writer catch it and return its code, so no file can end the process.

// Result codes of the JPEG 2000 files beyond the common list.
enum : int {
  KV_ERR_JP2_BOX_WRITE = -1107,      // a box could not be written
  KV_ERR_JP2_NO_CODESTREAM = -1500,  // code-stream, source or target missing
  KV_ERR_JP2_FRAME_INDEX = -1501,    // frame index not below the frame count
  KV_ERR_JP2_FRAME_ORDER = -1503,    // frame out of order
  KV_ERR_JP2_TILE_ORDER = -1504,     // tile out of order
  KV_ERR_JP2_TILES_MISSING = -1505,  // next frame begun while tiles are missing
  KV_ERR_JP2_FINALIZE_BOX = -1512,   // a box could not be written at Finalize
  KV_ERR_JP2_CALIBRATION = -1514,    // the frame's calibration is not valid
};

class CKvJP2ErrorException {
 public:
  // The message is cut to 255 characters.
  CKvJP2ErrorException(const char* message, int32_t code);

  const char* GetMessage() const { return m_message; }
  int32_t GetCode() const { return m_code; }

 private:
  char m_message[256];
  int32_t m_code;
};

namespace kv::detail {

// A file's structure or contents broke a rule of the format: code -9.
[[noreturn]] void jp2_error(const char* message);
// A caller broke the contract of an operation (an open box opened again, an
// index out of range): code -4. Never a reason to stop the process.
[[noreturn]] void jp2_misuse(const char* message);
inline void jp2_require(bool condition, const char* message) {
  if (!condition) jp2_misuse(message);
}

}  // namespace kv::detail
