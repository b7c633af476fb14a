#pragma once

#include <openjpeg.h>

#include "jp2/opj_streams.h"
#include "jp2/opj_tile_plan.h"

namespace kv::detail {

// Decodes the tiles of plan whole, on plan.workers threads (the caller's
// among them; every other one is joined before this returns), each with an
// OpenJPEG codec of its own reading shared, at discard_levels levels
// dropped, and copies the part of each that lies in the region into the
// component planes of image: the image the first codec read the header
// into, sized for the region by its opj_set_decode_area. The planes are
// allocated here and every sample of them is written.
// 0; -3 when out of memory; -9 when any tile fails (the other workers stop
// taking tiles) or does not decode into planes that fill the region. On
// failure the planes are freed, so that the first codec can decode the
// region itself. An exception that the source threw is rethrown.
int DecodeOpjTiles(const SKvOpjTilePlan& plan, OpjSharedSource& shared, int32_t discard_levels,
                   opj_image_t& image);

}  // namespace kv::detail
