// The 'uuid' boxes read when a JPEG 2000 based ND file is opened: custom
// data for the whole file ('SCDB') and per frame ('VCDB'), and the binary
// layers ('BINL'). Names are found through an index, and each box's payload
// is read in one piece into room sized from the box: whole-file custom data
// straight into its store, which builds nothing per name until asked.

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_headers.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_subtypes.h"
#include "nd2/file_io.h"

namespace jp2_input_uuid_boxes {

constexpr int64_t kMaxNameBytes = jp2_custom_data_name_bytes;

uint32_t FrameIndex(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Appends the n bytes at offset to data; growth at least doubles the room,
// so that many boxes of one name append in linear time. False when no room
// could be had.
bool AppendFromBox(CKvJP2BoxReader& reader, int64_t offset, int64_t n, CKvByteArray& data) {
  if (n <= 0) return true;
  const uint64_t size = data.GetSize();
  const uint64_t need = size + uint64_t(n);
  if (need > data.GetAllocatedSize()) {
    const uint64_t room = std::max(need, 2 * data.GetAllocatedSize());
    if (data.PutData(nullptr, room - size, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT) !=
        KV_OK)
      return false;
  }
  uint8_t* block = static_cast<uint8_t*>(data.GetBuffer(0));
  const int64_t got = reader.Read(offset, block + size, n);
  data.SetSize(size + uint64_t(std::max<int64_t>(got, 0)));
  return true;
}

// Where each per-frame custom-data name and frame lives in the reader's
// list. Names are keyed by their UTF-8 bytes: valid UTF-8 spells each name
// one way only.
struct CustomDataIndex {
  std::unordered_map<std::string, size_t> perFrame;
  std::map<std::pair<size_t, uint32_t>, size_t> items;  // (name entry, frame) -> item
};

std::string Utf8Key(const CKvStringW& name) {
  const wchar_t* text = name.GetString();
  std::string utf8;
  if (text != nullptr) KV_WideToUtf8(text, wcslen(text), &utf8);
  return utf8;
}

}  // namespace jp2_input_uuid_boxes

void CKvJP2InputFile::ReadUuidBoxes() {
  namespace u = jp2_input_uuid_boxes;
  FILE* file = nullptr;
  if (KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK) return;
  CKvJP2BoxReader reader(file, nullptr);
  u::CustomDataIndex index;
  for (size_t i = 0; i < m_customDataSeq.size(); ++i) {
    index.perFrame.emplace(u::Utf8Key(m_customDataSeq[i].name), i);
    for (size_t k = 0; k < m_customDataSeq[i].items.size(); ++k)
      index.items.emplace(std::make_pair(i, m_customDataSeq[i].items[k].uiSeq), k);
  }

  auto read = [&](const SKvJP2BoxHeader& box) {
    const int64_t present = box.Present(reader.Size());
    kdu_uuid uuid;
    if (present < 16 || reader.Read(box.iContentsStart, uuid.bytes, 16) != 16) return;
    const int64_t start = box.iContentsStart + 16;
    const int64_t payload = present - 16;
    if (uuid == jp2_uuid_binary_layers) {
      u::AppendFromBox(reader, start, payload, m_binaryImage);
      return;
    }
    if (uuid == jp2_uuid_custom_data) {
      if (uint8_t* room = m_customData.Claim(uint64_t(payload)))
        m_customData.Commit(uint64_t(std::max<int64_t>(reader.Read(start, room, payload), 0)),
                            u::kMaxNameBytes);
      return;
    }
    if (uuid != jp2_uuid_custom_data_seq) return;
    // The name in UTF-8 and its zero byte, for one frame its index.
    uint8_t head[u::kMaxNameBytes + 4];
    const int64_t got = reader.Read(start, head, std::min<int64_t>(payload, sizeof(head)));
    const uint8_t* zero =
        static_cast<const uint8_t*>(memchr(head, 0, size_t(std::min(got, u::kMaxNameBytes))));
    if (zero == nullptr) return;
    const uint32_t nameBytes = uint32_t(zero - head);
    int64_t skip = int64_t(nameBytes) + 1;
    if (got < skip + 4) return;
    const uint32_t seq = u::FrameIndex(head + skip);
    skip += 4;
    if (seq >= m_uiSequenceCount) return;
    // A name is decoded once, when it is first met; one that is not UTF-8
    // is passed over.
    std::string key(reinterpret_cast<const char*>(head), nameBytes);
    auto found = index.perFrame.find(key);
    if (found == index.perFrame.end()) {
      CKvStringW& name = m_customDataSeq.emplace_back().name;
      if (!KV_Utf8NToStringW(key.c_str(), name, nameBytes)) {
        m_customDataSeq.pop_back();
        return;
      }
      found = index.perFrame.emplace(std::move(key), m_customDataSeq.size() - 1).first;
    }
    std::vector<SKvJP2CustomDataBytesItem>& items = m_customDataSeq[found->second].items;
    auto [item, itemAdded] = index.items.emplace(std::make_pair(found->second, seq), items.size());
    if (itemAdded) {
      items.emplace_back();
      items.back().uiSeq = seq;
    }
    u::AppendFromBox(reader, start + skip, payload - skip, items[item->second].data);
  };

  if (m_pBoxMap == nullptr) {
    reader.Walk([&](const SKvJP2BoxHeader& box) {
      if (box.uiType == j2_uuid_box) read(box);
      return true;
    });
  } else {
    // The mapped 'uuid' boxes in map order, each beginning after the one
    // before: a map cannot lead to one box twice.
    int64_t end = 0;
    for (uint32_t i = 0; i < m_pBoxMap->uiCount; ++i) {
      const SKvBoxMapEntry& entry = m_pBoxMap->pEntries[i];
      if (entry.uiBoxType != j2_uuid_box || entry.iOffset < end) continue;
      SKvJP2BoxHeader box;
      if (!reader.BoxAt(entry.iOffset, &box) || box.uiType != j2_uuid_box) break;
      read(box);
      if (box.bToEnd) break;
      end = box.iContentsEnd;
    }
  }
  KV_CloseFile(file);
}
