#pragma once

// Fixed-size acquisition-data blocks that programs keep in ND2 files as
// custom data of fixed names. Their contents are bytes to the library, except
// that older STORM blocks are upgraded to the version 3 layout when read.

#include <cstdint>

class IKvInputImageFile;
class IKvOutputImageFile;

// "TarvoSimAcqDataV1_0".
struct alignas(8) SKvSimAcqData {
  uint8_t aBytes[2056];
};
// "TarvoStormAcqDataV3_0"; starts with the u32 version 3.
struct alignas(8) SKvStormAcqData {
  uint8_t aBytes[28600];
};
// "TarvoStormAcqDataV2_0"; version 1 ("TarvoStormAcqDataV1_0") is its first
// 2944 bytes.
struct alignas(8) SKvStormAcqDataV2 {
  uint8_t aBytes[7192];
};
static_assert(sizeof(SKvSimAcqData) == 2056);
static_assert(sizeof(SKvStormAcqData) == 28600);
static_assert(sizeof(SKvStormAcqDataV2) == 7192);

constexpr uint32_t KV_STORM_ACQ_DATA_V1_SIZE = 2944;

// The block through the reader: the reader's failure, -1 for a stored block
// of another size (out unchanged), else 0.
int ReadSimAcqData(SKvSimAcqData* out, IKvInputImageFile* file);
int WriteSimAcqData(IKvOutputImageFile* file, const SKvSimAcqData* data);
// The newest stored version, upgraded to version 3 (out zeroed first): -1 for
// a block of the wrong size, the reader's failure when no version is stored.
int ReadStormAcqData(SKvStormAcqData* out, IKvInputImageFile* file);
int WriteStormAcqData(IKvOutputImageFile* file, const SKvStormAcqData* data);
// Version 3 in out's version field; every field of in to its place in out
// (arrays into their first entries); the rest of out stays.
void UpgradeStormAcqData(const SKvStormAcqDataV2* in, SKvStormAcqData* out);
