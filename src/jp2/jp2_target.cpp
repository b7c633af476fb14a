/*
 * Writes jp2_target output either to a file the state owns or to a byte array it does not. open
 * picks the destination and creates the state. The first write() or next() finalizes the header
 * records and emits the signature, file type and header boxes, then opens a 'jp2c' box that takes
 * code-stream bytes until next() or close. The start offset of every code-stream box is kept so
 * discard_codestreams can cut back to it, and on a file each top-level box is appended to the box
 * map at its start position. close detaches the state first, so the target ends closed whether or
 * not finishing throws.
 */
#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_source.h"
#include "nd2/file_io.h"

using kv::detail::jp2_require;

namespace {

// The header boxes are written buffered; a write that fails there would leave
// a file without its header, so it is reported like a write-through failure.
void CloseHeaderBox(jp2_local_output_box& box) {
  if (!box.close())
    throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
}

}  // namespace

// The file is closed here unless close_keeping_file handed it over, which nulls the pointer first.
jp2_target_state::~jp2_target_state() {
  if (file != nullptr) KV_CloseFile(file);
}

jp2_target::~jp2_target() {
  // An owner that did not close gives up the unfinished output.
  delete state;
}

void jp2_target::open(CKvByteArray* data) {
  jp2_require(state == nullptr, "state == NULL");
  jp2_require(data != nullptr, "byte_array");
  state = new jp2_target_state;
  state->byte_array = data;
  // Writing starts at offset 0; close later sets the array's size to where writing ended, so older
  // contents past that point are dropped.
  data->Seek(0);
  box_map = nullptr;
}

bool jp2_target::open(const wchar_t* path, SKvBoxMap* map) {
  jp2_require(state == nullptr, "state == NULL");
  FILE* opened = nullptr;
  // No state is created on failure, so exists() stays false.
  if (path == nullptr ||
      KV_OpenFile(path, KV_FILE_READ | KV_FILE_WRITE | KV_FILE_OPEN_ALWAYS | KV_FILE_EXISTING, 0, 0,
                  &opened) != KV_OK)
    return false;
  state = new jp2_target_state;
  state->file = opened;
  box_map = map;
  return true;
}

jp2_dimensions jp2_target::access_dimensions() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_dimensions(&state->dimensions);
}
jp2_colour jp2_target::access_colour() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_colour(&state->colour);
}
jp2_palette jp2_target::access_palette() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_palette(&state->palette);
}
jp2_channels jp2_target::access_channels() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_channels(&state->channels);
}
jp2_resolution jp2_target::access_resolution() {
  jp2_require(state != nullptr, "state != NULL");
  return jp2_resolution(&state->resolution);
}

// Called just before a box is opened, so the recorded offset is the start of the box header; if
// the position cannot be read, the box is left out of the map.
void jp2_target::record(uint32_t box_type) {
  if (state->file == nullptr) return;
  uint64_t here = 0;
  if (KV_GetFilePos(state->file, &here) != KV_OK) return;
  KV_BoxMapAppend(box_map, box_type, jp2_subtype_structure, int64_t(here));
}

void jp2_target::write_header() {
  jp2_header_records& h = *state;
  h.dimensions.finalize();
  h.colour.finalize();
  h.palette.finalize();
  h.resolution.finalize();
  // Channels are finalized last because they need the colour count, component count and palette
  // component count from the records finalized above.
  h.channels.finalize(h.colour.num_colours, h.dimensions.num_components, h.palette.num_components);
  jp2_require((state->file != nullptr) != (state->byte_array != nullptr),
              "(file != NULL) != (byte_array != NULL)");
  state->header_written = true;

  jp2_local_output_box box;
  auto open_top = [&](uint32_t type) {
    record(type);
    if (state->file != nullptr)
      box.open(state->file, type);
    else
      box.open(state->byte_array, type);
  };
  open_top(j2_signature_box);
  box.write(jp2_signature);
  CloseHeaderBox(box);

  // File type box: the brand, minor version 0, and a compatibility list that holds the brand
  // alone.
  open_top(j2_file_type_box);
  box.write(jp2_brand);
  box.write(uint32_t(0));
  box.write(jp2_brand);
  CloseHeaderBox(box);

  open_top(j2_header_box);
  h.dimensions.save_boxes(box);
  h.colour.save_box(box);
  h.palette.save_box(box);
  h.channels.save_boxes(box);
  h.resolution.save_box(box);
  CloseHeaderBox(box);

  // The first code-stream box follows the header directly, so write() can stream into it.
  open_codestream_box();
}

