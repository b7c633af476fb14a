#pragma once

#include <cstdint>

#include "jp2/j2k_codestream_window.h"

namespace kv::detail {

// The headers of a code-stream: the main header and the tile-part headers.
enum class J2kHeader { kMain, kTilePart };

// What the codec makes of a marker in a header: a segment it reads there,
// a marker it knows but refuses there, or one it does not know.
enum class J2kMarkerRole { kRead, kMisplaced, kUnknown };

// The role of marker in header, as the codec (OpenJPEG 2.5) has it. SOT
// ends the main header; SOD, which ends a tile-part header, is the caller's
// to look for.
J2kMarkerRole J2kMarkerIn(uint16_t marker, J2kHeader header);

// Where the codec reads on after a marker it does not know at pos in the
// main header: it takes no length from the segment but steps on two bytes
// at a time from pos + 2 to the first value of 0xFF00 or more that is a
// marker it knows. That marker's offset, or -1 where the codec refuses
// the header (the marker found is misplaced, or none is found).
int64_t J2kMarkerAfterUnknown(CodestreamWindow& window, int64_t pos);

}  // namespace kv::detail
