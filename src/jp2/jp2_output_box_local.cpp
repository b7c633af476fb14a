/*
 * Implements jp2_local_output_box, which writes one JP2 box into a FILE, a CKvByteArray or a
 * parent box. A box opened with a known length collects its contents in a growing heap buffer and
 * writes header and contents together at close. A rubber-length box writes a placeholder header at
 * once and streams its contents through. At close, a top-level rubber box seeks back to fill in
 * the length measured from header_pos. set_rubber_length turns a buffering box into a streaming
 * one midway, along with its parents. write_failed latches a failure, so later writes return false
 * and close reports it.
 */
#include <algorithm>
#include <cstring>

#include "base/byte_array.h"
#include "base/memory.h"
#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"
#include "nd2/file_io.h"

using kv::detail::jp2_require;

namespace {

// A 'jp2c' box that may pass 4 GiB gets a 16-byte header with a 64-bit
// length from the start. Coded samples can take a little more room than
// the raw ones (noise coded losslessly), so the margin.
bool NeedsLongHeader(uint64_t expected) {
  // An expected size of 0 means unknown and gets the short header. For example, 4,100,000,000 plus
  // 1/16 plus 1 MiB is about 4,357,298,576, above UINT32_MAX, so it gets the long header.
  // 4,000,000,000 comes to 4,251,048,576 and does not.
  return expected != 0 && expected + expected / 16 + (uint64_t(1) << 20) > UINT32_MAX;
}

[[noreturn]] void ThrowWriteFailure() {
  throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
}

}  // namespace

jp2_local_output_box::~jp2_local_output_box() {
  KV_Free(buffer);
}

void jp2_local_output_box::open_common(uint32_t type, bool rubber) {
  // A box must be closed or abandoned before it is opened again.
  jp2_require(box_type == 0 && buffer == nullptr, "(this->box_type == 0) && (buffer == NULL)");
  box_type = type;
  rubber_length = rubber;
  write_failed = false;
  buffer_size = 0;
  buffered_bytes = 0;
  expected_size = 0;
  header_pos = 0;
  long_header = false;
}

void jp2_local_output_box::open(FILE* destination, uint32_t type, bool rubber) {
  jp2_require(destination != nullptr, "file");
  open_common(type, rubber);
  file = destination;
  byte_array = nullptr;
  super_box = nullptr;
  // A rubber box's header goes out now, at the destination's current position, so close can later
  // patch its length there.
  if (rubber) write_first_header();
}

void jp2_local_output_box::open(CKvByteArray* destination, uint32_t type, bool rubber) {
  jp2_require(destination != nullptr, "byte_array");
  open_common(type, rubber);
  file = nullptr;
  byte_array = destination;
  super_box = nullptr;
  if (rubber) write_first_header();
}

// A box whose header cannot be written stays closed.
void jp2_local_output_box::write_first_header() {
  try {
    write_header();
  } catch (...) {
    // box_type 0 marks the box closed, so write refuses it and close only reports.
    box_type = 0;
    throw;
  }
}

void jp2_local_output_box::open(jp2_local_output_box* super, uint32_t type) {
  jp2_require(super != nullptr && super->box_type != 0, "super_box is open");
  // A sub-box always starts buffered; its bytes reach the parent through the parent's write.
  open_common(type, false);
  file = nullptr;
  byte_array = nullptr;
  super_box = super;
}

int64_t jp2_local_output_box::current_position() const {
  // For a byte array the position is its current offset. A file position that cannot be read gives
  // -1, which move_to and fill_in_length treat as a failure.
  if (byte_array != nullptr) return int64_t(byte_array->GetCurrentOffset());
  uint64_t here = 0;
  if (file == nullptr || KV_GetFilePos(file, &here) != KV_OK) return -1;
  return int64_t(here);
}

