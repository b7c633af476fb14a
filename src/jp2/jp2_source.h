#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "jp2/j2k_codec.h"
#include "jp2/jp2_channels.h"
#include "jp2/jp2_colour.h"
#include "jp2/jp2_dimensions.h"
#include "jp2/jp2_local.h"
#include "jp2/jp2_palette.h"
#include "jp2/jp2_resolution.h"

class CKvByteArray;
struct SKvBoxMap;

// The header records of a JP2 file, shared by the source and the target.
struct jp2_header_records {
  j2_dimensions dimensions;
  j2_colour colour;
  j2_palette palette;
  j2_channels channels;
  j2_resolution resolution;
};

struct jp2_source_state : jp2_header_records {
  jp2_local_input_box codestream_box;  // the current 'jp2c' box while open
  FILE* file = nullptr;                // opened by open(path), owned
  CKvByteArray* byte_array = nullptr;  // not owned
  int64_t seek_origin = 0;             // first content byte of the current 'jp2c' box
  int32_t capabilities = 0;
  ~jp2_source_state();
};

// Reads a JP2 family file: checks the signature and file type boxes, reads
// the header box into the header records and stands on one of the file's
// code-stream boxes, which the codec then reads through it. A file that is
// not a usable JP2 file leaves the source unopened (exists() false); a header
// box that breaks the format throws CKvJP2ErrorException (-9) and leaves the
// source unopened too.
class jp2_source : public kdu_compressed_source {
 public:
  jp2_source() = default;
  jp2_source(const jp2_source&) = delete;
  jp2_source& operator=(const jp2_source&) = delete;
  ~jp2_source() override;

  // Code-stream number codestream (0 = first). With map and record_map the
  // boxes met are recorded in the map; with a map and no recording the map
  // finds the code-stream (the first one too, after the header box); without
  // a map the file is scanned.
  void open(const wchar_t* path, uint32_t codestream = 0, SKvBoxMap* map = nullptr,
            bool record_map = false);
  void open(CKvByteArray* data, uint32_t codestream = 0);
  bool exists() const { return state != nullptr; }
  bool close() override;

  int32_t get_capabilities() override;
  int32_t read(uint8_t* buf, int32_t num_bytes) override;
  bool seek(int64_t offset) override;
  int64_t get_remaining_bytes() override;
  // The position in the file or byte array, relative to the seek origin
  // unless absolute. The codec interface's get_pos() stays unknown (-1).
  using kdu_compressed_source::get_pos;
  int64_t get_pos(bool absolute);
  bool set_seek_origin(int64_t position);
  FILE* file() const { return state != nullptr ? state->file : nullptr; }

  jp2_dimensions access_dimensions();
  jp2_colour access_colour();
  jp2_palette access_palette();
  jp2_channels access_channels();
  jp2_resolution access_resolution();

 private:
  bool open_boxes(uint32_t codestream, SKvBoxMap* map, bool record_map);
  void read_header_box(jp2_local_input_box& header);
  bool go_to_codestream(uint32_t codestream, SKvBoxMap* map, bool record_map);
  // Stands on the code-stream box at a file offset; false when there is none.
  bool open_codestream_at(int64_t offset);
  int64_t box_position() const;
  jp2_source_state* state = nullptr;
};

struct jp2_target_state : jp2_header_records {
  jp2_local_output_box codestream_box;
  FILE* file = nullptr;                // owned
  CKvByteArray* byte_array = nullptr;  // not owned
  bool header_written = false;
  std::vector<int64_t> codestream_offsets;  // of every 'jp2c' box written
  ~jp2_target_state();
};

// Writes a JP2 file: on the first code-stream byte the signature, file type
// and header boxes (from the header records, which the writer fills between
// open and the first write), then one 'jp2c' box per code-stream. On a file
// every box is recorded in the box map with the sub-type 'LUNK'.
class jp2_target : public kdu_compressed_target {
 public:
  jp2_target() = default;
  jp2_target(const jp2_target&) = delete;
  jp2_target& operator=(const jp2_target&) = delete;
  ~jp2_target() override;

  // Overwrites the byte array from its start.
  void open(CKvByteArray* data);
  // Opens or creates the file for reading and writing without cutting it;
  // close() cuts what lies beyond the boxes written. False (and the target
  // stays closed) when it cannot be opened.
  bool open(const wchar_t* path, SKvBoxMap* map);
  bool exists() const { return state != nullptr; }

  jp2_dimensions access_dimensions();
  jp2_colour access_colour();
  jp2_palette access_palette();
  jp2_channels access_channels();
  jp2_resolution access_resolution();

  bool write(const uint8_t* buf, int32_t num_bytes) override;
  // Closes the current code-stream box and opens the next one.
  void next();
  bool close() override;
  // close, handing the file over to *kept (null for an in-memory target, or
  // when close throws) instead of closing it.
  bool close_keeping_file(FILE** kept);
  void set_rubber_codestreams() { rubber_codestreams = true; }
  // Cuts the output at the header of code-stream box first, the open box
  // included; the next code-stream box begins there. The offset cut at, or
  // -1 when fewer code-stream boxes were begun (nothing changes then).
  int64_t discard_codestreams(uint64_t first);
  // Code-stream boxes begun so far.
  uint64_t codestream_count() const {
    return state != nullptr ? state->codestream_offsets.size() : 0;
  }
  bool header_written() const { return state != nullptr && state->header_written; }
  // Closes without completing the open code-stream box: the output is
  // being thrown away.
  void abandon();
  FILE* file() const { return state != nullptr ? state->file : nullptr; }
  CKvByteArray* byte_array() const { return state != nullptr ? state->byte_array : nullptr; }

 private:
  void write_header();
  void open_codestream_box();
  void record(uint32_t box_type);
  jp2_target_state* state = nullptr;
  bool rubber_codestreams = false;
  SKvBoxMap* box_map = nullptr;  // not owned
};
