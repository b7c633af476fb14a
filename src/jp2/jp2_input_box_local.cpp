/*
 * Reads JP2 family boxes from a FILE, a CKvByteArray or an open enclosing box. Only one box in a
 * nesting chain holds the data source at a time: read_header moves file or byte_array out of the
 * super-box into the sub-box, and close or leave_closed hands it back. box_type 0 marks a closed
 * box, and pos tracks the absolute position in the shared source. contents_start and contents_end
 * bound reads, seeks and skips of a box whose length is known.
 */
#include <algorithm>
#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"
#include "nd2/file_io.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

void jp2_local_input_box::open(FILE* source) {
  jp2_require(box_type == 0, "box_type == 0");
  file = source;
  byte_array = nullptr;
  super_box = nullptr;
  read_header();
}

void jp2_local_input_box::open(CKvByteArray* source) {
  jp2_require(box_type == 0, "box_type == 0");
  file = nullptr;
  byte_array = source;
  super_box = nullptr;
  read_header();
}

void jp2_local_input_box::open(jp2_local_input_box* super) {
  jp2_require(box_type == 0, "box_type == 0");
  jp2_require(super != nullptr && super->box_type != 0, "super_box is open");
  super_box = super;
  file = nullptr;
  byte_array = nullptr;
  read_header();
}

void jp2_local_input_box::leave_closed() {
  // Gives a still-held borrowed source back to the super-box, so a failed or empty header leaves
  // the parent able to read.
  if (super_box != nullptr && (file != nullptr || byte_array != nullptr)) {
    super_box->file = file;
    super_box->byte_array = byte_array;
    file = nullptr;
    byte_array = nullptr;
  }
  box_type = 0;
  contents_start = 0;
  contents_end = 0;
  pos = 0;
  header_length = 0;
}

void jp2_local_input_box::read_header() {
  int64_t header_start = 0;
  if (super_box != nullptr) {
    jp2_require(super_box->file != nullptr || super_box->byte_array != nullptr,
                "(super_box->file != 0) || (super_box->byte_array != 0)");
    // Fewer than 8 bytes left in the parent means there is no further sub-box: a quiet close, not
    // an error.
    if (super_box->contents_end - super_box->pos < 8) {
      leave_closed();
      return;
    }
    header_start = super_box->pos;
    file = super_box->file;
    byte_array = super_box->byte_array;
    super_box->file = nullptr;
    super_box->byte_array = nullptr;
  } else {
    jp2_require(file != nullptr || byte_array != nullptr, "file");
  }

  // The box counts as open with an unknown end while the header is read; the real type replaces 1
  // below.
  rubber_length = true;
  box_type = 1;
  pos = 0;
  contents_start = 0;
  contents_end = jp2_unknown_end;

  uint8_t header[16];
  // A short read or a zero box type ends the box sequence without an error.
  if (read_raw(header, 8) != 8 || kv::detail::LoadBE32(header + 4) == 0) {
    leave_closed();
    return;
  }
  const uint32_t lbox = kv::detail::LoadBE32(header);
  box_type = kv::detail::LoadBE32(header + 4);
  header_length = 8;
  bool known_length = true;
  uint64_t content_length = 0;
  // Length 1 announces an 8-byte extended length and a 16-byte header, so XLBox 40 leaves 24
  // content bytes.
  if (lbox == 1) {
    if (read_raw(header + 8, 8) != 8) {
      leave_closed();
      return;
    }
    header_length = 16;
    const uint64_t xlbox =
        (uint64_t(kv::detail::LoadBE32(header + 8)) << 32) | kv::detail::LoadBE32(header + 12);
    // A length that no file position can reach is as illegal as one shorter
    // than the header: both say the box structure is broken.
    if (xlbox < 16 || xlbox > uint64_t(INT64_MAX)) {
      leave_closed();
      jp2_error("Illegal extended box length encountered in JP2 file.");
    }
    content_length = xlbox - 16;
  } else if (lbox >= 2 && lbox <= 7) {
    leave_closed();
    jp2_error("Illegal box length field encountered in JP2 file.");
  } else if (lbox == 0) {
    known_length = false;
  } else {
    // LBox counts the header, so 20 leaves 12 content bytes.
    content_length = lbox - 8;
  }

  if (super_box != nullptr) {
    // The parent's pos was where this header began.
    contents_start = header_start + header_length;
  } else if (file != nullptr) {
    // A stream without positions (a pipe, a device) holds no box that can
    // be found again: no box.
    uint64_t here = 0;
    if (KV_GetFilePos(file, &here) != KV_OK || here > uint64_t(INT64_MAX)) {
      leave_closed();
      return;
    }
    contents_start = int64_t(here);
  } else {
    contents_start = int64_t(byte_array->GetCurrentOffset());
  }
  pos = contents_start;

  // Comparing against INT64_MAX - contents_start keeps the sum from overflowing.
  if (known_length && content_length <= uint64_t(INT64_MAX - contents_start)) {
    contents_end = contents_start + int64_t(content_length);
    rubber_length = false;
  } else if (known_length) {
    leave_closed();
    jp2_error("Illegal extended box length encountered in JP2 file.");
  } else if (super_box != nullptr && !super_box->rubber_length) {
    // A sub-box without length runs to the end of its super-box.
    contents_end = super_box->contents_end;
    rubber_length = false;
  }

  if (super_box != nullptr && contents_end > super_box->contents_end) {
    leave_closed();
    jp2_error(
        "Error encountered in box structure used by JP2 or a JP2 family file format.  A sub-box "
        "appears to be too long to fit within its parent super-box.");
  }
}