void jp2_local_output_box::move_to(int64_t position) {
  int result = KV_ERR_FILE_SEEK;
  // A negative position is refused with the seek error, so no seek is attempted.
  if (position >= 0 && byte_array != nullptr)
    result = byte_array->Seek(uint64_t(position));
  else if (position >= 0 && file != nullptr)
    result = KV_SeekFile(file, position, KV_SEEK_BEGIN);
  if (result != KV_OK) {
    write_failed = true;
    ThrowWriteFailure();
  }
}

bool jp2_local_output_box::put_bytes(const uint8_t* buf, int64_t num_bytes) {
  if (num_bytes <= 0) return true;
  // The narrowing to int keeps the count: callers pass at most an int's worth (a header, one
  // write's bytes, or a buffer capped at INT32_MAX).
  if (super_box != nullptr) return super_box->write(buf, int(num_bytes));
  if (file != nullptr) {
    uint64_t written = 0;
    const int result = KV_WriteFile(file, buf, uint64_t(num_bytes), &written, 0);
    return result == KV_OK && written == uint64_t(num_bytes);
  }
  // Byte array: overwrite what lies after the offset, append the rest.
  const uint64_t offset = byte_array->GetCurrentOffset();
  const uint64_t size = byte_array->GetSize();
  const uint64_t overlap =
      offset < size ? std::min<uint64_t>(uint64_t(num_bytes), size - offset) : 0;
  if (overlap != 0) memcpy(static_cast<uint8_t*>(byte_array->GetBuffer(0)) + offset, buf, overlap);
  if (uint64_t(num_bytes) > overlap &&
      byte_array->PutData(buf + overlap, uint64_t(num_bytes) - overlap, CKvByteArray::PUT_APPEND,
                          CKvByteArray::GROW_STEPWISE) != KV_OK)
    return false;
  return byte_array->Seek(offset + uint64_t(num_bytes)) == KV_OK;
}

bool jp2_local_output_box::write_through(const uint8_t* buf, int64_t num_bytes) {
  if (!put_bytes(buf, num_bytes)) {
    write_failed = true;
    ThrowWriteFailure();
  }
  return true;
}

bool jp2_local_output_box::write(const uint8_t* buf, int num_bytes) {
  if (box_type == 0 || write_failed || num_bytes < 0) return false;
  if (num_bytes == 0) return true;
  // A rubber box streams straight to its destination and throws on failure rather than returning
  // false.
  if (rubber_length) return write_through(buf, num_bytes);
  // A buffered box holds at most 2^31-1 bytes; growth is computed in 64 bits.
  const int64_t needed = int64_t(buffered_bytes) + num_bytes;
  if (needed > INT32_MAX) {
    write_failed = true;
    return false;
  }
  if (needed > buffer_size) {
    // For example, a 4096-byte buffer holding 4000 that receives 200 more needs 4200 and grows to
    // 4096 + 4200 + 1024 = 9320, so small writes rarely reallocate.
    const int64_t grown = std::min<int64_t>(int64_t(buffer_size) + needed + 1024, INT32_MAX);
    uint8_t* larger = static_cast<uint8_t*>(KV_Alloc(0, uint64_t(grown)));
    if (larger == nullptr) {
      write_failed = true;
      return false;
    }
    if (buffered_bytes != 0) memcpy(larger, buffer, size_t(buffered_bytes));
    KV_Free(buffer);
    buffer = larger;
    buffer_size = int32_t(grown);
  }
  memcpy(buffer + buffered_bytes, buf, size_t(num_bytes));
  buffered_bytes = int32_t(needed);
  return true;
}

bool jp2_local_output_box::write(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
  return write(bytes, 2);
}

bool jp2_local_output_box::write(uint32_t value) {
  uint8_t bytes[4];
  kv::detail::StoreBE32(bytes, value);
  return write(bytes, 4);
}

