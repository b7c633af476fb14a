/*
 * Wraps the creation of a JP2 input file from a layout. Each open method fills a layout for a
 * path, a raw code-stream or a memory buffer, then calls Create. adopt keeps the result with one
 * added reference, which reset or the destructor releases.
 */
#include "support/jp2_reader_fixture.h"

#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_types.h"
#include "support/chunk_file_builder.h"

namespace kvtest {

int Jp2Reader::adopt(int result, CKvJP2InputFile* made) {
  // The old file is released first, so a failed open leaves the reader empty.
  reset();
  if (result == KV_OK) {
    file = made;
    file->AddRef();
  }
  return result;
}

void Jp2Reader::reset() {
  if (file != nullptr) file->Release();
  file = nullptr;
}

int Jp2Reader::open_jp2(const std::string& path, uint32_t virtual_components, uint8_t significant) {
  SKvJP2InputLayout layout;
  const std::wstring wide = Wide(path);
  layout.sFilePath = CKvStringW(wide.c_str());
  layout.uiVirtualComponents = virtual_components;
  layout.uiBpcSignificant = significant;
  SKvBoxMap* map = nullptr;
  uint32_t streams = 0;
  if (ReadTopLevelBoxesMap(wide.c_str(), &map) == KV_OK && map != nullptr) {
    for (uint32_t i = 0; i < map->uiCount; ++i)
      streams += map->pEntries[i].uiBoxType == j2_codestream_box ? 1 : 0;
  } else {
    // Without a map, stream k is opened for k = 0, 1, 2 and so on, and closed again, until one
    // does not exist; the count is that first absent index.
    for (jp2_source s; s.open(wide.c_str(), streams), s.exists(); s.close()) ++streams;
  }
  layout.pBoxMap = map;
  // Six streams with 3 virtual components give 2 frames; any remainder is dropped.
  layout.uiSequenceCount = virtual_components > 1 ? streams / virtual_components : streams;
  CKvJP2InputFile* made = nullptr;
  const int result = CKvJP2InputFile::Create(nullptr, layout, &made);
  return adopt(result, made);
}

int Jp2Reader::open_raw(const std::string& path) {
  SKvJP2InputLayout layout;
  layout.sFilePath = CKvStringW(Wide(path).c_str());
  layout.bJP2 = false;
  layout.uiSequenceCount = 1;
  CKvJP2InputFile* made = nullptr;
  const int result = CKvJP2InputFile::Create(nullptr, layout, &made);
  return adopt(result, made);
}

int Jp2Reader::open_by_extension(const std::string& path) {
  // The suffix test is case-sensitive, and paths shorter than 4 characters count as JP2.
  const bool raw = path.size() >= 4 && path.compare(path.size() - 4, 4, ".j2k") == 0;
  return raw ? open_raw(path) : open_jp2(path);
}

int Jp2Reader::open_memory(CKvByteArray* data, bool jp2, uint32_t frames) {
  SKvJP2InputLayout layout;
  layout.pSourceBuffer = data;
  layout.bJP2 = jp2;
  layout.uiSequenceCount = frames;
  CKvJP2InputFile* made = nullptr;
  const int result = CKvJP2InputFile::Create(nullptr, layout, &made);
  return adopt(result, made);
}

SKvImageAttributes Jp2Reader::attributes() const {
  SKvImageAttributes a{};
  if (file != nullptr) file->GetImageAttributes(&a);
  return a;
}

}  // namespace kvtest