void jp2_target::open_codestream_box() {
  int64_t here = -1;
  if (state->file != nullptr) {
    uint64_t position = 0;
    if (KV_GetFilePos(state->file, &position) == KV_OK) here = int64_t(position);
  } else {
    here = int64_t(state->byte_array->GetCurrentOffset());
  }
  if (here < 0) throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
  // The start offset is stored before the box is opened; discard_codestreams cuts back to these
  // offsets.
  state->codestream_offsets.push_back(here);
  record(j2_codestream_box);
  jp2_local_output_box& box = state->codestream_box;
  if (state->file != nullptr)
    box.open(state->file, j2_codestream_box);
  else
    box.open(state->byte_array, j2_codestream_box);
  // The raw size of the samples chooses the form of the box's length.
  const j2_dimensions& d = state->dimensions;
  jp2_require(d.num_components > 0, "num_components > 0");
  // A negative depth is taken by its magnitude; e.g. 1024x1024 at depth 12 (2 bytes) with 3
  // components gives an expected size of 6,291,456 bytes.
  const int64_t depth = d.bit_depths[0] < 0 ? -d.bit_depths[0] : d.bit_depths[0];
  box.expected_size = uint64_t(d.height) * uint64_t(d.width) * uint64_t((depth + 7) / 8) *
                      uint64_t(d.num_components);
  // The header of a write-through box is written when it switches mode, after
  // the expected size chose its form.
  if (rubber_codestreams) box.set_rubber_length();
}

bool jp2_target::write(const uint8_t* buf, int32_t num_bytes) {
  jp2_require(state != nullptr, "state != NULL");
  // The header is deferred to the first byte, so the records can still be filled after open.
  if (!state->header_written) write_header();
  return state->codestream_box.write(buf, num_bytes);
}

void jp2_target::next() {
  jp2_require(state != nullptr, "state != NULL");
  // A code-stream with no bytes still gets the header ahead of its box.
  if (!state->header_written) write_header();
  if (!state->codestream_box.close())
    throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
  open_codestream_box();
}

int64_t jp2_target::discard_codestreams(uint64_t first) {
  jp2_require(state != nullptr, "state != NULL");
  std::vector<int64_t>& offsets = state->codestream_offsets;
  // Example: with offsets {100, 5000, 9000}, first 1 cuts at 5000 and keeps only {100}, while
  // first 3 returns -1.
  if (first >= offsets.size()) return -1;
  const int64_t cut = offsets[size_t(first)];
  offsets.resize(size_t(first));
  // The open box is always the last one begun, so its bytes lie past the cut and it is dropped
  // without closing.
  state->codestream_box.abandon();
  if (state->file != nullptr) {
    if (KV_SeekFile(state->file, cut, KV_SEEK_BEGIN) != KV_OK ||
        KV_SetEndOfFile(state->file) != KV_OK)
      throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
  } else {
    state->byte_array->SetSize(uint64_t(cut));
    state->byte_array->Seek(uint64_t(cut));
  }
  return cut;
}

void jp2_target::abandon() {
  // The state's destructor closes the file; the open code-stream box is never closed.
  delete state;
  state = nullptr;
}

bool jp2_target::close() {
  return close_keeping_file(nullptr);
}

bool jp2_target::close_keeping_file(FILE** kept) {
  if (kept != nullptr) *kept = nullptr;
  if (state == nullptr) return true;
  jp2_target_state* closing = state;
  // The state is detached before anything can throw, so the target is closed afterwards in every
  // case, and a second close returns true.
  state = nullptr;
  bool written = true;
  try {
    written = closing->codestream_box.close();
  } catch (...) {
    // On a throw the state is freed and the exception is passed on.
    delete closing;
    throw;
  }
  // The target is written from its start over whatever was there: what lies
  // beyond the last box is an earlier file's and is cut off.
  uint64_t end = 0, size = 0;
  // The file is truncated at the current position only when it extends beyond it.
  if (written && closing->file != nullptr && KV_GetFilePos(closing->file, &end) == KV_OK &&
      KV_GetFileSize(closing->file, &size) == KV_OK && size > end)
    written = KV_SetEndOfFile(closing->file) == KV_OK;
  if (written && closing->byte_array != nullptr)
    closing->byte_array->SetSize(closing->byte_array->GetCurrentOffset());
  // The file is handed over only after a successful finish; otherwise it is closed with the state.
  if (written && kept != nullptr) {
    *kept = closing->file;
    closing->file = nullptr;
  }
  delete closing;
  if (!written) throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
  return true;
}
