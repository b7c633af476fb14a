/*
 * Builds the core of CKvVariant. Each typed constructor puts its value in a new value object that
 * the variant owns and deletes. Copy and assignment deep-copy that object, names are repaired to a
 * fixed character set, and equality compares value objects. One sealed shared empty variant is
 * made at load time. The public writers here call RefuseWrite first, so writes to it print a
 * failure and change nothing.
 */
#include "base/variant.h"

#include "base/failure.h"

#include <string>

using kv::detail::ValueKind;

namespace {

bool IsNameStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
}

bool IsNameChar(wchar_t c) {
  return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
}

// A copy of the bytes in an array that grows by 1024 bytes.
CKvVariantData* ByteArrayValue(const CKvByteArray& bytes) {
  auto* data = new CKvVariantDataCKvByteArray();
  data->Get() = bytes;
  return data;
}

}  // namespace

// The default variant has no value object and the name "no_name"; it is not sealed.
CKvVariant::CKvVariant() : m_sName(L"no_name") {}

CKvVariant::CKvVariant(SealedTag) : m_sName(L"no_name"), m_bSealed(true) {}

// Takes over data, which each typed constructor allocates with new, then repairs the name.
CKvVariant::CKvVariant(AdoptTag, CKvVariantData* data, const CKvStringW& name)
    : m_pData(data), m_sName(name) {
  MakeValidName(m_sName);
}

CKvVariant::CKvVariant(kv_int32 value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataKv_int32(value), name) {}
CKvVariant::CKvVariant(kv_uint32 value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataKv_uint32(value), name) {}
CKvVariant::CKvVariant(kv_int64 value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataKv_int64(value), name) {}
CKvVariant::CKvVariant(kv_uint64 value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataKv_uint64(value), name) {}
CKvVariant::CKvVariant(double value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataDouble(value), name) {}
CKvVariant::CKvVariant(bool value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataBool(value), name) {}
CKvVariant::CKvVariant(void* value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataVoidPtr(value), name) {}
CKvVariant::CKvVariant(const CKvStringW& value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataCKvStringW(value), name) {}
CKvVariant::CKvVariant(const wchar_t* value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataCKvStringW(CKvStringW(value ? value : L"")), name) {}
CKvVariant::CKvVariant(const char* value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataCKvStringW(CKvStringW(value ? value : "")), name) {}
CKvVariant::CKvVariant(const CKvByteArray& value, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, ByteArrayValue(value), name) {}
CKvVariant::CKvVariant(const CKvListVariant& items, const CKvStringW& name)
    : CKvVariant(AdoptTag{}, new CKvVariantDataCKvListVariant(items), name) {}

// Each copy gets its own value object, so each destructor deletes only its own. m_bSealed is not
// copied, so a copy of the shared empty variant can be written.
CKvVariant::CKvVariant(const CKvVariant& source)
    : m_pData(kv::detail::CopyValueObject(source.m_pData)),
      m_sName(source.m_sName),
      m_bTypeChange(source.m_bTypeChange) {}

CKvVariant& CKvVariant::operator=(const CKvVariant& source) {
  // Self-assignment and writes into the shared empty variant change nothing.
  if (&source == this || RefuseWrite()) return *this;
  // Copy first: source may lie inside this variant's subtree.
  CKvVariantData* copy = kv::detail::CopyValueObject(source.m_pData);
  const CKvStringW name = source.m_sName;
  const bool typeChange = source.m_bTypeChange;
  // The old value is deleted only after the copy is made, so a source inside this variant's
  // subtree is still intact while it is read.
  ReplaceData(copy);
  m_sName = name;
  m_bTypeChange = typeChange;
  return *this;
}

CKvVariant::~CKvVariant() {
  delete m_pData;
}

CKvVariant& CKvVariant::SharedEmpty() {
  // Never destroyed: it must outlive every static variant of other files.
  static CKvVariant* const empty = new CKvVariant(SealedTag{});
  return *empty;
}

const bool CKvVariant::s_bSharedEmptyMade = (SharedEmpty(), true);

bool CKvVariant::RefuseWrite() const {
  if (!m_bSealed) return false;
  kv::detail::PrintFailure();
  return true;
}

void CKvVariant::ReplaceData(CKvVariantData* data) {
  // The new pointer is stored before the old object is deleted, so m_pData never points at an
  // object being destroyed.
  CKvVariantData* old = m_pData;
  m_pData = data;
  delete old;
}

void CKvVariant::Clear() {
  if (!RefuseWrite()) ReplaceData(nullptr);
}

bool CKvVariant::EnableTypeChange(bool enable) {
  // The previous flag is returned even when the write is refused.
  const bool previous = m_bTypeChange;
  if (!RefuseWrite()) m_bTypeChange = enable;
  return previous;
}

bool CKvVariant::MakeValidName(CKvStringW& name) {
  const wchar_t* text = name.GetString();
  if (!text || !*text) {
    name = L"no_name";
    return true;
  }
  // The first character is checked against the start set and the rest against the wider set. A
  // valid name returns false untouched. Example: "9a b" is repaired to "_a_b".
  bool valid = IsNameStart(text[0]);
  for (const wchar_t* p = text + 1; valid && *p; ++p) valid = IsNameChar(*p);
  if (valid) return false;
  std::wstring repaired(text);
  if (!IsNameStart(repaired[0])) repaired[0] = L'_';
  for (size_t i = 1; i < repaired.size(); ++i)
    if (!IsNameChar(repaired[i])) repaired[i] = L'_';
  name = repaired.c_str();
  return true;
}

bool CKvVariant::SetName(const CKvStringW& name) {
  if (RefuseWrite()) return false;
  m_sName = name;
  // The result tells whether the name had to be repaired. A refused write returns false as well.
  return MakeValidName(m_sName);
}

const CKvRunType& CKvVariant::GetRunType() const {
  // A variant without a value reports the built-in unknown run type.
  return m_pData ? m_pData->GetRunType() : kv::detail::BuiltInRunType(ValueKind::Unknown);
}

void* CKvVariant::GetDataPtr() {
  return m_pData ? m_pData->GetData() : nullptr;
}

bool CKvVariant::ToString(CKvStringW& out) const {
  return m_pData && m_pData->ToString(out);
}

bool CKvVariant::FromString(const CKvStringW& text) {
  // Fails on the shared empty variant and on any variant without a value, since there is no type
  // to parse into.
  return !RefuseWrite() && m_pData && m_pData->FromString(text);
}

bool CKvVariant::FromString(const wchar_t* text) {
  return !RefuseWrite() && m_pData && m_pData->FromString(text);
}

CKvStringW CKvVariant::GetString(bool* ok) const {
  CKvStringW text;
  const bool done = ToString(text);
  if (ok) *ok = done;
  return text;
}

CKvVariantDataCKvListVariant* CKvVariant::ListData() const {
  // Only a value object whose IsList is true is cast to the list type; any other gives null.
  return m_pData && m_pData->IsList() ? static_cast<CKvVariantDataCKvListVariant*>(m_pData)
                                      : nullptr;
}

bool operator==(const CKvVariant& a, const CKvVariant& b) {
  const CKvVariantData* da = a.GetData();
  const CKvVariantData* db = b.GetData();
  // Two empty variants are equal. An empty one never equals one that holds a value.
  if (!da || !db) return !da && !db;
  return da->IsEqual(db);
}

bool operator!=(const CKvVariant& a, const CKvVariant& b) {
  return !(a == b);
}
