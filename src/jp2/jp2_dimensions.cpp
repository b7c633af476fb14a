/*
 * Reads, checks and writes the JP2 image header box and bits-per-component box, and backs the
 * jp2_dimensions handle. Reading calls parse_ihdr first, then parse_bpcc when ihdr's depth byte
 * was 0xFF, then finalize. finalize rejects the record if any depth is still 0. Depths are stored
 * signed, negative for signed samples. Writers fill the record through init and set_precision, and
 * save_boxes writes a single shared depth byte, or 0xFF plus a bpcc box when the depths differ.
 */
#include "jp2/jp2_dimensions.h"

#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

constexpr int32_t kMaxComponents = 16384;
constexpr int32_t kMaxDepth = 38;

// The bit-depth byte of 'ihdr', 'bpcc' and 'pclr': bit 7 signed, low bits
// depth - 1.
int32_t DepthFromByte(uint8_t value) {
  const int32_t depth = (value & 0x7F) + 1;
  return (value & 0x80) != 0 ? -depth : depth;
}

// Inverse of DepthFromByte: 12 gives 0x0B and -16 gives 0x8F. The depth must be nonzero.
uint8_t ByteFromDepth(int32_t depth) {
  return depth < 0 ? uint8_t(0x80 | (-depth - 1)) : uint8_t(depth - 1);
}

}  // namespace

void j2_dimensions::parse_ihdr(jp2_local_input_box& ihdr) {
  // A nonzero component count means a header was already parsed or initialized, so a second ihdr
  // is an error.
  if (num_components != 0) jp2_error("JP2 file contains multiple image header (ihdr) boxes!");
  jp2_require(ihdr.get_box_type() == j2_image_header_box,
              "ihdr->get_box_type() == j2_image_header_box");
  uint32_t rows = 0, columns = 0;
  uint16_t components = 0;
  uint8_t bytes[4];
  // The fields are height, width and component count, then four bytes: depth, compression type,
  // colour-space-unknown flag and rights flag.
  if (!ihdr.read(rows) || !ihdr.read(columns) || !ihdr.read(components) || ihdr.read(bytes, 4) != 4)
    jp2_error("Malformed image header box (ihdr) found in JP2 file.  Not all fields were present.");
  if (!ihdr.close())
    jp2_error(
        "Malformed image header box (ihdr) found in JP2 file.  The box appears to be too long.");
  const uint8_t bpc = bytes[0], compression = bytes[1], unknown = bytes[2], rights = bytes[3];
  // The compression byte must be 7 and both flag bytes 0 or 1. A depth byte of 0xFF defers depths
  // to bpcc; any other depth byte must hold at most 37 in its low seven bits, which is 38 bits.
  if (components < 1 || components > kMaxComponents || compression != 7 || unknown > 1 ||
      rights > 1 || (bpc != 0xFF && (bpc & 0x7F) > kMaxDepth - 1))
    jp2_error(
        "Malformed image header box (ihdr) found in JP2 file.  The box contains fields which do "
        "not conform to their legal range.");
  // The sizes are stored as int32_t, so values from 2^31 up are refused.
  if (rows >= 0x80000000u || columns >= 0x80000000u)
    jp2_error(
        "Sorry: Cannot process JP2 files whose image header box contains height and width values "
        "larger than 2^{31}-1.");
  height = int32_t(rows);
  width = int32_t(columns);
  num_components = components;
  colour_space_unknown = unknown != 0;
  ipr = rights != 0;
  // With 0xFF every depth stays 0 until bpcc supplies it.
  bit_depths.assign(size_t(components), bpc == 0xFF ? 0 : DepthFromByte(bpc));
}

void j2_dimensions::parse_bpcc(jp2_local_input_box& bpcc) {
  for (int32_t c = 0; c < num_components; ++c) {
    // A nonzero depth means ihdr already gave one, which makes bpcc illegal. The loop reads
    // exactly one byte per component.
    if (bit_depths[size_t(c)] != 0)
      jp2_error(
          "Encountered an illegal bits per component (bpcc) box in a JP2 header box.  The bpcc "
          "box is legal only if the image header box does not specify bit-depth information.");
    uint8_t value = 0;
    if (bpcc.read(&value, 1) != 1)
      jp2_error(
          "Malformed bits per component (bpcc) box found in JP2 file.  The box contains "
          "insufficient bit-depth specifiers.");
    if ((value & 0x7F) > kMaxDepth - 1)
      jp2_error(
          "Malformed bits per component (bpcc) box found in JP2 file.  The box contains an "
          "illegal bit-depth specifier.  Bit depths may not exceed 38 bits per sample.");
    bit_depths[size_t(c)] = DepthFromByte(value);
  }
  // close fails when bytes remain unread, that is, when there are more specifiers than components.
  if (!bpcc.close())
    jp2_error(
        "Malformed bits per component (bpcc) box found in JP2 file.  The box appears to be too "
        "long.");
}

