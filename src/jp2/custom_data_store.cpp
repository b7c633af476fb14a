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
  const void* zero = memchr(box, 0, size_t(std::min(got, maxNameBytes)));
  if (zero == nullptr) return false;
  m_boxes.push_back({m_claimed, uint64_t(static_cast<const uint8_t*>(zero) - box), m_claimed + got});
  m_used = m_claimed + got;
  return true;
}

void CKvJP2CustomDataStore::Index() {
  // Room for a name and a piece per box at once: growing them box by box
  // would copy them, and fault in fresh pages, again and again.
  const size_t most = m_names.size() + m_boxes.size();
  if (!SizeSlots(most)) return;
  m_names.reserve(most);
  m_pieces.reserve(m_pieces.size() + m_boxes.size());
  for (const Box& box : m_boxes) {
    const uint8_t* text = m_bytes.get() + box.offset;
    if (!IsUtf8(text, box.nameBytes)) continue;
    const std::string_view view(reinterpret_cast<const char*>(text), size_t(box.nameBytes));
    const size_t hash = std::hash<std::string_view>{}(view);
    const size_t slot = Slot(view, hash);
    if (m_slots[slot] == 0) {
      m_names.push_back({box.offset, box.nameBytes, hash, kNone, kNone});
      m_slots[slot] = m_names.size();
    }
    Name& name = m_names[m_slots[slot] - 1];
    const uint64_t data = box.offset + box.nameBytes + 1;
    if (box.end <= data) continue;
    m_pieces.push_back({data, box.end - data, kNone});
    const size_t piece = m_pieces.size() - 1;
    if (name.first == kNone)
      name.first = piece;
    else
      m_pieces[name.last].next = piece;
    name.last = piece;
  }
  m_boxes.clear();
  m_boxes.shrink_to_fit();
}

std::string_view CKvJP2CustomDataStore::NameText(const Name& name) const {
  return {reinterpret_cast<const char*>(m_bytes.get() + name.offset), size_t(name.bytes)};
}

size_t CKvJP2CustomDataStore::Slot(std::string_view text, size_t hash) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const size_t entry = m_slots[slot];
    if (entry == 0) return slot;
    const Name& name = m_names[entry - 1];
    if (name.hash == hash && NameText(name) == text) return slot;
  }
}

bool CKvJP2CustomDataStore::SizeSlots(size_t names) {
  size_t size = std::max<size_t>(16, m_slots.size());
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
  for (size_t i = 0; i < m_names.size(); ++i) {
    size_t slot = m_names[i].hash & (size - 1);
    while (m_slots[slot] != 0) slot = (slot + 1) & (size - 1);
    m_slots[slot] = i + 1;
  }
  return true;
}

const CKvJP2CustomDataStore::Name* CKvJP2CustomDataStore::Find(const wchar_t* name) {
  if (!m_boxes.empty()) Index();
  std::string utf8;
  // A wide name that is not Unicode spells no name of the file.
  if (m_slots.empty() || !KV_WideToUtf8(name, wcslen(name), &utf8)) return nullptr;
  const size_t slot = Slot(utf8, std::hash<std::string_view>{}(utf8));
  return m_slots[slot] == 0 ? nullptr : &m_names[m_slots[slot] - 1];
}

bool CKvJP2CustomDataStore::Has(const wchar_t* name) { return Find(name) != nullptr; }

int CKvJP2CustomDataStore::Get(const wchar_t* name, CKvByteArray* out) {
  const Name* found = Find(name);
  if (found == nullptr) return KV_ERR_NOT_PRESENT;
  uint64_t total = 0;
  for (size_t p = found->first; p != kNone; p = m_pieces[p].next) total += m_pieces[p].size;
  out->Free();
  if (total == 0) return KV_OK;
  if (out->PutData(nullptr, total, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT) != KV_OK)
    return KV_ERR_NO_MEMORY;
  auto* into = static_cast<uint8_t*>(out->GetBuffer(0));
  for (size_t p = found->first; p != kNone; p = m_pieces[p].next) {
    memcpy(into, m_bytes.get() + m_pieces[p].offset, size_t(m_pieces[p].size));
    into += m_pieces[p].size;
  }
  out->SetSize(total);
  return KV_OK;
}
