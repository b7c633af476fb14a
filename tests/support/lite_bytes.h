#pragma once

#include <cstdint>
#include <vector>

class CKvLiteVariantR;
class CKvLiteVariantW;

// Lite-variant documents as plain bytes, for fixtures and damaged copies.
namespace kvtest {

using Bytes = std::vector<uint8_t>;

// The writer's document (its open levels closed).
Bytes Finish(CKvLiteVariantW& writer);
// The reader's used bytes.
Bytes DataOf(const CKvLiteVariantR& reader);
// Puts a copy of bytes into reader, read position 0, top level.
void Load(CKvLiteVariantR& reader, const Bytes& bytes);
// The same document with every level in the legacy form (type 10, offsets
// counted from the start of the data), as older files hold it.
Bytes ToLegacy(const Bytes& current);

}  // namespace kvtest
