#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CKvByteArray;
class CKvVariant;

namespace kvtest {

// An image file reduced to its custom-data operations, with the arguments
// and results the library's files give them: names must not be null (nor
// empty where a file refuses them), absent entries answer -13. Variants are
// kept as their UTF-8 variant XML documents, as ND2 files keep them.
class FakeImageFile {
 public:
  using Bytes = std::vector<uint8_t>;

  // Output side.
  int SetCustomData(const wchar_t* name, const void* data, uint64_t size);
  int SetCustomDataVar(const wchar_t* name, const CKvVariant* variant);
  // Input side.
  int GetCustomData(const wchar_t* name, CKvByteArray* out);
  int GetCustomDataVar(const wchar_t* name, CKvVariant* out);
  int GetCustomDataSeq(const wchar_t* name, uint32_t sequence, CKvByteArray* out);

  std::map<std::wstring, Bytes> blocks;
  std::map<std::pair<std::wstring, uint32_t>, Bytes> sequenceBlocks;
  std::map<std::wstring, std::string> variants;
  // Stores under these names fail with the given code.
  std::map<std::wstring, int> failingStores;
  // Names in the order the stores were asked for.
  std::vector<std::wstring> storeOrder;
};

}  // namespace kvtest