void jp2_local_output_box::write_header() {
  uint8_t header[16] = {};
  if (!rubber_length) {
    // The length is the contents plus the 8-byte header; buffered_bytes is capped at INT32_MAX, so
    // the sum fits 32 bits.
    kv::detail::StoreBE32(header, uint32_t(buffered_bytes) + 8);
    kv::detail::StoreBE32(header + 4, box_type);
    write_through(header, 8);
    return;
  }
  // header_pos is recorded only for a top-level box, the only kind whose length fill_in_length
  // patches.
  if (super_box == nullptr) header_pos = current_position();
  long_header = box_type == j2_codestream_box && NeedsLongHeader(expected_size);
  // As in JP2, a length field of 1 announces a 64-bit length in bytes 8 to 15, left zero until
  // close; 0 means the box runs to the end.
  kv::detail::StoreBE32(header, long_header ? 1 : 0);
  kv::detail::StoreBE32(header + 4, box_type);
  write_through(header, long_header ? 16 : 8);
}

void jp2_local_output_box::flush_buffer() {
  if (buffered_bytes != 0) {
    jp2_require(!rubber_length, "!rubber_length");
    // A buffered box reports a failed write through close(), not by throwing.
    try {
      write_header();
      // The buffer is freed whether or not the header and contents were written.
      if (!put_bytes(buffer, buffered_bytes)) write_failed = true;
    } catch (const CKvJP2ErrorException&) {
      write_failed = true;
    }
  }
  KV_Free(buffer);
  buffer = nullptr;
  buffer_size = 0;
  buffered_bytes = 0;
}

bool jp2_local_output_box::close() {
  // Closing a closed box only reports an earlier failure.
  if (box_type == 0) return !write_failed;
  if (!rubber_length) {
    flush_buffer();
  } else if (super_box == nullptr) {
    try {
      fill_in_length();
    } catch (...) {
      // The box is marked closed even when the patch throws, so a second close does not retry it.
      box_type = 0;
      throw;
    }
  }
  box_type = 0;
  return !write_failed;
}

// Nothing is written; bytes a rubber box already streamed stay in the destination.
void jp2_local_output_box::abandon() {
  KV_Free(buffer);
  buffer = nullptr;
  buffer_size = 0;
  buffered_bytes = 0;
  box_type = 0;
  write_failed = false;
}

void jp2_local_output_box::fill_in_length() {
  {
    const int64_t end = current_position();
    if (end < 0 || header_pos < 0) {
      write_failed = true;
      ThrowWriteFailure();
    }
    // The length runs from the header start to the current end, header included: a header at 100
    // and an end at 5108 give 5008.
    const uint64_t length = uint64_t(end - header_pos);
    uint8_t field[8];
    if (long_header) {
      kv::detail::StoreBE32(field, uint32_t(length >> 32));
      kv::detail::StoreBE32(field + 4, uint32_t(length));
      // The 64-bit length follows the 4-byte field holding 1 and the 4-byte type, hence header_pos
      // + 8.
      move_to(header_pos + 8);
      write_through(field, 8);
    } else {
      // A 32-bit length field cannot describe a box of 4 GiB or more; writing
      // a wrapped length would corrupt the file.
      if (length > UINT32_MAX) {
        write_failed = true;
        throw CKvJP2ErrorException("Box too long for its 32-bit length field.",
                                   KV_ERR_JP2_BOX_WRITE);
      }
      kv::detail::StoreBE32(field, uint32_t(length));
      move_to(header_pos);
      write_through(field, 4);
    }
    // The position returns to the box's end so the next box follows it.
    move_to(end);
  }
}

void jp2_local_output_box::set_rubber_length() {
  jp2_require(box_type != 0, "box_type != 0");
  if (rubber_length) return;
  // The parent must stream first: once a child's length is unknown, the parent's is too.
  // Converting the parent also puts its header out before the child's.
  if (super_box != nullptr) super_box->set_rubber_length();
  // The buffered contents are detached first so the new header goes out ahead of them. They are
  // freed on every path, including a throw.
  const int32_t held = buffered_bytes;
  uint8_t* contents = buffer;
  buffer = nullptr;
  buffer_size = 0;
  buffered_bytes = 0;
  rubber_length = true;
  try {
    write_header();
    if (held != 0 && !put_bytes(contents, held)) write_failed = true;
  } catch (...) {
    KV_Free(contents);
    throw;
  }
  KV_Free(contents);
}
