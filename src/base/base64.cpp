#include "base/base64.h"

#include <array>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotBase64 = 254;
constexpr uint8_t kPadding = 255;

// Value of each byte; a byte with bit 7 set reads like the same byte without.
constexpr std::array<uint8_t, 256> kDecodeTable = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kNotBase64);
  for (int i = 0; i < 64; ++i) {
    table[uint8_t(kAlphabet[i])] = uint8_t(i);
    table[uint8_t(kAlphabet[i]) | 128] = uint8_t(i);
  }
  table['='] = table['=' | 128] = kPadding;
  return table;
}();

constexpr size_t kStep = 4096;

// Replaces buffer by a zero-filled one of the next multiple of 4096 above
// size, unless it already holds size bytes.
template <typename T>
bool Reserve(std::unique_ptr<T[]>& buffer, size_t& allocated, size_t& length, size_t size) {
  if (allocated < size || !buffer) {
    if (size > SIZE_MAX - kStep) return false;
    const size_t rounded = (size + kStep) / kStep * kStep;
    buffer.reset(new (std::nothrow) T[rounded]);
    allocated = buffer ? rounded : 0;
    length = 0;
    if (!buffer) return false;
  }
  std::memset(buffer.get(), 0, allocated);
  length = 0;
  return true;
}

// True when p lies inside the block of size bytes at block.
template <typename T, typename U>
bool Inside(const T* p, const U* block, size_t size) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(block);
  return block && at >= begin && at < begin + size;
}

}  // namespace

bool Base64Coder::ReserveEncoded(size_t size) {
  return Reserve(m_pEncoded, m_uiEncodedAlloc, m_uiEncodedLength, size);
}

bool Base64Coder::ReserveDecoded(size_t size) {
  return Reserve(m_pDecoded, m_uiDecodedAlloc, m_uiDecodedLength, size);
}

template <typename T>
bool Base64Coder::Load(const T* text, size_t length) {
  if (Inside(text, m_pEncoded.get(), m_uiEncodedAlloc)) {
    // Text already in the buffer (decoding what was just encoded) is
    // filtered in place instead of being cleared by the reserve.
    m_uiEncodedLength = 0;
  } else if (!ReserveEncoded(length)) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    const auto c = uint8_t(text[i]);
    if (!IsSkippedChar(c)) m_pEncoded[m_uiEncodedLength++] = char(c);
  }
  if (m_uiEncodedLength < m_uiEncodedAlloc) m_pEncoded[m_uiEncodedLength] = 0;
  return true;
}

bool Base64Coder::LoadEncoded(const char* text, size_t length) {
  return Load(text, length);
}
bool Base64Coder::LoadEncoded(const wchar_t* text, size_t length) {
  return Load(text, length);
}

bool Base64Coder::LoadDecoded(const uint8_t* data, size_t size) {
  if (Inside(data, m_pDecoded.get(), m_uiDecodedAlloc)) {
    std::memmove(m_pDecoded.get(), data, size);
    m_uiDecodedLength = size;
    return true;
  }
  if (!ReserveDecoded(size)) return false;
  if (size) std::memcpy(m_pDecoded.get(), data, size);
  m_uiDecodedLength = size;
  return true;
}

bool Base64Coder::IsSkippedChar(uint8_t c) {
  return (c >= 7 && c <= 13) || c == 32;
}

void Base64Coder::SplitGroup(uint8_t out[4], const uint8_t in[3]) {
  out[0] = uint8_t(in[0] >> 2);
  out[1] = uint8_t(((in[0] << 4) & 0x30) | (in[1] >> 4));
  out[2] = uint8_t(((in[1] << 2) & 0x3C) | (in[2] >> 6));
  out[3] = uint8_t(in[2] & 0x3F);
}

void Base64Coder::JoinGroup(uint8_t out[3], const uint8_t in[4]) {
  out[0] = uint8_t((in[0] << 2) | ((in[1] >> 4) & 3));
  out[1] = uint8_t((in[1] << 4) | ((in[2] >> 2) & 0x0F));
  out[2] = uint8_t((in[2] << 6) | (in[3] & 0x3F));
}