// Runs after all header sub-boxes. It catches a missing ihdr, and an ihdr with 0xFF that had no
// bpcc following it.
void j2_dimensions::finalize() {
  bool valid = num_components >= 1 && num_components <= kMaxComponents &&
               bit_depths.size() == size_t(num_components);
  for (size_t c = 0; valid && c < bit_depths.size(); ++c)
    valid = bit_depths[c] != 0 && bit_depths[c] >= -kMaxDepth && bit_depths[c] <= kMaxDepth;
  if (!valid)
    jp2_error(
        "Incomplete or invalid dimensional information provided for the JP2 file image header "
        "box.");
}

void j2_dimensions::save_boxes(jp2_local_output_box& super) const {
  bool varying = false;
  // Signedness counts as a difference. Example: depths 8, 8, -8 vary, so ihdr gets 0xFF and bpcc
  // lists 0x07, 0x07, 0x87.
  for (int32_t c = 1; c < num_components; ++c) varying |= bit_depths[size_t(c)] != bit_depths[0];
  const uint8_t bpc = varying ? 0xFF : ByteFromDepth(bit_depths[0]);
  jp2_local_output_box box;
  box.open(&super, j2_image_header_box);
  box.write(uint32_t(height));
  box.write(uint32_t(width));
  box.write(uint16_t(num_components));
  const uint8_t tail[4] = {bpc, 7, uint8_t(colour_space_unknown ? 1 : 0), uint8_t(ipr ? 1 : 0)};
  box.write(tail, 4);
  box.close();
  if (!varying) return;
  box.open(&super, j2_bits_per_component_box);
  for (int32_t depth : bit_depths) {
    const uint8_t value = ByteFromDepth(depth);
    box.write(&value, 1);
  }
  box.close();
}

// Every depth starts at 0, so set_precision must be called for each component before finalize will
// accept the record. The rights flag is cleared.
void jp2_dimensions::init(kdu_coords size, int32_t num_components, bool colour_space_unknown) {
  jp2_require(state != nullptr, "state != NULL");
  if (state->num_components != 0) jp2_error("JP2 dimensions may be initialized only once!");
  jp2_require(num_components > 0 && num_components <= kMaxComponents, "num_components > 0");
  jp2_require(size.y >= 0 && size.x >= 0, "size is not negative");
  state->height = size.y;
  state->width = size.x;
  state->num_components = num_components;
  state->colour_space_unknown = colour_space_unknown;
  state->ipr = false;
  state->bit_depths.assign(size_t(num_components), 0);
}

void jp2_dimensions::init(const siz_params* siz, bool colour_space_unknown) {
  jp2_require(state != nullptr, "state != NULL");
  // Rejects a missing record, no components, no precision list, or an image area whose size does
  // not exceed its origin.
  if (siz == nullptr || siz->components < 1 || siz->precision.empty() ||
      siz->size.y <= siz->origin.y || siz->size.x <= siz->origin.x)
    jp2_error(
        "Attempting to initialize a `jp2_dimensions' object using an incomplete `siz_params' "
        "object.");
  init(siz->get_dims(), siz->components, colour_space_unknown);
  // Each component then takes the code-stream's precision and signedness. This also checks that
  // each precision is in 1..38.
  for (int32_t c = 0; c < siz->components; ++c)
    set_precision(c, siz->get_precision(c), siz->get_signed(c));
}

void jp2_dimensions::check_component(int32_t component_idx) const {
  jp2_require(state != nullptr && component_idx >= 0 && component_idx < state->num_components,
              "(state != NULL) && (component_idx >= 0) && (component_idx < state->num_components)");
}

kdu_coords jp2_dimensions::get_size() const {
  jp2_require(state != nullptr, "state != NULL");
  return {state->height, state->width};
}

int32_t jp2_dimensions::get_num_components() const {
  jp2_require(state != nullptr, "state != NULL");
  return state->num_components;
}

int32_t jp2_dimensions::get_bit_depth(int32_t component_idx) const {
  check_component(component_idx);
  const int32_t depth = state->bit_depths[size_t(component_idx)];
  // The magnitude of the stored depth; 0 means not yet known.
  return depth < 0 ? -depth : depth;
}

bool jp2_dimensions::get_signed(int32_t component_idx) const {
  check_component(component_idx);
  return state->bit_depths[size_t(component_idx)] < 0;
}

void jp2_dimensions::set_precision(int32_t component_idx, int32_t precision, bool is_signed) {
  check_component(component_idx);
  jp2_require(precision >= 1 && precision <= kMaxDepth, "precision in 1..38");
  state->bit_depths[size_t(component_idx)] = is_signed ? -precision : precision;
}
