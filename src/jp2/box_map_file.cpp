/*
 * Reads and writes the box-map box that closes an ND file. ReadTopLevelBoxesMap opens the file,
 * and ReadBoxMapFromFile finds the box from its 40-byte trailer, checks every size and the UUID,
 * and builds a new map entry by entry. KV_WriteBoxMapBox starts the box on a jp2_uuid_stream,
 * which must leave the box's own entry in the map. It then writes the whole map and the trailer
 * and closes the stream.
 */
#include "jp2/box_map_file.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"
#include "nd2/file_io.h"

namespace {

// Bytes of the box-map box after its header: UUID, N, entries, trailer.
constexpr uint64_t kBoxMapFixedContents = 16 + 4 + 40;

// Entry offsets and the trailer's length are little-endian, unlike the big-endian box fields.
uint64_t LittleEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutLittleEndian64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads the box map from an open file; see ReadTopLevelBoxesMap.
int ReadBoxMapFromFile(FILE* file, SKvBoxMap** out) {
  int result = KV_SeekFile(file, -40, KV_SEEK_END);
  if (result != KV_OK) return result;
  uint8_t trailer[40];
  uint64_t got = 0;
  KV_ReadFile(file, trailer, sizeof(trailer), &got);
  if (got != sizeof(trailer) || memcmp(trailer, jp2_box_map_magic, jp2_box_map_magic_length) != 0)
    return KV_ERR_INVALID_DATA;
  const uint64_t length = LittleEndian64(trailer + 32);
  uint64_t size = 0;
  if (KV_GetFileSize(file, &size) != KV_OK) return KV_ERR_INVALID_DATA;
  // L counts the UUID, N, the entries and the trailer: at least one entry,
  // whole entries only, and no more than the file holds.
  if (length < 44 + 16 || (length - 44) % 16 != 0 || length > size - 24) return KV_ERR_INVALID_DATA;
  const uint64_t entries = (length - 44) / 16;
  // The box is 8 header bytes, the 16-byte UUID, 4 bytes for N, 16 per entry and the 40-byte
  // trailer, that is L + 24. With 2 entries L is 76, and the box starts 100 bytes before the end.
  const uint64_t box_start = size - 24 - length;
  result = KV_SeekFile(file, int64_t(box_start), KV_SEEK_BEGIN);
  if (result != KV_OK) return result;

  jp2_local_input_box box;
  try {
    box.open(file);
  } catch (const CKvJP2ErrorException&) {
    return KV_ERR_INVALID_DATA;
  }
  if (box.get_box_type() != j2_uuid_box) return KV_ERR_INVALID_DATA;
  // The box must run exactly to the end of the file, where its trailer is.
  const bool ends_file = box.rubber_length || uint64_t(box.contents_end) == size;
  // After the header, exactly the UUID, N, the entries and the trailer must remain: 60 + 16 x
  // entries bytes.
  if (!ends_file || uint64_t(box.get_remaining_bytes()) != kBoxMapFixedContents + 16 * entries)
    return KV_ERR_INVALID_DATA;
  uint8_t head[20];
  if (box.read(head, 20) != 20 || memcmp(head, jp2_uuid_box_map.bytes, 16) != 0)
    return KV_ERR_INVALID_DATA;
  const uint32_t count = kv::detail::LoadBE32(head + 16);
  if (count == 0 || count != entries) return KV_ERR_INVALID_DATA;

  SKvBoxMap* map = KV_BoxMapCreate();
  if (map == nullptr || !KV_BoxMapReserve(map, count)) {
    KV_BoxMapFree(map);
    return KV_ERR_INVALID_DATA;
  }
  uint8_t entry[16];
  for (uint32_t i = 0; i < count; ++i) {
    // Each offset must fall inside the file; uiCount follows the entries filled so far.
    if (box.read(entry, 16) != 16 || LittleEndian64(entry + 8) >= size) {
      KV_BoxMapFree(map);
      return KV_ERR_INVALID_DATA;
    }
    const uint64_t offset = LittleEndian64(entry + 8);
    map->pEntries[i] = {kv::detail::LoadBE32(entry), kv::detail::LoadBE32(entry + 4),
                        int64_t(offset)};
    map->uiCount = i + 1;
  }
  *out = map;
  return KV_OK;
}

}  // namespace

