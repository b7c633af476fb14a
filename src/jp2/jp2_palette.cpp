/*
 * Reads, checks, writes and exposes the palette ('pclr') box of a JP2 file. parse fills a
 * j2_palette record from a box. finalize checks a record built either by parse or through the
 * jp2_palette handle, and save_box writes the record back in the box's byte layout. The
 * jp2_palette handle works on the same record: init sizes it once, set_lut fills each table, and
 * the getters turn the stored values (left-aligned in 32 bits, offset by 2^31) into int16 fixed
 * point or float. Table c starts at luts[c * num_entries].
 */
#include "jp2/jp2_palette.h"

#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

constexpr int32_t kMaxEntries = 1024;
// finalize checks this limit; parse cannot exceed it, because it reads the table count as a single
// byte.
constexpr int32_t kMaxTables = 255;

int32_t Magnitude(int32_t depth) {
  return depth < 0 ? -depth : depth;
}

}  // namespace

void j2_palette::parse(jp2_local_input_box& pclr) {
  // A record that already has tables counts as filled, so a second pclr box is reported.
  if (num_components != 0) jp2_error("JP2 file contains multiple palette (pclr) boxes!");
  jp2_require(pclr.get_box_type() == j2_palette_box, "pclr->get_box_type() == j2_palette_box");
  uint16_t entries = 0;
  uint8_t tables = 0;
  if (!pclr.read(entries) || pclr.read(&tables, 1) != 1 || entries == 0 || entries > kMaxEntries ||
      tables == 0)
    jp2_error(
        "Malformed palette (pclr) box found in JP2 file.  Insufficient or illegal fields "
        "encountered.");
  std::vector<int32_t> depths(tables);
  for (int32_t& depth : depths) {
    uint8_t value = 0;
    if (pclr.read(&value, 1) != 1)
      jp2_error(
          "Malformed palette (pclr) box found in JP2 file.  The box contains insufficient "
          "bit-depth specifiers.");
    // The low seven bits hold the bit count minus one, so 37 is the largest allowed code. That
    // gives 38 bits, which need five bytes per entry and still fit bytes[5].
    if ((value & 0x7F) > 37)
      jp2_error(
          "Malformed palette (pclr) box found in JP2 file.  The box contains an illegal bit-depth "
          "specifier.  Bit depths may not exceed 38 bits per sample.");
    // A set high bit means signed and is kept as a negative depth: byte 0x87 gives -8, and byte
    // 0x07 gives +8.
    depth = (value & 0x80) != 0 ? -((value & 0x7F) + 1) : (value & 0x7F) + 1;
  }
  std::vector<int32_t> values(size_t(tables) * entries);
  for (int32_t c = 0; c < tables; ++c) {
    const int32_t bits = Magnitude(depths[size_t(c)]);
    // Entries take whole bytes: 1 to 8 bits use one byte, and 38 bits use five.
    const int entry_bytes = (bits + 7) / 8;
    for (int32_t e = 0; e < entries; ++e) {
      uint8_t bytes[5];
      if (pclr.read(bytes, entry_bytes) != entry_bytes)
        jp2_error(
            "Malformed palette (pclr) box found in JP2 file.  The box contains insufficient "
            "palette entries.");
      uint64_t raw = 0;
      // Bytes are combined most significant first.
      for (int b = 0; b < entry_bytes; ++b) raw = (raw << 8) | bytes[b];
      // Depths up to 32 are shifted to the top of 32 bits. Deeper ones drop their low bits so that
      // only the top 32 remain. Example: 8-bit unsigned 255 becomes 0xFF000000.
      uint32_t stored = bits <= 32 ? uint32_t(raw << (32 - bits)) : uint32_t(raw >> (bits - 32));
      // Unsigned tables are offset by 2^31 with wraparound, which centres them on 0. 0xFF000000
      // becomes 0x7F000000, and 0 becomes 0x80000000, the most negative value.
      if (depths[size_t(c)] > 0) stored += 0x80000000u;
      values[size_t(c) * entries + size_t(e)] = int32_t(stored);
    }
    // After truncation only 32 bits of precision remain, so the recorded depth is clamped to 32
    // and keeps its sign. finalize and save_box both need depths of at most 32.
    if (bits > 32) depths[size_t(c)] = depths[size_t(c)] < 0 ? -32 : 32;
  }
  if (!pclr.close())
    jp2_error("Malformed palette (pclr) box found in JP2 file.  Box appears to be too long.");
  // Members are set only after every field has been read and checked.
  num_components = tables;
  num_entries = entries;
  bit_depths = std::move(depths);
  luts = std::move(values);
}

void j2_palette::finalize() const {
  if (num_components == 0) return;
  bool valid = num_components <= kMaxTables && num_entries >= 1 && num_entries <= kMaxEntries;
  // A depth of 0 marks a table that init created but set_lut never filled.
  for (int32_t depth : bit_depths) valid = valid && depth != 0 && Magnitude(depth) <= 32;
  if (!valid) jp2_error("Incomplete or invalid information provided for the JP2 file palette box.");
}

