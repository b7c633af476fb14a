/*
 * Writes a test JPEG 2000 code-stream byte by byte from a J2kStreamSpec. BuildJ2kStream emits SOC,
 * SIZ, the COD from CodSegment, QCD, any extra main-header segments and PPM, each tile-part with
 * its SOT, then EOC. AddEmptyTileParts fills in tile-parts before the build. All numbers are
 * written big-endian through Put16 and Put32.
 */
#include "support/j2k_stream_builder.h"

namespace kvtest {

namespace {

// Keeps the low 16 bits of v, high byte first.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}

// A marker segment: the marker, its length and its parameters.
void Segment(std::vector<uint8_t>& b, uint16_t marker, const std::vector<uint8_t>& parameters) {
  Put16(b, marker);
  // The length field counts itself but not the marker: 5 parameter bytes give 7.
  Put16(b, uint32_t(parameters.size() + 2));
  b.insert(b.end(), parameters.begin(), parameters.end());
}

std::vector<uint8_t> CodParameters(const J2kStreamSpec& s) {
  // Scod bit 0 says that precinct sizes follow; without them the largest precincts apply.
  std::vector<uint8_t> p = {uint8_t(s.precincts.empty() ? 0 : 1), 0};  // Scod, LRCP
  Put16(p, s.layers);
  p.push_back(0);  // no component transform
  p.push_back(s.levels);
  // COD stores the code-block exponent less 2, so block_log2 6 (64-point blocks) is written as 4.
  p.push_back(uint8_t(s.block_log2 - 2));
  p.push_back(uint8_t(s.block_log2 - 2));
  p.push_back(0);  // code-block style
  p.push_back(1);  // reversible 5-3
  p.insert(p.end(), s.precincts.begin(), s.precincts.end());
  return p;
}

}  // namespace

std::vector<uint8_t> BuildJ2kStream(const J2kStreamSpec& s) {
  std::vector<uint8_t> b;
  Put16(b, 0xFF4F);
  std::vector<uint8_t> siz;
  // Rsiz 0. Then come Xsiz, Ysiz, XOsiz and YOsiz as given, the tile size (the whole image when
  // 0), and a zero tile offset.
  Put16(siz, 0);
  for (uint32_t v : {s.width, s.height, s.x0, s.y0, s.tile_width ? s.tile_width : s.width,
                     s.tile_height ? s.tile_height : s.height, 0u, 0u})
    Put32(siz, v);
  Put16(siz, s.components);
  for (uint16_t c = 0; c < s.components; ++c)
    siz.insert(siz.end(), {uint8_t(s.precision - 1), s.sampling, s.sampling});
  Segment(b, 0xFF51, siz);
  const std::vector<uint8_t> cod = CodSegment(s);
  b.insert(b.end(), cod.begin(), cod.end());
  // No quantization: one exponent per sub-band, enough for every level.
  std::vector<uint8_t> qcd = {0x40};
  // Each byte holds exponent 10 in its top five bits. There are 3 sub-bands per level plus the
  // lowest one: 2 levels give 7 bytes.
  for (uint32_t band = 0; band < 3u * s.levels + 1; ++band) qcd.push_back(uint8_t(10 << 3));
  Segment(b, 0xFF5C, qcd);
  b.insert(b.end(), s.main_segments.begin(), s.main_segments.end());
  if (!s.ppm.empty()) {
    std::vector<uint8_t> ppm = {0};  // Zppm
    Put32(ppm, uint32_t(s.ppm.size()));
    ppm.insert(ppm.end(), s.ppm.begin(), s.ppm.end());
    Segment(b, 0xFF60, ppm);
  }
  for (const J2kStreamSpec::TilePart& part : s.tile_parts) {
    std::vector<uint8_t> header = part.segments;
    if (!part.ppt.empty()) {
      std::vector<uint8_t> ppt = {0};  // Zppt
      ppt.insert(ppt.end(), part.ppt.begin(), part.ppt.end());
      Segment(header, 0xFF61, ppt);
    }
    std::vector<uint8_t> sot;
    Put16(sot, part.tile);
    // Psot counts the 12-byte SOT segment, the header, the 2-byte SOD and the body: an empty
    // header and a 4-byte body give 18. An explicit psot overrides this, and no_length writes 0.
    Put32(sot, part.psot.value_or(part.no_length ? 0 : uint32_t(12 + header.size() + 2 +
                                                                 part.body.size())));
    sot.insert(sot.end(), {0, part.parts});  // TPsot, TNsot
    Segment(b, 0xFF90, sot);
    b.insert(b.end(), header.begin(), header.end());
    Put16(b, 0xFF93);
    b.insert(b.end(), part.body.begin(), part.body.end());
  }
  Put16(b, 0xFFD9);
  return b;
}

std::vector<uint8_t> CodSegment(const J2kStreamSpec& spec) {
  std::vector<uint8_t> b;
  Segment(b, 0xFF52, CodParameters(spec));
  return b;
}

void AddEmptyTileParts(J2kStreamSpec& spec, uint32_t tiles, uint32_t bytes) {
  for (uint32_t t = 0; t < tiles; ++t) {
    J2kStreamSpec::TilePart part;
    part.tile = uint16_t(t);
    // Zero bytes of body read as empty packet headers.
    part.body.assign(bytes, 0);
    spec.tile_parts.push_back(part);
  }
}

}  // namespace kvtest
