/*
 * Reads or writes the boxes of one type, box_type, as a sequence of streams in a file or a byte
 * array; a uuid stream starts each box's contents with a 16-byte UUID. All per-stream state lives
 * in one heap object, and a null state is a closed stream: a failed open or create, and a failed
 * next_read or next_write, closes it. Reading finds boxes from the current position or, with a map
 * and a file, through the map's entries. Writing appends boxes at the end and, with a map and a
 * file, lists each header offset in the map.
 */
#include "jp2/jp2_box_streams.h"

#include <algorithm>
#include <new>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/box_map.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"
#include "nd2/file_io.h"

struct jp2_box_stream_state {
  FILE* file = nullptr;                // owned unless borrowed
  bool borrowed = false;               // the file is the caller's to close
  CKvByteArray* byte_array = nullptr;  // not owned
  bool m_bGeneric = false;             // writing
  jp2_local_input_box in_box;
  jp2_local_output_box out_box;
  // When reading, this is the bytes left in the box when it was opened, or -1 for a box running to
  // the end. When writing, it is the bytes written into the box so far, a UUID included.
  int64_t m_iStreamSize = 0;
  kdu_uuid m_uuid;
  // A UUID of all zeros is a UUID like any other: whether the current box's
  // UUID was read or written is kept apart from its value.
  bool uuid_known = false;
  bool uuid_missing = false;  // the box is too short to hold one
  // ClearBoxState keeps this, so next_read can search on from it.
  uint32_t entry = 0;         // the map entry of the current box, when following a map
};

namespace {

// Closes whatever box is open and the file. False when a box being written
// could not be completed.
bool CloseBoxStreamState(jp2_box_stream_state* s) {
  // An exception from the box layer counts as an incomplete close, for reading too. The file is
  // still closed, and the state is left for the caller to delete.
  bool completed = true;
  try {
    if (s->m_bGeneric)
      completed = s->out_box.close();
    else
      s->in_box.close();
  } catch (const CKvJP2ErrorException&) {
    completed = false;
  }
  if (s->file != nullptr && !s->borrowed) KV_CloseFile(s->file);
  s->file = nullptr;
  return completed;
}

void ClearBoxState(jp2_box_stream_state* s) {
  s->m_iStreamSize = 0;
  s->m_uuid = kdu_uuid();
  s->uuid_known = false;
  s->uuid_missing = false;
}

}  // namespace

bool jp2_box_stream::close() {
  bool completed = true;
  // On a closed stream this does nothing and returns true; the map pointer is dropped along with
  // the state.
  if (state != nullptr) {
    completed = CloseBoxStreamState(state);
    delete state;
  }
  state = nullptr;
  map = nullptr;
  return completed;
}

bool jp2_box_stream::reading() const {
  return state != nullptr && !state->m_bGeneric;
}

bool jp2_box_stream::writing() const {
  return state != nullptr && state->m_bGeneric;
}

int64_t jp2_box_stream::stream_size() const {
  return state != nullptr ? state->m_iStreamSize : 0;
}

// Opens the box at the current position of the file or array; true when it
// is of the stream's type. A box the box layer finds damaged ends the
// sequence like a missing one.
bool jp2_box_stream::open_next_of_type() {
  jp2_local_input_box& box = state->in_box;
  try {
    // Each box of another type is closed and the next box opened, until one matches or open yields
    // type 0, which ends the search.
    for (;;) {
      if (state->file != nullptr)
        box.open(state->file);
      else
        box.open(state->byte_array);
      if (box.get_box_type() == 0) return false;
      if (box.get_box_type() == box_type) break;
      box.close();
    }
  } catch (const CKvJP2ErrorException&) {
    return false;
  }
  ClearBoxState(state);
  state->m_iStreamSize = box.rubber_length ? -1 : box.get_remaining_bytes();
  return true;
}

