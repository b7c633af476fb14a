/*
 * Finds and patches top-level structures in a JP2 box sequence held either in a FILE or in a
 * CKvByteArray. KV_WalkTopLevelBoxes steps from offset 0 to each box's contents end and hands
 * every box to a callback. The finders in jp2_metadata_tail use such callbacks to record one of
 * three things: the first metadata box, an open-ended last box, or a 'resc' box. The exported KV_
 * functions then act on that offset: they cut the data, write a 4-byte length, or overwrite 18
 * bytes in place. Each exported function requires exactly one of file and array.
 */
#include "jp2/jp2_metadata_tail.h"

#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_local.h"
#include "jp2/jp2_resolution.h"
#include "nd2/file_io.h"

void KV_WalkTopLevelBoxes(
    FILE* file, CKvByteArray* array,
    const std::function<bool(jp2_local_input_box& box, int64_t offset)>& visit) {
  // The walk always starts at the very beginning, whatever the current position is, and leaves the
  // position wherever its last seek put it.
  int64_t offset = 0;
  for (;;) {
    // A failed seek ends the walk without an error, as if no boxes were left.
    if (file != nullptr ? KV_SeekFile(file, offset, KV_SEEK_BEGIN) != KV_OK
                        : array->Seek(uint64_t(offset)) != KV_OK)
      return;
    jp2_local_input_box box;
    if (file != nullptr)
      box.open(file);
    else
      box.open(array);
    // A box that reports type 0 is taken as the end of the sequence.
    if (box.get_box_type() == 0) return;
    // A box without a length runs to the end of the data, so nothing can follow it. Its end is
    // read here because the box is closed before the next step.
    const int64_t end = box.rubber_length ? jp2_unknown_end : box.contents_end;
    const bool more = visit(box, offset);
    box.close();
    // For example, a box whose header is at 0 and whose contents end at 40 sends the next
    // iteration to offset 40.
    if (!more || end == jp2_unknown_end) return;
    offset = end;
  }
}

std::vector<int64_t> KV_KeptCodestreams(FILE* file, CKvByteArray* array) {
  // size bounds which box lengths are believed: the array's byte count, or the file's size. A file
  // whose size cannot be read yields no kept code-streams.
  uint64_t size = 0;
  if (array != nullptr)
    size = array->GetSize();
  else if (file == nullptr || KV_GetFileSize(file, &size) != KV_OK)
    return {};
  std::vector<int64_t> kept;
  KV_WalkTopLevelBoxes(file, array, [&](jp2_local_input_box& box, int64_t offset) {
    const uint32_t type = box.get_box_type();
    // The walk stops at the first metadata box, so 'jp2c' boxes after the metadata are never
    // counted.
    if (type == j2_xml_box || type == j2_uuid_box) return false;
    // For example, with size 1000, a box whose contents end at 1200 stops the walk, and it is not
    // kept even if it is 'jp2c'. Rubber-length boxes skip this check.
    if (!box.rubber_length && uint64_t(box.contents_end) > size) return false;
    if (type == j2_codestream_box) kept.push_back(offset);
    return true;
  });
  return kept;
}

namespace jp2_metadata_tail {

// Where the metadata begins: the end of the last box before the first 'xml '
// or 'uuid' box; -1 when there is none.
int64_t MetadataStart(FILE* file, CKvByteArray* array) {
  int64_t cut = -1;
  KV_WalkTopLevelBoxes(file, array, [&](jp2_local_input_box& box, int64_t offset) {
    if (box.get_box_type() != j2_xml_box && box.get_box_type() != j2_uuid_box) return true;
    // The header offset of the metadata box is also the end of the box before it, so cutting here
    // keeps every earlier box whole.
    cut = offset;
    return false;
  });
  return cut;
}

// The header offset and length of a last box without a length; -1 when the
// last box has one.
int64_t OpenEndedBox(FILE* file, CKvByteArray* array, uint64_t* length) {
  int64_t found = -1;
  KV_WalkTopLevelBoxes(file, array, [&](jp2_local_input_box& box, int64_t offset) {
    // Only an 8-byte header qualifies, since the patch writes just its 32-bit length field. The
    // box opens at its first content byte, so the length is 8 plus the remaining bytes: for
    // example, 5000 remaining gives 5008.
    if (box.rubber_length && box.get_header_length() == 8) {
      found = offset;
      *length = uint64_t(8 + box.get_remaining_bytes());
    }
    // The walk stops after a rubber-length box anyway, so no later box can overwrite found.
    return true;
  });
  return found;
}

// The header offset of the first complete capture-resolution box inside
// the JP2 header; -1 when there is none.
int64_t CaptureResolutionBox(FILE* file, CKvByteArray* array) {
  int64_t found = -1;
  KV_WalkTopLevelBoxes(file, array, [&](jp2_local_input_box& top, int64_t) {
    // Only the JP2 header super-box is searched; every other top-level box is passed over.
    if (top.get_box_type() != j2_header_box) return true;
    jp2_local_input_box sub;
    // Each open on the parent moves to its next sub-box; type 0 means none are left.
    while (found < 0) {
      sub.open(&top);
      if (sub.get_box_type() == 0) break;
      jp2_local_input_box inner;
      // Only the resolution box is descended into; its children are read in turn.
      while (found < 0 && sub.get_box_type() == j2_resolution_box) {
        inner.open(&sub);
        if (inner.get_box_type() == 0) break;
        // The box must match exactly the 18-byte layout CaptureResolutionBytes produces: an 8-byte
        // header and 10 content bytes, none of them read yet. Only then can it be overwritten
        // without shifting anything.
        if (inner.get_box_type() == j2_capture_resolution_box && inner.get_header_length() == 8 &&
            inner.contents_end - inner.contents_start == 10 && inner.get_remaining_bytes() == 10)
          found = inner.contents_start - 8;
        inner.close();
      }
      sub.close();
    }
    // Returning false once a box is found stops the top-level walk.
    return found < 0;
  });
  return found;
}

// The 18 bytes of a 'resc' box: vertical and horizontal mantissas over
// 32768, then their exponents.
bool CaptureResolutionBytes(double vertical, double aspect, uint8_t box[18]) {
  uint16_t vn = 0, hn = 0;
  int8_t ve = 0, he = 0;
  // The horizontal value is vertical x aspect. If KV_JP2EncodeResolutionValue rejects either
  // value, the function returns false before anything is written to box.
  if (!KV_JP2EncodeResolutionValue(vertical, &vn, &ve) ||
      !KV_JP2EncodeResolutionValue(vertical * aspect, &hn, &he))
    return false;
  // The box layout is a big-endian length of 18 and the type, then four big-endian 16-bit fields,
  // then two exponent bytes.
  kv::detail::StoreBE32(box, 18);
  kv::detail::StoreBE32(box + 4, j2_capture_resolution_box);
  // As in the JP2 'resc' layout, each resolution is numerator / denominator x 10^exponent; the
  // denominator is fixed at 32768 here.
  const uint16_t fields[4] = {vn, 32768, hn, 32768};
  for (int i = 0; i < 4; ++i) {
    box[8 + 2 * i] = uint8_t(fields[i] >> 8);
    box[9 + 2 * i] = uint8_t(fields[i]);
  }
  box[16] = uint8_t(ve);
  box[17] = uint8_t(he);
  return true;
}

}  // namespace jp2_metadata_tail

