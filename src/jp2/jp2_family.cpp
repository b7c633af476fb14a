#include <cwchar>

#include "base/memory.h"
#include "base/result_codes.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_local.h"
#include "nd2/file_io.h"

// Opens and closes the file behind a JP2 family source and reads box headers from it. A source
// keeps its own copy of the path; opening an already-open source, or a null path, does nothing. An
// input box reads an 8-byte header, or 16 bytes when the length field is 1, and records where its
// contents end. Closing the box seeks to that end, so the next read starts at the following box.
void jp2_family_src::open(const wchar_t* path, bool allow_seeks) {
  if (fp != nullptr || path == nullptr) return;
  FILE* opened = nullptr;
  if (KV_OpenFile(path, KV_FILE_READ, 0, 0, &opened) != KV_OK) return;
  const size_t length = wcslen(path);
  // If this allocation fails, the file is closed again so the source stays unopened.
  fp_name = static_cast<wchar_t*>(KV_Alloc(0, (length + 1) * sizeof(wchar_t)));
  if (fp_name == nullptr) {
    KV_CloseFile(opened);
    return;
  }
  wmemcpy(fp_name, path, length + 1);
  fp = opened;
  seekable = allow_seeks;
}

void jp2_family_src::close() {
  if (fp != nullptr) KV_CloseFile(fp);
  fp = nullptr;
  KV_Free(fp_name);
  fp_name = nullptr;
}

bool jp2_input_box::open(jp2_family_src* source, jp2_locator location) {
  close();
  if (source == nullptr || !source->exists() || location.file_pos < 0) return false;
  FILE* file = source->get_file();
  if (KV_SeekFile(file, location.file_pos, KV_SEEK_BEGIN) != KV_OK) return false;
  uint8_t header[16];
  if (KV_ReadFile(file, header, 8, nullptr) != KV_OK) return false;
  src = source;
  const uint32_t lbox = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) |
                        (uint32_t(header[2]) << 8) | header[3];
  box_type = (uint32_t(header[4]) << 24) | (uint32_t(header[5]) << 16) |
             (uint32_t(header[6]) << 8) | header[7];
  uint64_t length = lbox;
  int64_t header_length = 8;
  if (lbox == 1) {
    if (KV_ReadFile(file, header + 8, 8, nullptr) != KV_OK) {
      box_type = 0;
      return false;
    }
    length = 0;
    for (int i = 8; i < 16; ++i) length = (length << 8) | header[i];
    header_length = 16;
  }
  // A length field of 0 means the box runs to the end of the file. contents_end then stays
  // INT64_MAX and close does not seek.
  contents_end = INT64_MAX;
  if (lbox != 0) {
    // A length shorter than its own header, or one that would pass INT64_MAX, leaves box_type 0,
    // although open still returns true.
    if (length < uint64_t(header_length) || length > uint64_t(INT64_MAX - location.file_pos))
      box_type = 0;
    else
      contents_end = location.file_pos + int64_t(length);
  }
  return true;
}

void jp2_input_box::close() {
  if (src != nullptr && box_type != 0 && contents_end != INT64_MAX && src->exists())
    KV_SeekFile(src->get_file(), contents_end, KV_SEEK_BEGIN);
  src = nullptr;
  box_type = 0;
  contents_end = 0;
}
