#include "jp2/j2k_header_markers.h"

#include "jp2/big_endian.h"

namespace kv::detail {

namespace {

// Every marker the codec has a place for, and the headers it reads it in.
struct KnownMarker {
  uint16_t marker;
  bool main;
  bool tile_part;
};

constexpr KnownMarker kKnownMarkers[] = {
    {0xFF90, true, false},   // SOT
    {0xFF52, true, true},    // COD
    {0xFF53, true, true},    // COC
    {0xFF5E, true, true},    // RGN
    {0xFF5C, true, true},    // QCD
    {0xFF5D, true, true},    // QCC
    {0xFF5F, true, true},    // POC
    {0xFF51, false, false},  // SIZ, read only right after SOC
    {0xFF55, true, false},   // TLM
    {0xFF57, true, false},   // PLM
    {0xFF58, false, true},   // PLT
    {0xFF60, true, false},   // PPM
    {0xFF61, false, true},   // PPT
    {0xFF91, false, false},  // SOP, in packet data only
    {0xFF63, true, false},   // CRG
    {0xFF64, true, true},    // COM
    {0xFF74, true, true},    // MCT
    {0xFF78, true, false},   // CBD
    {0xFF50, true, false},   // CAP
    {0xFF59, true, false},   // CPF
    {0xFF75, true, true},    // MCC
    {0xFF77, true, true},    // MCO
};

}  // namespace

J2kMarkerRole J2kMarkerIn(uint16_t marker, J2kHeader header) {
  for (const KnownMarker& known : kKnownMarkers) {
    if (known.marker != marker) continue;
    const bool read = header == J2kHeader::kMain ? known.main : known.tile_part;
    return read ? J2kMarkerRole::kRead : J2kMarkerRole::kMisplaced;
  }
  return J2kMarkerRole::kUnknown;
}

int64_t J2kMarkerAfterUnknown(CodestreamWindow& window, int64_t pos) {
  for (int64_t at = pos + 2;; at += 2) {
    uint8_t value[2];
    if (!window.Read(at, value, 2)) return -1;
    const uint16_t marker = LoadBE16(value);
    if (marker < 0xFF00) continue;
    switch (J2kMarkerIn(marker, J2kHeader::kMain)) {
      case J2kMarkerRole::kRead:
        return at;
      case J2kMarkerRole::kMisplaced:
        return -1;
      case J2kMarkerRole::kUnknown:
        break;
    }
  }
}

}  // namespace kv::detail
