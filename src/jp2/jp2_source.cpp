/*
 * Opens a JP2 file, from a path or an in-memory byte array, and serves the bytes of one chosen
 * code-stream. open checks the signature and file-type boxes and parses the header box into the
 * records held by state. It then leaves state->codestream_box open on the wanted code-stream box,
 * and read, seek and get_pos work inside it, with positions relative to seek_origin. If a box map
 * is passed with recording on, box offsets are appended as boxes are met. If it is passed without
 * recording in file mode, its offsets are used to jump to code-stream boxes. Any failure leaves
 * state null.
 */
#include "jp2/jp2_source.h"

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "nd2/file_io.h"

using kv::detail::jp2_require;

jp2_source_state::~jp2_source_state() {
  // Only the file handle is closed here; a byte array source is not released.
  if (file != nullptr) KV_CloseFile(file);
}

jp2_source::~jp2_source() {
  delete state;
}

void jp2_source::open(const wchar_t* path, uint32_t codestream, SKvBoxMap* map, bool record_map) {
  jp2_require(state == nullptr, "state == NULL");
  FILE* opened = nullptr;
  // A null path or a file that cannot be opened returns with state still null.
  if (path == nullptr || KV_OpenFile(path, KV_FILE_READ, 0, 0, &opened) != KV_OK) return;
  state = new jp2_source_state;
  state->file = opened;
  bool opened_ok = false;
  // On an exception the partial state, with its open file, is deleted before rethrowing, so the
  // source stays closed.
  try {
    opened_ok = open_boxes(codestream, map, map != nullptr && record_map);
  } catch (...) {
    delete state;
    state = nullptr;
    throw;
  }
  if (!opened_ok) {
    delete state;
    state = nullptr;
  }
}

void jp2_source::open(CKvByteArray* data, uint32_t codestream) {
  jp2_require(state == nullptr, "state == NULL");
  if (data == nullptr) return;
  // Parsing starts at the array's beginning, whatever its current offset.
  data->Seek(0);
  state = new jp2_source_state;
  state->byte_array = data;
  bool opened_ok = false;
  try {
    opened_ok = open_boxes(codestream, nullptr, false);
  } catch (...) {
    delete state;
    state = nullptr;
    throw;
  }
  if (!opened_ok) {
    delete state;
    state = nullptr;
  }
}

int64_t jp2_source::box_position() const {
  // Read before a box is opened, this is the box's start offset, which is the value the map
  // records.
  if (state->byte_array != nullptr) return int64_t(state->byte_array->GetCurrentOffset());
  uint64_t here = 0;
  KV_GetFilePos(state->file, &here);
  return int64_t(here);
}

bool jp2_source::open_boxes(uint32_t codestream, SKvBoxMap* map, bool recording) {
  jp2_local_input_box& box = state->codestream_box;
  const int64_t signature_pos = box_position();
  if (state->file != nullptr)
    box.open(state->file);
  else
    box.open(state->byte_array);
  uint32_t signature = 0;
  // The signature box must come first, hold jp2_signature and be read to its end.
  if (box.get_box_type() != j2_signature_box || !box.read(signature) ||
      signature != jp2_signature || !box.close())
    return false;
  // Only an empty map records the signature, so a map that already holds entries gets no
  // duplicate.
  if (recording && map->uiCount == 0)
    KV_BoxMapAppend(map, j2_signature_box, jp2_subtype_structure, signature_pos);

  bool file_type_valid = false;
  int64_t p = 0;
  for (;;) {
    p = box_position();
    if (state->file != nullptr)
      box.open(state->file);
    else
      box.open(state->byte_array);
    const uint32_t type = box.get_box_type();
    // Reaching the end without a code-stream box fails.
    if (type == 0) return false;
    if (type == j2_codestream_box) break;
    if (type == j2_file_type_box) {
      // Entries are appended only while the map has fewer than three, enough for signature, file
      // type and header.
      if (recording && map->uiCount < 3) KV_BoxMapAppend(map, type, jp2_subtype_structure, p);
      uint32_t brand = 0, minor = 0, entry = 0;
      box.read(brand);
      box.read(minor);
      while (box.read(entry)) file_type_valid |= entry == jp2_brand;
      if (!file_type_valid) return false;
      box.close();
    } else if (type == j2_header_box) {
      if (recording && map->uiCount < 3) KV_BoxMapAppend(map, type, jp2_subtype_structure, p);
      // A header box that comes before a valid file-type box fails.
      if (!file_type_valid) return false;
      read_header_box(box);
      if (!box.close()) return false;
      // With a map the first code-stream is where the map says: the boxes
      // between are not walked.
      if (map != nullptr && !recording && state->file != nullptr) {
        uint32_t first = 0;
        while (first < map->uiCount && map->pEntries[first].uiBoxType != j2_codestream_box) ++first;
        if (first == map->uiCount || !open_codestream_at(map->pEntries[first].iOffset))
          return false;
        break;
      }
    } else {
      box.close();
    }
  }
  // Code-stream offsets used by seek and get_pos count from the contents of the box now open.
  state->seek_origin = box.contents_start;
  if (recording && codestream == 0)
    KV_BoxMapAppend(map, j2_codestream_box, jp2_subtype_structure, p);
  if (!go_to_codestream(codestream, map, recording)) return false;
  // Capabilities are set only on success; seek, get_pos and set_seek_origin test them.
  state->capabilities = KDU_SOURCE_CAP_SEQUENTIAL | KDU_SOURCE_CAP_SEEKABLE;
  return true;
}