int ReadTopLevelBoxesMap(const wchar_t* path, SKvBoxMap** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  FILE* file = nullptr;
  // A file that cannot be opened is not an error: the result is KV_OK with *out still null.
  if (path == nullptr || KV_OpenFile(path, KV_FILE_READ, 0, 0, &file) != KV_OK) return KV_OK;
  const int result = ReadBoxMapFromFile(file, out);
  KV_CloseFile(file);
  return result;
}

namespace {

// KV_WriteBoxMapBox, with create starting the stream when it is closed.
template <class Create>
int WriteBoxMapBox(jp2_uuid_stream& stream, SKvBoxMap* map, Create create) {
  if (map == nullptr) return KV_ERR_ARGUMENT;
  if (stream.reading()) return KV_ERR_ARGUMENT;
  if (map->bIncomplete) return KV_ERR_NO_MEMORY;
  // One more than the map holds, for the box's own entry.
  const uint64_t count = uint64_t(map->uiCount) + 1;
  // The whole box, its 8 header bytes included, must fit a 32-bit box length.
  if (8 + kBoxMapFixedContents + 16 * count > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  // A failure here, before the stream is started, leaves the file unwritten.
  if (!KV_BoxMapReserve(map, 1)) return KV_ERR_NO_MEMORY;

  if (stream.exists())
    stream.next(j2_uuid_box, jp2_subtype_box_map);
  else
    create();
  // An incomplete map after the start means the box's own entry could not be recorded.
  if (!stream.exists()) return map->bIncomplete ? int(KV_ERR_NO_MEMORY) : int(KV_ERR_JP2_BOX_WRITE);
  // The start must have added exactly one entry, the box's own; otherwise the box is closed
  // without its payload.
  if (map->uiCount != count) {
    stream.close();
    return KV_ERR_ARGUMENT;
  }

  std::vector<uint8_t> payload;
  try {
    // The payload is N, the entries, the magic and L, which is 16 x count + 44 bytes, the same as
    // L itself: with 3 entries both are 92.
    payload.reserve(size_t(4 + 16 * count + 40));
  } catch (const std::bad_alloc&) {
    stream.close();
    return KV_ERR_NO_MEMORY;
  }
  payload.resize(4);
  kv::detail::StoreBE32(payload.data(), uint32_t(count));
  for (uint32_t i = 0; i < map->uiCount; ++i) {
    uint8_t entry[16];
    kv::detail::StoreBE32(entry, map->pEntries[i].uiBoxType);
    kv::detail::StoreBE32(entry + 4, map->pEntries[i].uiSubType);
    PutLittleEndian64(entry + 8, uint64_t(map->pEntries[i].iOffset));
    payload.insert(payload.end(), entry, entry + 16);
  }
  payload.insert(payload.end(), jp2_box_map_magic, jp2_box_map_magic + jp2_box_map_magic_length);
  uint8_t length[8];
  PutLittleEndian64(length, 16 * count + 44);
  payload.insert(payload.end(), length, length + 8);

  // Success needs every payload byte accepted and the close completed; the close runs even when
  // the put fell short.
  const bool written = stream.put_data(jp2_uuid_box_map, payload.data(),
                                       uint32_t(payload.size())) == int32_t(payload.size());
  const bool completed = stream.close();
  return written && completed ? int(KV_OK) : int(KV_ERR_JP2_BOX_WRITE);
}

}  // namespace

int KV_WriteBoxMapBox(jp2_uuid_stream& stream, const wchar_t* path, SKvBoxMap* map) {
  if (path == nullptr) return KV_ERR_ARGUMENT;
  // The two overloads differ only in the create step: one names a path, the other an open file.
  return WriteBoxMapBox(stream, map,
                        [&] { stream.create(path, map, j2_uuid_box, jp2_subtype_box_map); });
}

int KV_WriteBoxMapBox(jp2_uuid_stream& stream, FILE* file, SKvBoxMap* map) {
  if (file == nullptr) return KV_ERR_ARGUMENT;
  return WriteBoxMapBox(stream, map,
                        [&] { stream.create(file, map, j2_uuid_box, jp2_subtype_box_map); });
}