bool jp2_box_stream::open_box_at_entry(uint32_t entry) {
  if (map == nullptr || entry >= map->uiCount || map->pEntries == nullptr) return false;
  const int64_t offset = map->pEntries[entry].iOffset;
  // Map entries are only followed in a file: the box is opened at the entry's offset, wherever the
  // last box left the file position.
  if (offset < 0 || KV_SeekFile(state->file, offset, KV_SEEK_BEGIN) != KV_OK) return false;
  jp2_local_input_box& box = state->in_box;
  try {
    box.open(state->file);
    // A map entry whose box is of another type fails rather than searching further.
    if (box.get_box_type() != box_type) {
      box.close();
      return false;
    }
  } catch (const CKvJP2ErrorException&) {
    return false;
  }
  ClearBoxState(state);
  state->m_iStreamSize = box.rubber_length ? -1 : box.get_remaining_bytes();
  state->entry = entry;
  return true;
}

void jp2_box_stream::open_path(const wchar_t* path, SKvBoxMap* box_map, bool by_index,
                               int32_t index) {
  if (state != nullptr || path == nullptr) return;
  FILE* file = nullptr;
  if (KV_OpenFile(path, KV_FILE_READ, 0, 0, &file) != KV_OK) return;
  state = new (std::nothrow) jp2_box_stream_state;
  if (state == nullptr) {
    KV_CloseFile(file);
    return;
  }
  state->file = file;
  map = box_map;
  bool opened = false;
  if (box_map == nullptr) {
    opened = open_next_of_type();
  } else if (by_index) {
    // By index, the entry named must itself hold a box of the stream's type; a negative index
    // reads as entry 0.
    opened = open_box_at_entry(uint32_t(std::max(index, 0)));
  } else {
    // Otherwise the stream starts at the first entry of its type; with no such entry it stays
    // closed.
    for (uint32_t i = 0; i < box_map->uiCount && box_map->pEntries != nullptr; ++i)
      if (box_map->pEntries[i].uiBoxType == box_type) {
        opened = open_box_at_entry(i);
        break;
      }
  }
  if (!opened) close();
}

void jp2_box_stream::open_array(CKvByteArray* data) {
  if (state != nullptr || data == nullptr) return;
  state = new (std::nothrow) jp2_box_stream_state;
  if (state == nullptr) return;
  // The search starts at the first byte of the array; arrays are never read through a map.
  data->Seek(0);
  state->byte_array = data;
  if (!open_next_of_type()) close();
}

void jp2_box_stream::create_path(const wchar_t* path, SKvBoxMap* box_map, uint32_t map_box_type,
                                 uint32_t sub_type) {
  if (state != nullptr || path == nullptr) return;
  FILE* file = nullptr;
  if (KV_OpenFile(path, KV_FILE_WRITE, 0, 0, &file) != KV_OK) return;
  // The file is opened here and so is owned: create_file closes it on any failure.
  create_file(file, false, box_map, map_box_type, sub_type);
}

void jp2_box_stream::create_file(FILE* file, bool borrowed, SKvBoxMap* box_map,
                                 uint32_t map_box_type, uint32_t sub_type) {
  if (state != nullptr || file == nullptr) return;
  // Room for the entry first: a box that could not be listed is not written.
  if (box_map == nullptr || KV_BoxMapReserve(box_map, 1))
    state = new (std::nothrow) jp2_box_stream_state;
  // When the entry cannot be reserved the state is never made, and the file is closed unless it is
  // the caller's.
  if (state == nullptr) {
    if (!borrowed) KV_CloseFile(file);
    return;
  }
  state->file = file;
  state->borrowed = borrowed;
  state->m_bGeneric = true;
  map = box_map;
  // New boxes are appended after whatever the file already holds.
  if (KV_SeekFile(file, 0, KV_SEEK_END) != KV_OK) {
    close();
    return;
  }
  next_write_box(map_box_type, sub_type);
}

void jp2_box_stream::create_array(CKvByteArray* data) {
  if (state != nullptr || data == nullptr) return;
  state = new (std::nothrow) jp2_box_stream_state;
  if (state == nullptr) return;
  state->byte_array = data;
  state->m_bGeneric = true;
  // Boxes likewise go after the array's existing bytes; no map entry is made for an array, so the
  // entry arguments are 0.
  data->Seek(data->GetSize());
  next_write_box(0, 0);
}