int64_t jp2_local_input_box::data_end() const {
  if (file != nullptr) {
    uint64_t size = 0;
    // If the size cannot be read, the end is pos, so no bytes remain.
    if (KV_GetFileSize(file, &size) != KV_OK) return pos;
    return int64_t(std::min<uint64_t>(size, INT64_MAX));
  }
  if (byte_array != nullptr) return int64_t(byte_array->GetSize());
  return pos;
}

int64_t jp2_local_input_box::get_remaining_bytes() const {
  if (box_type == 0) return 0;
  // Bounded by both the box end and the data actually present, and never negative.
  const int64_t end = std::min(contents_end, data_end());
  return std::max<int64_t>(0, end - pos);
}

int jp2_local_input_box::read_raw(uint8_t* buf, int num_bytes) {
  if (num_bytes <= 0) return 0;
  if (file != nullptr) {
    uint64_t got = 0;
    KV_ReadFile(file, buf, uint64_t(num_bytes), &got);
    pos += int64_t(got);
    return int(got);
  }
  jp2_require(byte_array != nullptr, "(file != NULL) || (byte_array != NULL)");
  const uint64_t offset = byte_array->GetCurrentOffset();
  const uint64_t size = byte_array->GetSize();
  // Copies only what the array still holds; an offset at or past its end gives 0.
  const uint64_t count = offset < size ? std::min<uint64_t>(uint64_t(num_bytes), size - offset) : 0;
  if (count != 0) {
    memcpy(buf, static_cast<const uint8_t*>(byte_array->GetData()) + offset, count);
    byte_array->Seek(offset + count);
  }
  pos += int64_t(count);
  return int(count);
}

int jp2_local_input_box::read(uint8_t* buf, int num_bytes) {
  if (box_type == 0) jp2_error("Attempting to read from a closed JP2 file box.");
  // Fixed-length boxes stop at contents_end: with 3 bytes left, a 4-byte request returns 3, so
  // read(uint32_t&) reports false.
  if (!rubber_length) num_bytes = int(std::min<int64_t>(num_bytes, contents_end - pos));
  return read_raw(buf, num_bytes);
}

bool jp2_local_input_box::read(uint16_t& value) {
  uint8_t bytes[2];
  if (read(bytes, 2) != 2) return false;
  value = kv::detail::LoadBE16(bytes);
  return true;
}

bool jp2_local_input_box::read(uint32_t& value) {
  uint8_t bytes[4];
  if (read(bytes, 4) != 4) return false;
  value = kv::detail::LoadBE32(bytes);
  return true;
}

int jp2_local_input_box::move_to(int64_t position) {
  pos = position;
  if (file != nullptr) return KV_SeekFile(file, position, KV_SEEK_BEGIN);
  jp2_require(byte_array != nullptr, "(file != NULL) || (byte_array != NULL)");
  // Positions past the data leave the array at its end, so reads find
  // nothing there; offsets are 64-bit like those of files.
  return byte_array->Seek(std::min<uint64_t>(uint64_t(position), byte_array->GetSize()));
}

int jp2_local_input_box::seek(int64_t position) {
  // Clamps into the contents: never before contents_start and, for a known length, never past
  // contents_end.
  position = std::max(position, contents_start);
  if (!rubber_length) position = std::min(position, contents_end);
  return move_to(position);
}

int jp2_local_input_box::ignore(int num_bytes) {
  jp2_require(file != nullptr || byte_array != nullptr, "(file != NULL) || (byte_array != NULL)");
  if (num_bytes <= 0) return 0;
  // Returns the distance actually moved, so 10 requested with 4 left moves 4.
  int64_t target = pos + num_bytes;
  if (!rubber_length) target = std::min(target, contents_end);
  const int64_t skipped = target - pos;
  move_to(target);
  return int(skipped);
}

bool jp2_local_input_box::close() {
  if (box_type == 0) return true;
  jp2_local_input_box* super = super_box;
  if (super != nullptr) {
    jp2_require(super->file == nullptr && super->byte_array == nullptr &&
                    contents_end <= super->contents_end,
                "sub-box hands its data back to its super-box");
    super->file = file;
    super->byte_array = byte_array;
    // The parent resumes just after this box, where the next sibling header starts.
    super->pos = contents_end;
  }
  bool complete = true;
  if (!rubber_length) {
    // Unread contents are skipped by seeking the source to the box end, through the parent when
    // there is one; the box then reports false, as not fully read.
    if (pos < contents_end) {
      const int64_t target = std::max(contents_start, contents_end);
      if (super != nullptr) {
        // The super-box now holds the data; move it to where this box ends.
        jp2_local_input_box* owner = super;
        owner->move_to(target);
        owner->pos = target;
      } else {
        move_to(target);
      }
      complete = false;
    }
  }
  const bool ran_to_end = rubber_length;
  file = nullptr;
  byte_array = nullptr;
  box_type = 0;
  contents_start = 0;
  contents_end = 0;
  pos = 0;
  header_length = 0;
  // A rubber-length box ran to the end of the data, so its parent is closed in turn and that
  // result is returned, up the chain.
  if (ran_to_end) {
    // The contents reached the end of the data: the super-box is complete too.
    return super != nullptr ? super->close() : true;
  }
  return complete;
}