void j2_palette::save_box(jp2_local_output_box& super) const {
  if (num_components == 0) return;
  jp2_local_output_box box;
  box.open(&super, j2_palette_box);
  box.write(uint16_t(num_entries));
  const uint8_t tables = uint8_t(num_components);
  box.write(&tables, 1);
  for (int32_t depth : bit_depths) {
    // Reverses parse's depth byte: -8 becomes 0x87, and +8 becomes 0x07.
    const uint8_t value = depth < 0 ? uint8_t(0x80 + (-depth - 1)) : uint8_t(depth - 1);
    box.write(&value, 1);
  }
  for (int32_t c = 0; c < num_components; ++c) {
    const int32_t depth = bit_depths[size_t(c)];
    const int32_t bits = Magnitude(depth);
    const int entry_bytes = (bits + 7) / 8;
    for (int32_t e = 0; e < num_entries; ++e) {
      uint32_t value = uint32_t(luts[size_t(c) * num_entries + size_t(e)]);
      // Removes the 2^31 offset and moves the value back to the low bits. Example for 12-bit
      // unsigned: 0x7FF00000 becomes 0xFFF00000, then 0xFFF, written as bytes 0x0F 0xFF.
      if (depth > 0) value -= 0x80000000u;
      value >>= 32 - bits;
      uint8_t bytes[4];
      // Fills bytes from the last one, so the most significant byte is written first, as parse
      // reads it.
      for (int b = entry_bytes - 1; b >= 0; --b, value >>= 8) bytes[b] = uint8_t(value);
      box.write(bytes, entry_bytes);
    }
  }
  box.close();
}

void jp2_palette::init(int32_t num_components, int32_t num_entries) {
  jp2_require(state != nullptr, "state != NULL");
  // A non-zero count means parse or an earlier init already filled the record.
  if (state->num_components != 0)
    jp2_error("JP2 palette information may be initialized only once!");
  jp2_require(num_components > 0 && num_components < 256,
              "(num_components > 0) && (num_components < 256)");
  jp2_require(num_entries >= 1 && num_entries <= kMaxEntries, "num_entries in 1..1024");
  state->num_components = num_components;
  state->num_entries = num_entries;
  // Depths start at 0, which finalize rejects, so each table needs a set_lut call before saving.
  state->bit_depths.assign(size_t(num_components), 0);
  state->luts.assign(size_t(num_components) * size_t(num_entries), 0);
}

void jp2_palette::check_component(int32_t comp_idx) const {
  jp2_require(state != nullptr && comp_idx >= 0 && comp_idx < state->num_components,
              "(comp_idx >= 0) && (comp_idx < state->num_components)");
}

void jp2_palette::set_lut(int32_t comp_idx, const int32_t* values, int32_t bit_depth,
                          bool is_signed) {
  check_component(comp_idx);
  jp2_require(values != nullptr && bit_depth >= 1 && bit_depth <= 32,
              "(bit_depth >= 1) && (bit_depth <= 32)");
  state->bit_depths[size_t(comp_idx)] = is_signed ? -bit_depth : bit_depth;
  // values must hold num_entries samples, right-aligned in bit_depth bits.
  int32_t* table = state->luts.data() + size_t(comp_idx) * size_t(state->num_entries);
  for (int32_t e = 0; e < state->num_entries; ++e) {
    // Left-aligns as parse does. Example: 4-bit unsigned 15 becomes 0xF0000000, then 0x70000000
    // after the offset.
    uint32_t stored = uint32_t(values[e]) << (32 - bit_depth);
    if (!is_signed) stored += 0x80000000u;
    table[e] = int32_t(stored);
  }
}

int32_t jp2_palette::get_num_components() const {
  jp2_require(state != nullptr, "state != NULL");
  return state->num_components;
}

int32_t jp2_palette::get_num_entries() const {
  jp2_require(state != nullptr, "state != NULL");
  return state->num_entries;
}

int32_t jp2_palette::get_bit_depth(int32_t comp_idx) const {
  check_component(comp_idx);
  return Magnitude(state->bit_depths[size_t(comp_idx)]);
}

bool jp2_palette::get_signed(int32_t comp_idx) const {
  check_component(comp_idx);
  return state->bit_depths[size_t(comp_idx)] < 0;
}

void jp2_palette::get_lut(int32_t comp_idx, int16_t* out) const {
  check_component(comp_idx);
  const int32_t* table = state->luts.data() + size_t(comp_idx) * size_t(state->num_entries);
  for (int32_t e = 0; e < state->num_entries; ++e)
    out[e] = int16_t((int64_t(table[e]) + (1 << 18)) >> 19);
}

void jp2_palette::get_lut(int32_t comp_idx, float* out) const {
  check_component(comp_idx);
  const int32_t* table = state->luts.data() + size_t(comp_idx) * size_t(state->num_entries);
  // Scaling by 2^-32 maps the stored range onto -0.5..0.5.
  for (int32_t e = 0; e < state->num_entries; ++e) out[e] = float(table[e] * (1.0 / 4294967296.0));
}

const int32_t* jp2_palette::get_stored_lut(int32_t comp_idx) const {
  check_component(comp_idx);
  // Points straight into the record's table storage; nothing is copied.
  return state->luts.data() + size_t(comp_idx) * size_t(state->num_entries);
}
