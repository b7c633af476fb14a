#pragma once

// Small pieces shared by the lite-variant codecs of the metadata records.

#include <algorithm>
#include <cstdint>

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "metadata/record_arrays.h"

namespace kv::detail {

// A named level of the writer, closed when the object goes. When the level
// cannot be opened its content is left out: test the object before writing.
class LiteWriteLevel {
 public:
  LiteWriteLevel(CKvLiteVariantW* out, const wchar_t* name)
      : m_out(out), m_open(out->StartLevel(name) == KV_OK) {}
  ~LiteWriteLevel() {
    if (m_open) m_out->EndLevel();
  }
  LiteWriteLevel(const LiteWriteLevel&) = delete;
  LiteWriteLevel& operator=(const LiteWriteLevel&) = delete;
  explicit operator bool() const { return m_open; }

 private:
  CKvLiteVariantW* m_out;
  bool m_open;
};

// A level of the reader entered by name (or, without a name, the item at
// the read position), left when the object goes. count() is the number of
// children the level holds.
class LiteReadLevel {
 public:
  LiteReadLevel(CKvLiteVariantR* in, const wchar_t* name)
      : m_in(in), m_open(in->EnterLevelByName(name, &m_count) == KV_OK) {}
  explicit LiteReadLevel(CKvLiteVariantR* in)
      : m_in(in), m_open(in->EnterLevel(&m_count) == KV_OK) {}
  ~LiteReadLevel() {
    if (m_open) m_in->LeaveLevel();
  }
  LiteReadLevel(const LiteReadLevel&) = delete;
  LiteReadLevel& operator=(const LiteReadLevel&) = delete;
  explicit operator bool() const { return m_open; }
  uint32_t count() const { return m_open ? m_count : 0; }

 private:
  CKvLiteVariantR* m_in;
  uint32_t m_count = 0;
  bool m_open;
};

// Entries to read from a list level of `present` children that claims
// `stored`: never more than are there, nor more than kMaxStoredItems.
inline uint32_t BoundedCount(uint64_t stored, uint64_t present) {
  return uint32_t(std::min<uint64_t>({stored, present, kMaxStoredItems}));
}

// Visits the first `count` children of the entered level in stored order:
// read(i) runs inside every child that is a level, other children are
// passed over. Stops early when the reader cannot move past a child.
template <typename Read>
void ForEachChildLevel(CKvLiteVariantR* in, uint32_t count, Read&& read) {
  for (uint32_t i = 0; i < count; ++i) {
    {
      LiteReadLevel child(in);
      if (child) read(i);
    }
    if (in->SkipItem() != KV_OK) return;
  }
}

// A text item into a fixed array, cut to its capacity.
template <size_t N>
void ReadFixedText(CKvLiteVariantR* in, const wchar_t* name, wchar_t (&dst)[N]) {
  CKvStringW text;
  in->GetString(text, name, L"");
  StoreFixedText(dst, text.GetString());
}

inline CKvStringW ReadText(CKvLiteVariantR* in, const wchar_t* name) {
  CKvStringW text;
  in->GetString(text, name, L"");
  return text;
}

}  // namespace kv::detail
