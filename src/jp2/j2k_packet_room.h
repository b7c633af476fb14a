#pragma once

#include "jp2/j2k_codec.h"
#include "jp2/j2k_main_header.h"

namespace kv::detail {

// Whether a code-stream has room for the packets and code-blocks its
// headers declare. Every packet of every precinct, resolution, component,
// layer and tile takes at least one byte, its header (an empty packet's
// header is one byte too), either in the tile-parts or packed in PPM and
// PPT marker segments. The codec sets up every code-block of a tile before
// it reads the tile's packets, whatever they hold: a code-stream of a few
// bytes could make it allocate for millions, so the code-blocks of all
// tiles may number at most limits.iCodeBlocksFloor and
// limits.iCodeBlocksPerByte for each byte of the code-stream.
//
// Reads the source from the end of the SIZ segment (header, as read) and
// leaves it there again; from a source that cannot seek it reads the rest
// of the code-stream into header.bytes first. The headers are read as the
// codec reads them, markers it does not know stepped over as it steps over
// them, and so are the tile-parts, as far as it reads them. 0 when there is
// room, or when the source does not know its length (the codec then reads
// no tile); -9 when the bytes cannot hold the packets (packets a progression
// order change or extensions may code otherwise left to the codec), the
// code-blocks pass the budget, the codec would refuse the main header, or
// the walk cannot tell where the codec reads on.
int CheckJ2kPacketRoom(kdu_compressed_source& source, SKvJ2kMainHeader& header,
                       const SKvJ2kDecodeLimits& limits);

}  // namespace kv::detail
