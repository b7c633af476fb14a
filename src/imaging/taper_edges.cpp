// Border tapering of 8- and 16-bit pictures.

#include "imaging/integer_plane.h"
#include "imaging/taper_core.h"
#include "imaging/taper_crop.h"

using namespace kv::detail;

namespace {

template <class T>
void Taper(SKvPicBuf* plane, int64_t t) {
  // Pictures with the wrong sample size or without room for their rows are left untouched.
  if (!HoldsSamples<T>(plane) || !PicHolds(plane)) return;
  // The byte stride becomes a sample stride: 1000 bytes of 16-bit samples give 500.
  TaperEdges(static_cast<T*>(plane->pData), plane->uiWidthBytes / sizeof(T), plane->uiComp,
             plane->uiWidth, plane->uiHeight, t);
}

}  // namespace

void KV_TaperEdges8(SKvPicBuf* plane, int32_t t) {
  Taper<uint8_t>(plane, t);
}

void KV_TaperEdges16(SKvPicBuf* plane, int32_t t) {
  Taper<uint16_t>(plane, t);
}

void KV_PicBufTaperEdges(SKvPicBuf* plane, uint32_t t) {
  if (!plane) return;
  // BySampleType picks the sample type from the depth; the unsigned t is passed to Taper
  // unchanged.
  BySampleType(plane->uiBpc, [&](auto sample) { Taper<decltype(sample)>(plane, t); });
}