void Base64Coder::EncodeGroup(const Base64Group* group, char* out) {
  uint8_t values[4];
  SplitGroup(values, group->values);
  for (int i = 0; i < 4; ++i) out[i] = kAlphabet[values[i] & 0x3F];
  if (group->count < 3) out[3] = '=';
  if (group->count < 2) out[2] = '=';
}

uint32_t Base64Coder::DecodeGroup(const Base64Group* group, uint8_t* out) {
  JoinGroup(out, group->values);
  uint32_t below = 0;
  for (int i = 0; i < 3; ++i) below += out[i] < 255 ? 1 : 0;
  return below;
}

bool Base64Coder::EncodeBytes(const uint8_t* data, size_t size) {
  m_uiEncodedLength = 0;
  const size_t groups = size / 3 + (size % 3 ? 1 : 0);
  if (groups > UINT32_MAX / 4 || (size && !data) || !LoadDecoded(data, size) ||
      !ReserveEncoded(groups * 4 + 1)) {
    m_uiDecodedLength = m_uiEncodedLength = 0;
    return false;
  }
  for (size_t i = 0; i < size; i += 3) {
    Base64Group group{{0, 0, 0, 0}, uint8_t(size - i < 3 ? size - i : 3)};
    std::memcpy(group.values, data + i, group.count);
    EncodeGroup(&group, m_pEncoded.get() + m_uiEncodedLength);
    m_uiEncodedLength += 4;
  }
  return true;
}

bool Base64Coder::DecodeText(const char* text, size_t length) {
  return DecodeChars(text, length);
}

bool Base64Coder::DecodeText(const wchar_t* text) {
  return DecodeChars(text, text ? std::wcslen(text) : 0);
}

bool Base64Coder::DecodeChars(const char* text, size_t length) {
  return (length == 0 || text) && LoadEncoded(text, length) && DecodeLoaded();
}

bool Base64Coder::DecodeChars(const wchar_t* text, size_t length) {
  return (length == 0 || text) && LoadEncoded(text, length) && DecodeLoaded();
}

// Decodes the loaded text. Each group of four characters gives three bytes,
// one fewer per padding character at its end; a last group of fewer than four
// characters gives one byte fewer than it has (a lone character gives none).
// Padding anywhere else has no sound reading and refuses the whole text.
bool Base64Coder::DecodeLoaded() {
  const size_t n = m_uiEncodedLength;
  if (n / 4 * 3 + 3 > UINT32_MAX || !ReserveDecoded(n / 4 * 3 + 3)) {
    m_uiDecodedLength = 0;
    return false;
  }
  for (size_t i = 0; i < n; i += 4) {
    const size_t count = n - i < 4 ? n - i : 4;
    Base64Group group{{0, 0, 0, 0}, uint8_t(count)};
    size_t data = 0;  // characters before the first padding
    while (data < count && kDecodeTable[uint8_t(m_pEncoded[i + data])] != kPadding) {
      group.values[data] = kDecodeTable[uint8_t(m_pEncoded[i + data])];
      ++data;
    }
    bool sound = data == count || data >= 2;
    for (size_t k = data; k < count; ++k)
      sound = sound && kDecodeTable[uint8_t(m_pEncoded[i + k])] == kPadding;
    if (!sound) {
      m_uiDecodedLength = 0;
      return false;
    }
    DecodeGroup(&group, m_pDecoded.get() + m_uiDecodedLength);
    m_uiDecodedLength += data >= 2 ? data - 1 : 0;
  }
  return true;
}

const uint8_t* Base64Coder::GetDecodedData(uint32_t* length) const {
  if (length) *length = uint32_t(m_uiDecodedLength);
  return m_pDecoded.get();
}

const char* Base64Coder::GetEncodedText(uint32_t* length) const {
  if (length) *length = uint32_t(m_uiEncodedLength);
  return m_pEncoded.get();
}
