#pragma once

#include <cstdint>
#include <cstdio>

#include "jp2/jp2_subtypes.h"

class CKvByteArray;
struct SKvBoxMap;
struct jp2_box_stream_state;

// The program's metadata boxes as a sequence of top-level boxes of one type:
// jp2_xml_stream over the 'xml ' boxes and jp2_uuid_stream over the 'uuid'
// boxes of a JP2 family file, or of one held in a CKvByteArray.
//
// Reading walks the boxes of the stream's type in file order, or follows a
// box map; writing appends new boxes at the end of an existing file (or of the
// array's data) and records each in the writer's box map as {box type,
// sub-type, offset of its header}. A box being written has its header written
// at once with a length that closing the box fills in.
//
// The stream is open while exists() is true. Every failure to open, create or
// reach a next box closes it: that is how callers see the end of a sequence.
// Nothing here throws; a damaged box ends the sequence, a failed write gives
// -1 (false) and leaves the box to be closed.
class jp2_box_stream {
 public:
  jp2_box_stream(const jp2_box_stream&) = delete;
  jp2_box_stream& operator=(const jp2_box_stream&) = delete;

  bool exists() const { return state != nullptr; }
  // Reading: the content bytes of the current box (not more than the file
  // really holds), -1 for a box that runs to the end of the file. Writing:
  // the bytes put into the current box so far.
  int64_t stream_size() const;
  // Closes the box (completing the header of one being written) and the
  // file; the handle is cleared. False when a written box could not be
  // completed.
  bool close();
  bool reading() const;
  bool writing() const;

  jp2_box_stream_state* state = nullptr;
  SKvBoxMap* map = nullptr;  // the map followed or recorded in, borrowed

 protected:
  explicit jp2_box_stream(uint32_t type) : box_type(type) {}
  ~jp2_box_stream() { close(); }

  void open_path(const wchar_t* path, SKvBoxMap* box_map, bool by_index, int32_t index);
  void open_array(CKvByteArray* data);
  void create_path(const wchar_t* path, SKvBoxMap* box_map, uint32_t map_box_type,
                   uint32_t sub_type);
  // Writes into file, which the stream closes (also when no box begins)
  // unless it is borrowed.
  void create_file(FILE* file, bool borrowed, SKvBoxMap* box_map, uint32_t map_box_type,
                   uint32_t sub_type);
  void create_array(CKvByteArray* data);
  void next_read();
  void next_write(uint32_t map_box_type, uint32_t sub_type);
  int32_t read_bytes(void* buffer, int32_t n);
  bool write_bytes(const void* data, uint32_t n);

 private:
  bool open_box_at_entry(uint32_t entry);
  bool open_next_of_type();
  void next_write_box(uint32_t map_box_type, uint32_t sub_type);
  const uint32_t box_type;
};

class jp2_xml_stream : public jp2_box_stream {
 public:
  jp2_xml_stream() : jp2_box_stream(j2_xml_box) {}

  // With a map, the box of map entry index (0 when index < 1); without one,
  // the first 'xml ' box of the file. The file is opened read-only.
  void open(const wchar_t* path, SKvBoxMap* box_map, int32_t index);
  // From the start of an in-memory file; a null array leaves the stream closed.
  void open(CKvByteArray* data);
  // A new box at the end of an existing file, recorded in box_map (when not
  // null) as {map_box_type, sub_type}.
  void create(const wchar_t* path, SKvBoxMap* box_map, uint32_t map_box_type, uint32_t sub_type);
  // The same on a file open for writing, which stays the caller's: the
  // stream never closes it.
  void create(FILE* file, SKvBoxMap* box_map, uint32_t map_box_type, uint32_t sub_type);
  // A new box at the end of the array's data; nothing is recorded.
  void create(CKvByteArray* data);
  // Reading: the next 'xml ' box.
  void next();
  // Writing: closes the current box and starts a new one.
  void next(uint32_t map_box_type, uint32_t sub_type);
  // Up to n content bytes; the count read, -1 on a writing stream.
  int32_t get_data(void* buffer, int32_t n);
  // Appends n bytes; n, or -1 on a reading stream or a failed write.
  int32_t put_data(const void* data, uint32_t n);
};

class jp2_uuid_stream : public jp2_box_stream {
 public:
  jp2_uuid_stream() : jp2_box_stream(j2_uuid_box) {}

  // With a map, the box of the first 'uuid' entry; without one, the first
  // 'uuid' box of the file. The file is opened read-only.
  void open(const wchar_t* path, SKvBoxMap* box_map);
  void open(CKvByteArray* data);
  void create(const wchar_t* path, SKvBoxMap* box_map, uint32_t map_box_type, uint32_t sub_type);
  void create(FILE* file, SKvBoxMap* box_map, uint32_t map_box_type, uint32_t sub_type);
  void create(CKvByteArray* data);
  void next();
  void next(uint32_t map_box_type, uint32_t sub_type);

  // The first data call in a box reads its UUID into uuid; every later call
  // must pass that UUID back. Then up to n payload bytes (buffer null and n 0
  // only fetch the UUID). The payload count read; -1 on a writing stream, for
  // a box too short to hold a UUID, or for another UUID than the box's.
  int32_t get_data(kdu_uuid& uuid, void* buffer, int32_t n);
  bool get_data(kdu_uuid& uuid, uint8_t* value);
  bool get_data(kdu_uuid& uuid, uint32_t* value);  // big-endian
  // The first call in a box writes uuid before the data; later calls must
  // pass the same UUID. n, or -1 on a reading stream, a failed write or
  // another UUID.
  int32_t put_data(const kdu_uuid& uuid, const void* data, uint32_t n);
  bool put_data(const kdu_uuid& uuid, uint8_t value);
  bool put_data(const kdu_uuid& uuid, uint16_t value);  // big-endian
  bool put_data(const kdu_uuid& uuid, uint32_t value);  // big-endian

 private:
  bool take_uuid(kdu_uuid& uuid);
  bool give_uuid(const kdu_uuid& uuid);
};
