/*
 * Reads and writes fixed-size acquisition blocks as custom data under fixed names, and a stored
 * block must match its struct's size exactly. Reading the STORM block tries version 3, then
 * version 2, then version 1. An older block is turned into the version 3 layout by copying each
 * field to its new offset through a table of moves.
 */
#include "sdk/acq_data_blocks.h"

#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/image_file.h"
#include "nd2/little_endian.h"

namespace {

constexpr wchar_t kSimName[] = L"TarvoSimAcqDataV1_0";
constexpr wchar_t kStormV3Name[] = L"TarvoStormAcqDataV3_0";
constexpr wchar_t kStormV2Name[] = L"TarvoStormAcqDataV2_0";
constexpr wchar_t kStormV1Name[] = L"TarvoStormAcqDataV1_0";

// Where each field of the version 2 layout lies in version 3 and how many
// bytes it takes in version 2 (the version 3 arrays have room for 32 or 64
// entries where version 2 has 8 or 16).
struct FieldMove {
  uint32_t v3Offset;
  uint32_t v2Offset;
  uint32_t bytes;
};
// Each move copies bytes from v2Offset in the older block to v3Offset in the newer one. For
// example, {152, 56, 8 * 32} copies 256 bytes, and the rest of the larger version 3 array keeps
// whatever out already held.
constexpr FieldMove kStormMoves[] = {
    {8, 8, 8},
    {16, 16, 4},
    {20, 20, 8 * 4},
    {152, 56, 8 * 32},
    {1176, 312, 8 * 32},
    {2200, 568, 8 * 4},
    {2328, 600, 8 * 8},
    {2584, 664, 8 * 8},
    {2840, 728, 8 * 8},
    {3096, 792, 8 * 8},
    {3352, 856, 8 * 4},
    {3480, 888, 8 * 256},
    {11672, 2936, 4},
    {11680, 2944, 8},
    {11688, 2952, 8},
    {11696, 2960, 4},
    {11700, 2964, 16 * 4},
    {11956, 3028, 16 * 4},
    {12212, 3092, 16 * 256},
};

// The bytes of a stored block into out: -1 unless there are exactly size.
int CopyBlock(const CKvByteArray& bytes, void* out, uint64_t size) {
  // A stored block of any other size, larger or smaller, is refused, and out is left untouched.
  if (bytes.GetSize() != size) return KV_ERR_FAIL;
  std::memcpy(out, bytes.GetData(), size);
  return KV_OK;
}

// The stored block of name: the reader's failure, else CopyBlock.
int ReadBlock(IKvInputImageFile* file, const wchar_t* name, void* out, uint64_t size) {
  CKvByteArray bytes(1024);
  const int rc = file->GetCustomData(name, &bytes);
  return rc != KV_OK ? rc : CopyBlock(bytes, out, size);
}

}  // namespace

int ReadSimAcqData(SKvSimAcqData* out, IKvInputImageFile* file) {
  if (out == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  return ReadBlock(file, kSimName, out->aBytes, sizeof out->aBytes);
}

int WriteSimAcqData(IKvOutputImageFile* file, const SKvSimAcqData* data) {
  if (file == nullptr || data == nullptr) return KV_ERR_ARGUMENT;
  return file->SetCustomData(kSimName, data->aBytes, sizeof data->aBytes);
}

int ReadStormAcqData(SKvStormAcqData* out, IKvInputImageFile* file) {
  if (out == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  // Zeroed first, so a failed read leaves out all zeros, and after an upgrade every version 3 byte
  // that no move reaches is zero.
  std::memset(out->aBytes, 0, sizeof out->aBytes);
  CKvByteArray newest(1024);
  if (file->GetCustomData(kStormV3Name, &newest) == KV_OK)
    return CopyBlock(newest, out->aBytes, sizeof out->aBytes);
  SKvStormAcqDataV2 older{};
  CKvByteArray second(1024);
  // A version 2 block of the wrong size gives -1 without trying version 1. A version 1 block fills
  // only the first 2944 bytes of older, so moves that read beyond them, such as {11680, 2944, 8},
  // copy the zeros of older's initializer.
  const int rc = file->GetCustomData(kStormV2Name, &second) == KV_OK
                     ? CopyBlock(second, older.aBytes, sizeof older.aBytes)
                     : ReadBlock(file, kStormV1Name, older.aBytes, KV_STORM_ACQ_DATA_V1_SIZE);
  if (rc != KV_OK) return rc;
  UpgradeStormAcqData(&older, out);
  return KV_OK;
}

int WriteStormAcqData(IKvOutputImageFile* file, const SKvStormAcqData* data) {
  if (file == nullptr || data == nullptr) return KV_ERR_ARGUMENT;
  return file->SetCustomData(kStormV3Name, data->aBytes, sizeof data->aBytes);
}

void UpgradeStormAcqData(const SKvStormAcqDataV2* in, SKvStormAcqData* out) {
  if (in == nullptr || out == nullptr) return;
  kv::detail::StoreLE32(out->aBytes, 3);
  for (const FieldMove& move : kStormMoves)
    std::memcpy(out->aBytes + move.v3Offset, in->aBytes + move.v2Offset, move.bytes);
}
