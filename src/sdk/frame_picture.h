#pragma once

// A picture handed over as a frame: checked against the file's frame format,
// and read at its own row layout into the rows the writer reads.

#include <cstdint>
#include <vector>

struct SKvImageAttributes;
struct SKvPictureDesc;

namespace kv::detail {

// 0 when the picture holds a frame of the file's format. -9 for a picture
// without pixel data, with rows shorter than its width's samples or fewer
// bytes than its rows; -4 for a width, height, component count or bits
// other than the file's (bits in memory); -2 for samples that pictures and
// files keep in different bytes (17 to 24 bits, 33 to 56).
int CheckFramePicture(const SKvPictureDesc& picture, const SKvImageAttributes& file);

// The checked picture's pixels in rows of rowBytes, starting on a sample's
// boundary (see RelaidRows). Null when rowBytes cannot hold the samples of
// a row.
const uint8_t* FramePlane(const SKvPictureDesc& picture, uint64_t rowBytes,
                          std::vector<uint8_t>* scratch);

// The picture's own block when its rows are of rowBytes and it starts on a
// boundary of align bytes (the samples are then read in place); else a copy
// in scratch of the first rowData bytes of each row, at the start of rows of
// rowBytes, the rest zero. The picture holds its rows; rowData <= rowBytes.
const uint8_t* RelaidRows(const SKvPictureDesc& picture, uint64_t rowData, uint64_t rowBytes,
                          uint32_t align, std::vector<uint8_t>* scratch);

}  // namespace kv::detail
