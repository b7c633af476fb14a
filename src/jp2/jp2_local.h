#pragma once

#include <cstdint>
#include <cstdio>

class CKvByteArray;

// The byte level of JP2 family files: one box (LBox, TBox, optional XLBox,
// contents) read or written at a time, on a file of the file layer or on an
// in-memory file held in a CKvByteArray. The owner opens and closes the file
// and positions it before a top-level box; in a chain of nested boxes only the
// innermost open box holds the file or byte array.
//
// Structural faults of a file (illegal lengths, a sub-box longer than its
// super-box) throw CKvJP2ErrorException with -9; misuse (opening an open box)
// throws it with -4; a failed write-through write throws it with -1107.

constexpr int64_t jp2_unknown_end = INT64_MAX;

struct jp2_local_input_box {
  uint32_t box_type = 0;  // 0 while closed
  int64_t contents_start = 0;
  int64_t contents_end = 0;  // jp2_unknown_end when the length is not known
  int64_t pos = 0;           // absolute offset of the next byte to read
  bool rubber_length = false;
  FILE* file = nullptr;
  CKvByteArray* byte_array = nullptr;
  jp2_local_input_box* super_box = nullptr;

  // A top-level box at the current position of the file or byte array, or
  // the next sub-box of super_box. The box is open when get_box_type() is not
  // 0 afterwards; a short header leaves it closed (the end of a box list).
  void open(FILE* source);
  void open(CKvByteArray* source);
  void open(jp2_local_input_box* super);

  uint32_t get_box_type() const { return box_type; }
  // Content bytes left to read that are really present in the file or byte
  // array (never more than the box's length announces). Use this before
  // sizing a buffer from a length.
  int64_t get_remaining_bytes() const;
  // The header length read: 8 or 16 bytes.
  int get_header_length() const { return header_length; }

  // Up to num_bytes content bytes; 0 at the end of the contents.
  int read(uint8_t* buf, int num_bytes);
  // Big-endian values; false (value unchanged) when the bytes are missing.
  bool read(uint16_t& value);
  bool read(uint32_t& value);
  // Moves to an absolute position, clamped to the contents; 0 or the file
  // layer's or byte array's code.
  int seek(int64_t position);
  // Skips up to num_bytes content bytes; returns the count skipped.
  int ignore(int num_bytes);
  // True when all contents had been read; false when the rest was skipped.
  bool close();

 private:
  void read_header();
  void leave_closed();
  int64_t data_end() const;  // absolute end of the data really present
  int read_raw(uint8_t* buf, int num_bytes);
  int move_to(int64_t position);
  int header_length = 0;
};

struct jp2_local_output_box {
  uint32_t box_type = 0;  // 0 while closed
  bool rubber_length = false;
  FILE* file = nullptr;
  CKvByteArray* byte_array = nullptr;
  int64_t header_pos = 0;
  jp2_local_output_box* super_box = nullptr;
  int32_t buffer_size = 0;
  int32_t buffered_bytes = 0;
  uint64_t expected_size = 0;  // contents expected in a code-stream box; 0 otherwise
  uint8_t* buffer = nullptr;
  bool write_failed = false;

  jp2_local_output_box() = default;
  jp2_local_output_box(const jp2_local_output_box&) = delete;
  jp2_local_output_box& operator=(const jp2_local_output_box&) = delete;
  ~jp2_local_output_box();

  // A top-level box at the current position; in write-through mode
  // (rubber_length) its header is written at once.
  void open(FILE* destination, uint32_t type, bool rubber = false);
  void open(CKvByteArray* destination, uint32_t type, bool rubber = false);
  // A buffered sub-box of super.
  void open(jp2_local_output_box* super, uint32_t type);

  uint32_t get_box_type() const { return box_type; }

  bool write(const uint8_t* buf, int num_bytes);
  bool write(uint16_t value);
  bool write(uint32_t value);
  void write_header();
  // Writes a buffered box with its exact length, or fills in the length of a
  // write-through box. True unless a write failed.
  bool close();
  // Forgets the box without completing it: its buffered bytes are dropped
  // and what was written through stays as it is.
  void abandon();
  void set_rubber_length();

 private:
  void open_common(uint32_t type, bool rubber);
  bool write_through(const uint8_t* buf, int64_t num_bytes);
  bool put_bytes(const uint8_t* buf, int64_t num_bytes);
  int64_t current_position() const;
  void move_to(int64_t position);
  void flush_buffer();
  void fill_in_length();
  void write_first_header();
  bool long_header = false;  // a 16-byte header whose XLBox close fills in
};

// The kit's own box model, used only to recognise a file by the type of its
// first box.
struct jp2_locator {
  int64_t file_pos = 0;
  int64_t databin_id = -1;
  int32_t databin_pos = 0;
};

class jp2_family_src {
 public:
  jp2_family_src() = default;
  jp2_family_src(const jp2_family_src&) = delete;
  jp2_family_src& operator=(const jp2_family_src&) = delete;
  ~jp2_family_src() { close(); }

  // Opens an existing file; exists() tells whether it opened.
  void open(const wchar_t* path, bool allow_seeks = true);
  void close();
  bool exists() const { return fp != nullptr; }
  FILE* get_file() const { return fp; }
  bool is_seekable() const { return seekable; }

 private:
  wchar_t* fp_name = nullptr;
  FILE* fp = nullptr;
  bool seekable = false;
};

class jp2_input_box {
 public:
  jp2_input_box() = default;
  jp2_input_box(const jp2_input_box&) = delete;
  jp2_input_box& operator=(const jp2_input_box&) = delete;
  ~jp2_input_box() { close(); }

  // Reads the header of the box at the locator; true whenever the header
  // bytes could be read. The type is 0 for a length smaller than its header.
  bool open(jp2_family_src* source, jp2_locator location);
  uint32_t get_box_type() const { return box_type; }
  void close();

 private:
  jp2_family_src* src = nullptr;
  uint32_t box_type = 0;
  int64_t contents_end = 0;
};
