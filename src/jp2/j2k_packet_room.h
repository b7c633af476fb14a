#pragma once

#include "jp2/j2k_codec.h"
#include "jp2/j2k_main_header.h"

namespace kv::detail {

// Whether a code-stream has room for the packets its headers declare: every
// packet of every precinct, resolution, component, layer and tile takes at
// least one byte, its header (an empty packet's header is one byte too),
// either in the tile-parts or packed in PPM and PPT marker segments. The
// codec sets up every code-block of a tile before it reads the tile's
// packets: a code-stream of a few bytes can make it allocate for millions.
//
// Reads the source from the end of the SIZ segment (header, as read) and
// leaves it there again. 0 when there is room, or when the source cannot
// seek or does not know its length, or when the headers are of a kind left
// to the codec to judge (progression order changes, extensions, segments
// that do not parse); -9 when the bytes cannot hold the packets.
int CheckJ2kPacketRoom(kdu_compressed_source& source, const SKvJ2kMainHeader& header);

}  // namespace kv::detail