int KV_TruncateAtMetadata(FILE* file, CKvByteArray* array) {
  // Passing both file and array, or neither, is refused.
  if ((file == nullptr) == (array == nullptr)) return KV_ERR_ARGUMENT;
  const int64_t cut = jp2_metadata_tail::MetadataStart(file, array);
  if (cut < 0) return KV_OK;
  if (array != nullptr) {
    // Resizing the array to cut drops the metadata box and everything after it.
    array->SetSize(uint64_t(cut));
    return KV_OK;
  }
  // The end of the file is set at the current position, so the seek to cut must come first.
  const int rc = KV_SeekFile(file, cut, KV_SEEK_BEGIN);
  return rc != KV_OK ? rc : KV_SetEndOfFile(file);
}

int KV_CloseOpenEndedBox(FILE* file, CKvByteArray* array) {
  if ((file == nullptr) == (array == nullptr)) return KV_ERR_ARGUMENT;
  uint64_t length = 0;
  const int64_t offset = jp2_metadata_tail::OpenEndedBox(file, array, &length);
  if (offset < 0) return KV_OK;
  // The header has only a 32-bit length field, so a length of 4 GiB or more cannot be written.
  if (length > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  uint8_t field[4];
  // Only the 4-byte length field at the header offset, which held 0, is replaced; the type after
  // it stays.
  kv::detail::StoreBE32(field, uint32_t(length));
  if (array != nullptr) {
    memcpy(static_cast<uint8_t*>(array->GetBuffer(0)) + offset, field, sizeof field);
    return KV_OK;
  }
  uint64_t written = 0;
  const int rc = KV_SeekFile(file, offset, KV_SEEK_BEGIN);
  return rc != KV_OK ? rc : KV_WriteFile(file, field, sizeof field, &written, 0);
}

int KV_PatchCaptureResolution(FILE* file, CKvByteArray* array, double vertical, double aspect,
                              bool* written) {
  // *written stays false on every early return.
  if (written != nullptr) *written = false;
  if ((file == nullptr) == (array == nullptr)) return KV_ERR_ARGUMENT;
  uint8_t box[18];
  // The bytes are built before any search, so values that cannot be stored leave the data
  // untouched.
  if (!jp2_metadata_tail::CaptureResolutionBytes(vertical, aspect, box)) return KV_ERR_ARGUMENT;
  // The walk seeks from the start, so the caller's position is saved here. It is restored on every
  // later path, including an exception from the box layer, which is rethrown.
  uint64_t here = 0;
  if (file == nullptr)
    here = array->GetCurrentOffset();
  else if (KV_GetFilePos(file, &here) != KV_OK)
    return KV_ERR_FILE_SEEK;
  int64_t at = -1;
  try {
    at = jp2_metadata_tail::CaptureResolutionBox(file, array);
  } catch (...) {
    if (file != nullptr) KV_SeekFile(file, int64_t(here), KV_SEEK_BEGIN);
    if (array != nullptr) array->Seek(here);
    throw;
  }
  int rc = KV_OK;
  if (at >= 0 && file != nullptr) {
    uint64_t count = 0;
    rc = KV_SeekFile(file, at, KV_SEEK_BEGIN);
    if (rc == KV_OK) rc = KV_WriteFile(file, box, sizeof box, &count, 0);
    // A short write counts as a write failure.
    if (rc == KV_OK && count != sizeof box) rc = KV_ERR_FILE_WRITE;
  } else if (at >= 0) {
    memcpy(static_cast<uint8_t*>(array->GetBuffer(0)) + at, box, sizeof box);
  }
  // *written becomes true only when a box was found and its bytes were written without error.
  if (rc == KV_OK && written != nullptr) *written = at >= 0;
  const int back = file != nullptr ? KV_SeekFile(file, int64_t(here), KV_SEEK_BEGIN)
                                   : array->Seek(here);
  // A write error takes priority over a failure to restore the position.
  return rc != KV_OK ? rc : back;
}
