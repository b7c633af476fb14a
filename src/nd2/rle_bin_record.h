#pragma once

// Stored form of a run-length object set: the record (a 28-byte header of
// seven 32-bit little-endian words: version, width, height, object count,
// data size, last object, caller bytes; then the object records exactly as
// they lie in memory) and the blob a file keeps per plane and layer (the
// record's 32-bit length, then the record as a zlib stream). Version 3 is
// written; versions 1 and 2, whose objects carry 13 and 8 extra bytes after
// their header, are read.
//
// Records come from files: loading checks every count, size, offset, row
// and span against the bytes present and the frame (see CheckObjects in
// rle_bin_detail.h) and refuses anything else with -9.

#include <cstdint>

#include "nd2/rle_bin.h"

constexpr uint32_t KV_RLEBIN_RECORD_VERSION = 3;
constexpr uint32_t KV_RLEBIN_RECORD_HEADER = 28;
// Largest record a blob may claim (a stream also never inflates past 1032
// times its length).
constexpr uint64_t KV_RLEBIN_MAX_RECORD = uint64_t(1) << 30;

// Writes the version-3 record of the set to out (when not null) and returns
// its length; a run-form set is written as its labelled object-form copy.
// 0 when that copy cannot be made or the record would pass 32-bit sizes.
uint64_t KV_RleBinSerialize(const SKvRleBin* set, uint8_t* out);
// Loads a record of version 1, 2 or 3 into an object-form set (frame, caller
// bytes and objects from the record; uiColor 0xFF000000, or a version-1
// object's colour). 0; -4 for a null set; -9 for a damaged record or a
// run-form set: the set unchanged when the header is refused, without
// objects when the objects are.
int KV_RleBinDeserialize(SKvRleBin* set, const uint8_t* data, uint64_t size);
// The object count of a record: -9 for fewer than 4 bytes or a count the
// bytes cannot hold; -1 for another version or fewer than 28 bytes.
int KV_RleBinGetObjectCount(const uint8_t* data, uint64_t size);
// Sets the flags of every object of a stored record in place:
// flags = (flags & ~mask) | (value & mask); *changed tells whether any
// changed. 0; -9 for fewer than 4 bytes or objects that do not lie inside
// the record (nothing changed then); -1 for another version.
int KV_RleBinSetRecordFlags(uint8_t* data, uint64_t size, uint32_t mask, uint32_t value,
                            bool* changed);

// The blob of the set at zlib level `level` as a library block (the caller
// frees it); null and *outSize 0 on failure. reserved has no effect.
uint8_t* KV_RleBinToZip(const SKvRleBin* set, int32_t level, uint32_t reserved, uint64_t* outSize);
// The blob of any block of fewer than 2^32 bytes.
uint8_t* KV_RleBinZipBuffer(const uint8_t* data, uint64_t size, int32_t level, uint32_t reserved,
                            uint64_t* outSize);
// The record of a blob as a library block with its inflated length; null and
// *outSize 0 when the blob is short, claims 0 or too many bytes, or does not
// inflate within the claimed size.
uint8_t* KV_RleBinUnzip(uint32_t reserved, const uint8_t* blob, uint64_t blobSize, uint64_t* outSize);
// Loads the set from a blob. 0; -4 for a null set; -3 out of memory; -9 for
// a damaged blob or record or a run-form set. On failure the set keeps its
// frame and holds no objects.
int KV_RleBinFromZip(SKvRleBin* set, uint32_t reserved, const uint8_t* blob, uint64_t blobSize);
