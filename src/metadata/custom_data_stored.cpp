#include <algorithm>
#include <vector>

#include "base/byte_array.h"
#include "base/variant.h"
#include "metadata/custom_data.h"
#include "metadata/custom_tags.h"
#include "metadata/le_bytes.h"

// The stored form of a custom-data set: the description variant
// "CustomTagDescription_v1.0" (one item per tag: ID, Type, Size, Desc, Unit)
// stored as "CustomDataV2_0", and one block of little-endian values per tag
// stored under the tag's identifier. Wide characters take 4 bytes (UTF-32).

namespace {

constexpr const wchar_t* kDescriptionName = L"CustomTagDescription_v1.0";
constexpr const wchar_t* kStoredName = L"CustomDataV2_0";
constexpr uint32_t kTextSlotBytes = 1024;
constexpr uint32_t kTextSlotChars = 255;  // and a terminating 0 character

// One item of a stored description.
struct DescribedTag {
  CKvStringW id;
  uint32_t type = 0;
  uint32_t size = 0;
  CKvStringW description;
  CKvStringW unit;
};

// The items of a description; false when it holds nothing or has another
// name. Items of unknown type or of negative size are passed over; sizes are
// cut to the largest count taken from a file.
bool ParseDescription(const CKvVariant& description, std::vector<DescribedTag>& tags) {
  if (!description.GetData() || description.GetName() != kDescriptionName) return false;
  for (int index = 0;; ++index) {
    const CKvVariant& item = description.GetItemAt(index);
    if (!item.GetData()) break;
    bool ok = false;
    const kv_int32 type = item.GetItem(L"Type").GetInt32(&ok);
    if (!ok || type < 1 || type > 3) continue;
    const kv_int32 size = item.GetItem(L"Size").GetInt32(&ok);
    if (ok && size < 0) continue;
    DescribedTag tag;
    tag.id = item.GetItem(L"ID").GetString();
    tag.type = static_cast<uint32_t>(type);
    tag.size = ok ? std::min(static_cast<uint32_t>(size), CKvCustomData::kMaxStoredElements) : 0;
    tag.description = item.GetItem(L"Desc").GetString();
    tag.unit = item.GetItem(L"Unit").GetString();
    tags.push_back(tag);
  }
  return true;
}

void PutText(uint8_t* out, const wchar_t* text, uint32_t maxChars) {
  for (uint32_t i = 0; i < maxChars && text[i]; ++i)
    kv::detail::PutLE32(out + 4 * uint64_t(i), static_cast<uint32_t>(text[i]));
}

// The characters of a text slot up to its first 0 character; a slot whose
// length is not a multiple of 4 ends at its last whole character. Values
// that are not Unicode scalar values become U+FFFD.
CKvStringW GetText(const uint8_t* in, uint64_t bytes) {
  CKvStringW text;
  const uint64_t chars = bytes / 4;
  for (uint64_t i = 0; i < chars; ++i) {
    const uint32_t c = kv::detail::GetLE32(in + 4 * i);
    if (c == 0) break;
    const bool scalar = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    text.Append(static_cast<wchar_t>(scalar ? c : 0xFFFD));
  }
  return text;
}

// The block of one tag: count elements written for a vector, zero bytes for
// the rest. False when memory runs out.
bool BuildBlock(const CKvCustomData::CKvCustomTag& tag, uint32_t count,
                std::vector<uint8_t>& block) {
  const uint32_t type = tag.GetType();
  const uint32_t size = tag.GetSize();
  try {
    if (size != 0) {
      const uint64_t element = CKvCustomData::GetElementSize(type);
      block.assign(element * size, 0);
      const uint32_t written = std::min(count, size);
      for (uint32_t i = 0; i < written; ++i) {
        uint8_t* out = block.data() + element * i;
        if (type == CKvCustomData::TYPE_DOUBLE) {
          kv::detail::PutLE64(out, kv::detail::DoubleBits(tag.GetDoubleAt(i)));
        } else if (type == CKvCustomData::TYPE_INT) {
          kv::detail::PutLE32(out, static_cast<uint32_t>(tag.GetIntAt(i)));
        } else {
          CKvStringW text;
          tag.GetStringAt(i, text);
          PutText(out, text, kTextSlotChars);
        }
      }
      return true;
    }
    if (type == CKvCustomData::TYPE_DOUBLE) {
      block.assign(8, 0);
      kv::detail::PutLE64(block.data(), kv::detail::DoubleBits(tag.GetDouble()));
    } else if (type == CKvCustomData::TYPE_INT) {
      block.assign(4, 0);
      kv::detail::PutLE32(block.data(), static_cast<uint32_t>(tag.GetInt()));
    } else if (type == CKvCustomData::TYPE_STRING) {
      CKvStringW text;
      tag.GetString(text);
      const uint32_t length = static_cast<uint32_t>(text.GetLength());
      block.assign(4 * (uint64_t(length) + 1), 0);
      PutText(block.data(), text, length);
    } else {
      block.clear();
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Sets the tag's values from its block: the vector elements the block holds
// whole, or the scalar value when the block is long enough.
void FillFromBlock(CKvCustomData::CKvCustomTag& tag, const CKvByteArray& block) {
  const auto* bytes = static_cast<const uint8_t*>(block.GetData());
  const uint64_t length = block.GetSize();
  if (!bytes || length == 0) return;
  const uint32_t type = tag.GetType();
  const uint32_t size = tag.GetSize();
  if (size != 0) {
    const uint64_t element = CKvCustomData::GetElementSize(type);
    const uint64_t whole = std::min<uint64_t>(size, length / element);
    for (uint32_t i = 0; i < whole; ++i) {
      const uint8_t* in = bytes + element * i;
      if (type == CKvCustomData::TYPE_DOUBLE)
        tag.SetDoubleAt(i, kv::detail::BitsDouble(kv::detail::GetLE64(in)));
      else if (type == CKvCustomData::TYPE_INT)
        tag.SetIntAt(i, static_cast<int32_t>(kv::detail::GetLE32(in)));
      else
        tag.SetStringAt(i, GetText(in, kTextSlotBytes));
    }
    return;
  }
  if (type == CKvCustomData::TYPE_DOUBLE && length >= 8)
    tag.SetDouble(kv::detail::BitsDouble(kv::detail::GetLE64(bytes)));
  else if (type == CKvCustomData::TYPE_INT && length >= 4)
    tag.SetInt(static_cast<int32_t>(kv::detail::GetLE32(bytes)));
  else if (type == CKvCustomData::TYPE_STRING)
    tag.SetString(GetText(bytes, length));
}

}  // namespace

uint32_t CKvCustomData::GetElementSize(uint32_t type) {
  switch (type) {
    case TYPE_STRING:
      return kTextSlotBytes;
    case TYPE_INT:
      return 4;
    case TYPE_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

int CKvCustomData::WriteDescription(CKvVariant& out) const {
  const bool typeChange = out.EnableTypeChange(true);
  out.Clear();
  out.SetName(kDescriptionName);
  // An empty set is stored as an empty list, which reads back as no tags.
  out.MakeEmptyList();
  uint32_t k = 0;
  for (const auto& [id, tag] : m_tags) {
    CKvStringW description, unit, name;
    tag->GetDescription(description);
    tag->GetUnit(unit);
    name.Format(L"Tag%u", k++);
    CKvVariant item;
    item.SetName(name);
    item.AddItem(CKvVariant(id, L"ID"));
    item.AddItem(CKvVariant(static_cast<kv_int32>(tag->GetType()), L"Type"));
    item.AddItem(CKvVariant(static_cast<kv_int32>(tag->GetSize()), L"Size"));
    item.AddItem(CKvVariant(description, L"Desc"));
    item.AddItem(CKvVariant(unit, L"Unit"));
    out.AddItem(item);
  }
  out.EnableTypeChange(typeChange);
  return 0;
}

CKvCustomData::CKvCustomTag* CKvCustomData::AddSized(uint32_t type, const CKvStringW& id,
                                                     const CKvStringW& description,
                                                     const CKvStringW& unit, uint32_t size,
                                                     int* rc) {
  *rc = AddTag(type, id, description, unit, size != 0);
  if (*rc) return nullptr;
  CKvCustomTag* tag = Find(id);
  // Grows a new vector to the described count; a kept longer one stays.
  if (tag->GetSize() < size) {
    if (type == TYPE_DOUBLE)
      *rc = tag->SetDoubleAt(size - 1, 0.0);
    else if (type == TYPE_INT)
      *rc = tag->SetIntAt(size - 1, 0);
    else
      *rc = tag->SetStringAt(size - 1, L"");
  }
  return tag;
}

int CKvCustomData::ReadDescription(const CKvVariant& description) {
  std::vector<DescribedTag> described;
  try {
    if (!ParseDescription(description, described)) return -9;
  } catch (const std::bad_alloc&) {
    return -3;
  }
  int result = 0;
  for (const DescribedTag& tag : described) {
    int rc = 0;
    AddSized(tag.type, tag.id, tag.description, tag.unit, tag.size, &rc);
    if (rc && !result) result = rc;
  }
  return result;
}

int CKvCustomData::SaveTo(kv::detail::CustomDataSink& sink, uint32_t count) const {
  CKvVariant description;
  WriteDescription(description);
  int rc = sink.StoreVariant(kStoredName, &description);
  if (rc) return rc;
  if (count == 0)
    for (const auto& entry : m_tags) count = std::max(count, entry.second->GetSize());
  std::vector<uint8_t> block;
  for (const auto& [id, tag] : m_tags) {
    if (!BuildBlock(*tag, count, block)) return -3;
    if (block.empty()) continue;
    rc = sink.StoreBlock(id, block.data(), block.size());
    if (rc) return rc;
  }
  return 0;
}

int CKvCustomData::LoadFrom(kv::detail::CustomDataSource& source, bool loadValues) {
  CKvVariant description;
  int rc = source.ReadVariant(kStoredName, &description);
  if (rc) return rc;
  if (!loadValues) return ReadDescription(description);
  std::vector<DescribedTag> described;
  try {
    if (!ParseDescription(description, described)) return -9;
  } catch (const std::bad_alloc&) {
    return -3;
  }
  int result = 0;
  for (const DescribedTag& entry : described) {
    CKvByteArray block;
    const int read = source.ReadBlock(entry.id, &block);
    uint32_t size = entry.size;
    if (read == 0 && size != 0) {
      // A vector holds no more elements than its block really has (and at
      // least one, as every vector does).
      const uint64_t whole = block.GetSize() / GetElementSize(entry.type);
      size = static_cast<uint32_t>(std::clamp<uint64_t>(whole, 1, size));
    }
    CKvCustomTag* tag = AddSized(entry.type, entry.id, entry.description, entry.unit, size, &rc);
    if (tag && read == 0) FillFromBlock(*tag, block);
    if (!result) result = rc ? rc : read;
  }
  return result;
}
