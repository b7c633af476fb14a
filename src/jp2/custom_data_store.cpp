/*
 * Collects custom-data boxes in one growing buffer and looks them up by name. A reader calls Claim
 * for a box's payload, fills that room, then calls Commit to record it as a Box. Has and Get go
 * through Find, which first runs Index over the boxes not yet indexed. Index chains the boxes of
 * each name in file order behind a Name, reached through a linear-probing slot table.
 */
#include "jp2/custom_data_store.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <new>
#include <string>

#include "base/result_codes.h"
#include "base/text_convert.h"
#include "base/utf8_codec.h"

namespace {

bool IsUtf8(const uint8_t* bytes, uint64_t n) {
  // Stops at the first sequence ReadUtf8 rejects; an empty range counts as UTF-8.
  for (uint64_t i = 0; i < n;) {
    uint32_t cp;
    bool ok;
    i += kv::detail::ReadUtf8(bytes + i, size_t(n - i), &cp, &ok);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

uint8_t* CKvJP2CustomDataStore::Claim(uint64_t n) {
  if (n > m_room - m_used) {
    // Growth at least doubles the room, so that many boxes fill it in
    // linear time.
    if (n > UINT64_MAX / 2 - m_used || m_used + n > SIZE_MAX) return nullptr;
    // With room 100 and 90 bytes used, 30 more grow the room to max(120, 200) = 200. Only the used
    // bytes are copied, so room that was claimed but not committed is dropped.
    const uint64_t room = std::max(m_used + n, 2 * m_room);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(room)]);
    if (!bytes) return nullptr;
    if (m_used != 0) memcpy(bytes.get(), m_bytes.get(), size_t(m_used));
    m_bytes = std::move(bytes);
    m_room = room;
  }
  m_claimed = m_used;
  return m_bytes.get() + m_used;
}

bool CKvJP2CustomDataStore::Commit(uint64_t got, uint64_t maxNameBytes) {
  const uint8_t* box = m_bytes.get() + m_claimed;
  // The name's 0 byte must lie within the box and within maxNameBytes. Without it m_used stays
  // put, so the next Claim reuses the room; indices also stay below kNone, which ends a chain.
  const void* zero = memchr(box, 0, size_t(std::min({got, maxNameBytes, uint64_t(UINT32_MAX)})));
  if (zero == nullptr || m_boxes.size() >= kNone) return false;
  const auto nameBytes = uint32_t(static_cast<const uint8_t*>(zero) - box);
  m_boxes.push_back({m_claimed, m_claimed + got, nameBytes, kNone});
  m_used = m_claimed + got;
  return true;
}

void CKvJP2CustomDataStore::Index() {
  // Room for a name per box at once: growing box by box would copy the
  // names, and fault in fresh pages, again and again.
  const size_t most = m_names.size() + (m_boxes.size() - m_indexed);
  // When slots cannot be had, the boxes stay unindexed for a later Find to retry.
  if (!SizeSlots(most)) return;
  m_names.reserve(most);
  for (; m_indexed < m_boxes.size(); ++m_indexed) {
    const Box& box = m_boxes[m_indexed];
    const std::string_view text = NameText(box);
    // A skipped box belongs to no name, so Get never returns its data.
    if (!IsUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) continue;
    const size_t slot = Slot(text);
    const auto index = uint32_t(m_indexed);
    if (m_slots[slot] == 0) {
      m_names.push_back({index, index});
      m_slots[slot] = uint32_t(m_names.size());
    } else {
      Name& name = m_names[m_slots[slot] - 1];
      // A repeated name links the new box after the last box of its chain, which keeps file order.
      m_boxes[name.last].next = index;
      name.last = index;
    }
  }
}

std::string_view CKvJP2CustomDataStore::NameText(const Box& box) const {
  return {reinterpret_cast<const char*>(m_bytes.get() + box.offset), box.nameBytes};
}

size_t CKvJP2CustomDataStore::Slot(std::string_view text) const {
  const size_t mask = m_slots.size() - 1;
  // The table size is a power of two, so the mask wraps the probe. SizeSlots keeps at least half
  // the slots empty, so every probe reaches an empty or matching slot.
  for (size_t slot = std::hash<std::string_view>{}(text)&mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = m_slots[slot];
    if (entry == 0 || NameText(m_boxes[m_names[entry - 1].first]) == text) return slot;
  }
}

bool CKvJP2CustomDataStore::SizeSlots(size_t names) {
  size_t size = std::max<size_t>(16, m_slots.size());
  // Doubles from at least 16 until half the slots cover the names: 20 names give 64 slots. The
  // table never shrinks.
  while (size / 2 < names) {
    if (size > SIZE_MAX / 4) return false;
    size *= 2;
  }
  if (size == m_slots.size()) return true;
  try {
    m_slots.assign(size, 0);
  } catch (const std::bad_alloc&) {
    m_slots.clear();
    return false;
  }
  // Every known name is rehashed into the zeroed table.
  for (size_t i = 0; i < m_names.size(); ++i)
    m_slots[Slot(NameText(m_boxes[m_names[i].first]))] = uint32_t(i + 1);
  return true;
}

const CKvJP2CustomDataStore::Name* CKvJP2CustomDataStore::Find(const wchar_t* name) {
  if (m_indexed < m_boxes.size()) Index();
  std::string utf8;
  // A wide name that is not Unicode spells no name of the file.
  if (m_slots.empty() || !KV_WideToUtf8(name, wcslen(name), &utf8)) return nullptr;
  const size_t slot = Slot(utf8);
  return m_slots[slot] == 0 ? nullptr : &m_names[m_slots[slot] - 1];
}

bool CKvJP2CustomDataStore::Has(const wchar_t* name) {
  return Find(name) != nullptr;
}

int CKvJP2CustomDataStore::Get(const wchar_t* name, CKvByteArray* out) {
  const Name* found = Find(name);
  if (found == nullptr) return KV_ERR_NOT_PRESENT;
  // Each box's data follows its name and the name's 0 byte.
  const auto data = [](const Box& box) { return box.offset + box.nameBytes + 1; };
  uint64_t total = 0;
  // A first pass sums the pieces so that the output is sized once.
  for (uint32_t b = found->first; b != kNone; b = m_boxes[b].next)
    total += m_boxes[b].end - data(m_boxes[b]);
  out->Free();
  // A name whose boxes hold no data gives an empty out and KV_OK.
  if (total == 0) return KV_OK;
  if (out->PutData(nullptr, total, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT) != KV_OK)
    return KV_ERR_NO_MEMORY;
  auto* into = static_cast<uint8_t*>(out->GetBuffer(0));
  for (uint32_t b = found->first; b != kNone; b = m_boxes[b].next) {
    const uint64_t size = m_boxes[b].end - data(m_boxes[b]);
    memcpy(into, m_bytes.get() + data(m_boxes[b]), size_t(size));
    into += size;
  }
  out->SetSize(total);
  return KV_OK;
}
