/*
 * Builds and parses the chunk keys of ND2 files: a family prefix, then for indexed families the
 * sequence index in decimal, then a closing '!'. Parsing accepts only the prefix, decimal digits
 * that fit 32 bits, and the '!'. Custom-data keys take the name in UTF-8, which must not contain
 * '!' (and, when writing, not '|' either), and are finally judged by the container's key rule.
 */
#include "nd2/nd2_chunk_names.h"

#include <charconv>
#include <utility>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "nd2/chunk_format.h"

namespace kv::detail {

namespace {

std::string WithIndex(std::string_view family, uint32_t seq) {
  // Sixteen characters hold any 32-bit value, which has at most 10 digits; e.g. "ImageDataSeq|"
  // with seq 42 gives "ImageDataSeq|42!".
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, seq).ptr;
  std::string name(family);
  name.append(digits, end);
  name += '!';
  return name;
}

}  // namespace

std::string ImageDataSeqChunkName(uint32_t seq) {
  return WithIndex("ImageDataSeq|", seq);
}

std::string ImageMetadataSeqChunkName(uint32_t seq, bool lite) {
  return WithIndex(lite ? "ImageMetadataSeqLV|" : "ImageMetadataSeq|", seq);
}

std::string ImageCalibrationChunkName(uint32_t seq) {
  return WithIndex("ImageCalibration|", seq);
}

namespace {

bool ParseIndexedName(std::string_view name, std::string_view prefix, uint32_t* seq) {
  // At least one digit and the '!' must follow the prefix.
  if (name.size() < prefix.size() + 2 || name.substr(0, prefix.size()) != prefix ||
      name.back() != '!')
    return false;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
  // No sign or space may lead, and the end check below refuses anything after the digits; e.g.
  // "ImageDataSeq|7x!" is refused, while "ImageDataSeq|007!" parses as 7.
  if (digits.front() < '0' || digits.front() > '9') return false;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // An index too large for 32 bits fails here with an out-of-range error.
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  *seq = value;
  return true;
}

}  // namespace

bool ParseImageDataSeqChunkName(std::string_view name, uint32_t* seq) {
  return ParseIndexedName(name, "ImageDataSeq|", seq);
}

bool ParseImageMetadataSeqChunkName(std::string_view name, bool lite, uint32_t* seq) {
  return ParseIndexedName(name, lite ? "ImageMetadataSeqLV|" : "ImageMetadataSeq|", seq);
}

int CustomDataChunkName(KvCustomDataFamily family, const wchar_t* name, uint32_t seq, bool writing,
                        std::string* out) {
  CKvStringA encoded;
  if (out == nullptr || name == nullptr || name[0] == 0 || !KV_WcsToUtf8(name, encoded))
    return KV_ERR_ARGUMENT;
  const std::string utf8(encoded.GetString(), encoded.GetLength());
  if (utf8.find('!') != std::string::npos) return KV_ERR_ARGUMENT;
  // '|' is refused only when writing; a read still looks up the key with it.
  if (writing && utf8.find('|') != std::string::npos) return KV_ERR_ARGUMENT;
  std::string key;
  switch (family) {
    case KvCustomDataFamily::Bytes:
      key = "CustomData|" + utf8 + "!";
      break;
    case KvCustomDataFamily::BytesSeq:
      // E.g. name "x" and seq 3 give "CustomDataSeq|x|3!".
      key = WithIndex("CustomDataSeq|" + utf8 + "|", seq);
      break;
    case KvCustomDataFamily::Variant:
      key = "CustomDataVar|" + utf8 + "!";
      break;
    case KvCustomDataFamily::VariantSeq:
      key = WithIndex("CustomDataVarSeq|" + utf8 + "|", seq);
      break;
  }
  // The container's own rule is the last word: a name taken here is never
  // one the container refuses later.
  if (writing && CheckChunkKeyForWriting(key) != KV_OK) return KV_ERR_ARGUMENT;
  *out = std::move(key);
  return KV_OK;
}

bool IsWritableCustomDataName(const wchar_t* name) {
  std::string key;
  // Judges the name by the plain custom-data key, with the writing checks applied.
  return CustomDataChunkName(KvCustomDataFamily::Bytes, name, 0, true, &key) == KV_OK;
}

}  // namespace kv::detail