// Records the box about to start and writes its header; the stream closes
// when either fails.
void jp2_box_stream::next_write_box(uint32_t map_box_type, uint32_t sub_type) {
  uint64_t here = 0;
  // The position is taken before the header goes out, so the map entry holds the header's first
  // byte.
  if (state->file != nullptr && KV_GetFilePos(state->file, &here) != KV_OK) {
    close();
    return;
  }
  try {
    if (state->file != nullptr)
      state->out_box.open(state->file, box_type, true);
    else
      state->out_box.open(state->byte_array, box_type, true);
  } catch (const CKvJP2ErrorException&) {
    close();
    return;
  }
  ClearBoxState(state);
  // Only file boxes are listed; a failed append closes the stream after its header has been
  // written.
  if (map != nullptr && state->file != nullptr &&
      !KV_BoxMapAppend(map, map_box_type, sub_type, int64_t(here)))
    close();
}

void jp2_box_stream::next_read() {
  if (!reading()) return;
  jp2_local_input_box& box = state->in_box;
  const bool follow_map = map != nullptr && state->file != nullptr;
  // The end is taken before the box is closed. A box running to the end leaves no later box to
  // find through the map, so the stream then closes.
  const int64_t end = box.rubber_length ? jp2_unknown_end : box.contents_end;
  bool opened = false;
  try {
    box.close();
  } catch (const CKvJP2ErrorException&) {
    close();
    return;
  }
  ClearBoxState(state);
  if (!follow_map) {
    opened = open_next_of_type();
  } else if (end != jp2_unknown_end) {
    // The search goes on after the current entry: a map lists the boxes in
    // file order, and a stream over many boxes does not start over each time.
    uint32_t i = state->entry + 1;
    while (i < map->uiCount && map->pEntries[i].iOffset < end) ++i;
    while (i < map->uiCount && map->pEntries[i].uiBoxType != box_type) ++i;
    opened = open_box_at_entry(i);
  }
  if (!opened) close();
}

void jp2_box_stream::next_write(uint32_t map_box_type, uint32_t sub_type) {
  if (!writing()) return;
  // The next entry is reserved before the current box is finished, so a box that could not be
  // listed is never begun.
  if (map != nullptr && state->file != nullptr && !KV_BoxMapReserve(map, 1)) {
    close();
    return;
  }
  bool completed = false;
  try {
    completed = state->out_box.close();
  } catch (const CKvJP2ErrorException&) {
    completed = false;
  }
  if (!completed) {
    close();
    return;
  }
  next_write_box(map_box_type, sub_type);
}

int32_t jp2_box_stream::read_bytes(void* buffer, int32_t n) {
  if (!reading()) return -1;
  // -1 means no reading stream or a box-layer error; 0 comes back for an empty request or a null
  // buffer.
  if (n <= 0 || buffer == nullptr) return 0;
  try {
    return state->in_box.read(static_cast<uint8_t*>(buffer), n);
  } catch (const CKvJP2ErrorException&) {
    return -1;
  }
}

bool jp2_box_stream::write_bytes(const void* data, uint32_t n) {
  if (!writing()) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (n != 0 && bytes == nullptr) return false;
  try {
    while (n > 0) {
      // Each piece fits the box layer's int count: 3,000,000,000 bytes go as 1,073,741,824 twice,
      // then 852,516,352. A failed piece leaves the pieces before it written and counted.
      const uint32_t piece = std::min<uint32_t>(n, 1u << 30);
      if (!state->out_box.write(bytes, int(piece))) return false;
      state->m_iStreamSize += piece;
      bytes += piece;
      n -= piece;
    }
  } catch (const CKvJP2ErrorException&) {
    return false;
  }
  return true;
}

void jp2_xml_stream::open(const wchar_t* path, SKvBoxMap* box_map, int32_t index) {
  open_path(path, box_map, true, index);
}
void jp2_xml_stream::open(CKvByteArray* data) {
  open_array(data);
}
void jp2_xml_stream::create(const wchar_t* path, SKvBoxMap* box_map, uint32_t map_box_type,
                            uint32_t sub_type) {
  create_path(path, box_map, map_box_type, sub_type);
}
void jp2_xml_stream::create(FILE* file, SKvBoxMap* box_map, uint32_t map_box_type,
                            uint32_t sub_type) {
  create_file(file, true, box_map, map_box_type, sub_type);
}
void jp2_xml_stream::create(CKvByteArray* data) {
  create_array(data);
}
void jp2_xml_stream::next() {
  next_read();
}
void jp2_xml_stream::next(uint32_t map_box_type, uint32_t sub_type) {
  next_write(map_box_type, sub_type);
}
int32_t jp2_xml_stream::get_data(void* buffer, int32_t n) {
  return read_bytes(buffer, n);
}
int32_t jp2_xml_stream::put_data(const void* data, uint32_t n) {
  // Counts above INT32_MAX are refused because the count is returned as int32_t.
  if (n > INT32_MAX || !write_bytes(data, n)) return -1;
  return int32_t(n);
}