void jp2_source::read_header_box(jp2_local_input_box& header) {
  jp2_local_input_box sub;
  for (sub.open(&header); sub.get_box_type() != 0; sub.open(&header)) {
    switch (sub.get_box_type()) {
      case j2_image_header_box:
        state->dimensions.parse_ihdr(sub);
        break;
      case j2_bits_per_component_box:
        state->dimensions.parse_bpcc(sub);
        break;
      case j2_colour_box:
        state->colour.parse(sub);
        break;
      case j2_palette_box:
        state->palette.parse(sub);
        break;
      case j2_component_mapping_box:
        state->channels.process_cmap_box(sub);
        break;
      case j2_channel_definition_box:
        state->channels.process_cdef_box(sub);
        break;
      case j2_resolution_box:
        state->resolution.parse(sub);
        break;
      default:
        sub.close();
        break;
    }
  }
  state->dimensions.finalize();
  state->colour.finalize();
  state->palette.finalize();
  state->resolution.finalize();
  // Channels are finalized last, using counts taken from the colour, dimensions and palette
  // records.
  state->channels.finalize(state->colour.num_colours, state->dimensions.num_components,
                           state->palette.num_components);
}

bool jp2_source::go_to_codestream(uint32_t codestream, SKvBoxMap* map, bool recording) {
  jp2_local_input_box& box = state->codestream_box;
  // Code-stream 0 is the box at which open_boxes already stopped.
  if (codestream == 0) return true;
  if (map == nullptr || recording) {
    // Each further code-stream must directly follow the previous box; any other box type in
    // between fails.
    for (uint32_t step = 1; step <= codestream; ++step) {
      box.close();
      const int64_t p = box_position();
      if (state->file != nullptr)
        box.open(state->file);
      else
        box.open(state->byte_array);
      if (box.get_box_type() == 0) return false;
      if (box.get_box_type() != j2_codestream_box) {
        box.close();
        return false;
      }
      if (recording && step == codestream)
        KV_BoxMapAppend(map, j2_codestream_box, jp2_subtype_structure, p);
    }
  } else {
    uint32_t count = 0;
    uint32_t index = 0;
    for (; index < map->uiCount; ++index) {
      // The loop counts code-stream entries, and the box opened is the entry after the
      // codestream-th one. Example: with entries signature, file type, header, code-stream,
      // code-stream and codestream 1, the loop stops at index 3 and index 4 is opened.
      if (map->pEntries[index].uiBoxType == j2_codestream_box && ++count == codestream) break;
    }
    // Fails when the count ran out or no entry follows.
    if (index + 1 >= map->uiCount || !open_codestream_at(map->pEntries[index + 1].iOffset))
      return false;
  }
  state->seek_origin = box.contents_start;
  return true;
}

bool jp2_source::open_codestream_at(int64_t offset) {
  jp2_local_input_box& box = state->codestream_box;
  // The current box is closed before the file position moves; the offset is absolute.
  box.close();
  if (offset < 0 || KV_SeekFile(state->file, offset, KV_SEEK_BEGIN) != KV_OK) return false;
  box.open(state->file);
  return box.get_box_type() == j2_codestream_box;
}

bool jp2_source::close() {
  delete state;
  state = nullptr;
  return true;
}

int32_t jp2_source::get_capabilities() {
  jp2_require(state != nullptr, "state != NULL");
  return state->capabilities;
}

int32_t jp2_source::read(uint8_t* buf, int32_t num_bytes) {
  jp2_require(state != nullptr, "state != NULL");
  return state->codestream_box.read(buf, num_bytes);
}

bool jp2_source::seek(int64_t offset) {
  if (state == nullptr || (state->capabilities & KDU_SOURCE_CAP_SEEKABLE) == 0) return false;
  // Saturates instead of overflowing: with seek_origin 100, offset INT64_MAX - 50 seeks to
  // INT64_MAX.
  const int64_t target =
      offset > INT64_MAX - state->seek_origin ? INT64_MAX : state->seek_origin + offset;
  state->codestream_box.seek(target);
  return true;
}

int64_t jp2_source::get_pos(bool absolute) {
  // Returns -1 when no seekable source is open; a relative position counts from seek_origin.
  if (state == nullptr || (state->capabilities & KDU_SOURCE_CAP_SEEKABLE) == 0) return -1;
  const int64_t here = box_position();
  return absolute ? here : here - state->seek_origin;
}

int64_t jp2_source::get_remaining_bytes() {
  return state != nullptr ? state->codestream_box.get_remaining_bytes() : 0;
}

bool jp2_source::set_seek_origin(int64_t position) {
  if (state == nullptr || (state->capabilities & KDU_SOURCE_CAP_SEEKABLE) == 0) return false;
  // position is absolute, on the same scale as get_pos(true).
  state->seek_origin = position;
  return true;
}

jp2_dimensions jp2_source::access_dimensions() {
  jp2_require(state != nullptr, "state != NULL");
  // Handles point into state, so they must not be used after close or destruction, both of which
  // delete it.
  return jp2_dimensions(&state->dimensions);
}
jp2_colour jp2_source::access_colour() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_colour(&state->colour);
}
jp2_palette jp2_source::access_palette() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_palette(&state->palette);
}
jp2_channels jp2_source::access_channels() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_channels(&state->channels);
}
jp2_resolution jp2_source::access_resolution() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_resolution(&state->resolution);
}