void jp2_uuid_stream::open(const wchar_t* path, SKvBoxMap* box_map) {
  open_path(path, box_map, false, 0);
}
void jp2_uuid_stream::open(CKvByteArray* data) {
  open_array(data);
}
void jp2_uuid_stream::create(const wchar_t* path, SKvBoxMap* box_map, uint32_t map_box_type,
                             uint32_t sub_type) {
  create_path(path, box_map, map_box_type, sub_type);
}
void jp2_uuid_stream::create(FILE* file, SKvBoxMap* box_map, uint32_t map_box_type,
                             uint32_t sub_type) {
  create_file(file, true, box_map, map_box_type, sub_type);
}
void jp2_uuid_stream::create(CKvByteArray* data) {
  create_array(data);
}
void jp2_uuid_stream::next() {
  next_read();
}
void jp2_uuid_stream::next(uint32_t map_box_type, uint32_t sub_type) {
  next_write(map_box_type, sub_type);
}

bool jp2_uuid_stream::take_uuid(kdu_uuid& uuid) {
  if (!reading() || state->uuid_missing) return false;
  // After the first call, uuid is an input: the call only checks it against the UUID already read
  // and reads nothing.
  if (state->uuid_known) return uuid == state->m_uuid;
  if (read_bytes(state->m_uuid.bytes, 16) != 16) {
    state->m_uuid = kdu_uuid();
    // A box too short for a UUID makes every later call for that box fail.
    state->uuid_missing = true;
    return false;
  }
  state->uuid_known = true;
  uuid = state->m_uuid;
  return true;
}

bool jp2_uuid_stream::give_uuid(const kdu_uuid& uuid) {
  if (!writing()) return false;
  // Only the first call writes the UUID, at the start of the contents; later calls succeed only
  // for the same UUID and write nothing.
  if (state->uuid_known) return uuid == state->m_uuid;
  if (!write_bytes(uuid.bytes, 16)) return false;
  state->m_uuid = uuid;
  state->uuid_known = true;
  return true;
}

int32_t jp2_uuid_stream::get_data(kdu_uuid& uuid, void* buffer, int32_t n) {
  // On a box's first call, uuid is filled from the box; afterwards it must match, and a mismatch
  // gives -1 before any data is read.
  if (!take_uuid(uuid)) return -1;
  return read_bytes(buffer, n);
}

bool jp2_uuid_stream::get_data(kdu_uuid& uuid, uint8_t* value) {
  uint8_t byte = 0;
  if (value == nullptr || get_data(uuid, &byte, 1) != 1) return false;
  *value = byte;
  return true;
}

bool jp2_uuid_stream::get_data(kdu_uuid& uuid, uint32_t* value) {
  uint8_t bytes[4];
  if (value == nullptr || get_data(uuid, bytes, 4) != 4) return false;
  *value = kv::detail::LoadBE32(bytes);
  return true;
}

int32_t jp2_uuid_stream::put_data(const kdu_uuid& uuid, const void* data, uint32_t n) {
  if (n > INT32_MAX || !give_uuid(uuid) || !write_bytes(data, n)) return -1;
  return int32_t(n);
}

bool jp2_uuid_stream::put_data(const kdu_uuid& uuid, uint8_t value) {
  return put_data(uuid, &value, 1) == 1;
}

bool jp2_uuid_stream::put_data(const kdu_uuid& uuid, uint16_t value) {
  // Values go out most significant byte first.
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
  return put_data(uuid, bytes, 2) == 2;
}

bool jp2_uuid_stream::put_data(const kdu_uuid& uuid, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                            uint8_t(value)};
  return put_data(uuid, bytes, 4) == 4;
}
