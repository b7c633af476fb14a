/*
 * Translates between the component mapping ('cmap') and channel definition ('cdef') boxes and nine
 * slots, one for each pair of type (colour, opacity, pre-multiplied opacity) and colour index,
 * each naming a source component and an optional palette table. On reading, process_cmap_box and
 * process_cdef_box leave channel numbers in the slots, and finalize then turns them into
 * components through the cmap entries. On writing, slots are set through jp2_channels and finalize
 * checks them. finalize must run before save_boxes, which emits nothing for the default one-to-one
 * layout.
 */
#include "jp2/jp2_channels.h"

#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

// Channel numbers are 16-bit in 'cdef'; a 'cmap' box cannot usefully list more.
constexpr int64_t kMaxCmapChannels = 65536;

const char kCmapTruncated[] =
    "Malformed component mapping (cmap) box encountered in JP2 file.  Invalid or truncated "
    "mapping specs.";

}  // namespace

// Each 4-byte entry is a 16-bit component, a mapping type (0 direct, 1 through a palette) and a
// palette column, and entry i describes channel i. A second cmap box is an error.
void j2_channels::process_cmap_box(jp2_local_input_box& cmap_box) {
  jp2_require(cmap_box.get_box_type() == j2_component_mapping_box,
              "cmap->get_box_type() == j2_component_mapping_box");
  if (cmap_read)
    jp2_error("Multiple instances of the component mapping (cmap) box encountered in JP2 file!");
  // A box that runs to the end of the file gets length -1, so the check below rejects it; 12
  // content bytes give three channels.
  const int64_t length =
      cmap_box.rubber_length ? -1 : cmap_box.contents_end - cmap_box.contents_start;
  if (length < 0 || (length % 4) != 0)
    jp2_error(
        "Malformed component mapping (cmap) box encountered in JP2 file.  The body of any such "
        "box must contain exactly four bytes for each channel and there must be at least one "
        "channel.");
  if (length == 0)
    jp2_error(
        "Malformed component mapping (cmap) box encountered in JP2 file.  The body of the box "
        "does not appear to contain any channel mappings.");
  // Checked before allocating, so the vector is never sized from a length the file does not really
  // hold.
  if (length / 4 > kMaxCmapChannels || cmap_box.get_remaining_bytes() < length)
    jp2_error(kCmapTruncated);
  std::vector<cmap_entry> entries(static_cast<size_t>(length / 4));
  for (cmap_entry& entry : entries) {
    uint16_t component = 0;
    uint8_t fields[2];
    if (!cmap_box.read(component) || cmap_box.read(fields, 2) != 2 || fields[0] > 1)
      jp2_error(kCmapTruncated);
    // The column byte counts only for mapping type 1; a direct mapping stores lut -1 whatever that
    // byte holds.
    entry = {component, fields[0] == 1 ? fields[1] : -1};
  }
  cmap_box.close();
  cmap = std::move(entries);
  cmap_read = true;
}

// Each entry is a channel number, a type (0 colour, 1 opacity, 2 pre-multiplied, 0xFFFF
// unspecified) and an association (0 whole image, 1 to 3 a colour index). The slots keep channel
// numbers until finalize maps them to components.
void j2_channels::process_cdef_box(jp2_local_input_box& cdef) {
  jp2_require(cdef.get_box_type() == j2_channel_definition_box,
              "cdef->get_box_type() == j2_channel_definition_box");
  uint16_t count = 0;
  if (!cdef.read(count) || count == 0)
    jp2_error(
        "Malformed channel definition (cdef) box found in JP2 file.  Missing or invalid fields.");
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t channel = 0, type = 0, association = 0;
    if (!cdef.read(channel) || !cdef.read(type) || !cdef.read(association) ||
        (type > 2 && type != 0xFFFF))
      jp2_error(
          "Malformed channel definition (cdef) box found in JP2 file.  Missing or invalid "
          "channel association information.");
    // Unspecified channels and associations above 3 are skipped rather than rejected, leaving
    // their slots as they were.
    if (type == 0xFFFF || association > 3) continue;
    // Association 0 applies the channel to all three colours of its type; type 1 with channel 3
    // fills slots 3, 4 and 5 with 3.
    if (association == 0) {
      for (int c = 0; c < 3; ++c) slots[type * 3 + c].source = channel;
    } else {
      // Type 2 with association 1 lands in slot 6.
      slots[type * 3 + association - 1].source = channel;
    }
  }
  // close fails when bytes remain after the listed entries.
  if (!cdef.close())
    jp2_error(
        "Malformed channel definition (cdef) box found in JP2 file.  The box appears to be too "
        "long.");
}

// A repeat call with identical arguments does nothing; a repeat with any other values fails the
// requirement.
void j2_channels::finalize(int32_t colours, int32_t components, int32_t palette_components) {
  if (num_components != 0) {
    jp2_require(colours == num_colours && components == num_components &&
                    palette_components == num_palette_components,
                "channels finalized again with the same values");
    return;
  }
  jp2_require(colours == 1 || colours == 3, "(num_colours == 1) || (num_colours == 3)");
  // A single-colour image drops colour indices 1 and 2 of every type, whether they hold defaults
  // or came from a cdef box.
  if (colours == 1)
    for (int type = 0; type < 3; ++type)
      slots[type * 3 + 1].source = slots[type * 3 + 2].source = -1;
  // num_colours still 0 means init was not called and the slots came from a file, so they hold
  // channel numbers. Without a cmap box a channel number already is a component number. With one,
  // slot 0 holding channel 2, where cmap entry 2 is {component 0, lut 2}, becomes {0, 2}.
  if (num_colours == 0) {
    num_colours = colours;
    if (cmap_read) {
      for (slot& s : slots) {
        if (s.source < 0) continue;
        if (size_t(s.source) >= cmap.size())
          jp2_error(
              "The JP2 file's colour definition (cdef) box references a channel which is not "
              "defined within the colour mapping (cmap) box.");
        s = {cmap[size_t(s.source)].component, cmap[size_t(s.source)].lut};
      }
      // The cmap entries are not needed once every slot is translated.
      cmap.clear();
      cmap.shrink_to_fit();
    }
  } else {
    // Slots set through jp2_channels are checked against the colour count given to init and
    // against two rules on how sources combine.
    if (colours != num_colours)
      jp2_error(
          "Attempting to use a `jp2_channels' object whose number of colours differs from that "
          "specified by the `jp2_colour' object.");
    // A component used through any palette table may not also feed any slot directly.
    for (const slot& a : slots) {
      if (a.source < 0 || a.lut < 0) continue;
      for (const slot& b : slots)
        if (b.source == a.source && b.lut < 0)
          jp2_error(
              "It is illegal to use any image component directly as well as through a colour "
              "palette mapping.");
    }
    // t starts at the first slot of the next type, so only slots of different types are compared;
    // the same pair twice within one type is allowed.
    for (int s = 0; s < 9; ++s)
      for (int t = (s / 3 + 1) * 3; t < 9; ++t)
        if (slots[s].source >= 0 && slots[s].source == slots[t].source &&
            slots[s].lut == slots[t].lut)
          jp2_error(
              "It is illegal to specify the same source component/palette LUT combination for use "
              "with different types of colour reproduction functions, where the three types are "
              "colour, opacity and pre-multiplied opacity.");
  }
  num_components = components;
  num_palette_components = palette_components;
  // Every colour index must have a colour source; opacity and pre-multiplied slots may stay
  // unused.
  for (int c = 0; c < colours; ++c)
    if (slots[c].source < 0)
      jp2_error(
          "Insufficient channel association information for a valid JP2 file.  Every colour "
          "channel must be associated with an image component in some way or another.");
  // Unused slots (-1) pass the component bound, and lut is checked only for slots with a source.
  for (const slot& s : slots) {
    if (s.source >= components)
      jp2_error(
          "Attempting to describe a colour channel in terms of a non-existent image component!");
    if (s.source >= 0 && s.lut >= palette_components)
      jp2_error(
          "Attempting to describe a colour channel in terms of a non-existent palette component "
          "(lookup table).");
  }
}

// Writes 'cdef' and, when palette components exist, 'cmap' into the header box super; finalize
// must already have set num_components.
void j2_channels::save_boxes(jp2_local_output_box& super) const {
  jp2_require(num_colours > 0 && num_components > 0, "(num_colours > 0) && (num_components > 0)");
  // Components that no slot references are listed as unspecified channels, so the boxes account
  // for every component.
  std::vector<bool> used(size_t(num_components), false);
  for (const slot& s : slots)
    if (s.source >= 0) used[size_t(s.source)] = true;
  std::vector<int32_t> unmapped;
  for (int32_t c = 0; c < num_components; ++c)
    if (!used[size_t(c)]) unmapped.push_back(c);
  // The default layout needs no boxes: colour i from component i, no opacity, no palette and no
  // spare components.
  bool plain = unmapped.empty() && num_palette_components == 0;
  for (int s = 0; s < 9 && plain; ++s)
    plain = s < num_colours ? slots[s].source == s : slots[s].source < 0;
  if (plain) return;

  const bool palette = num_palette_components > 0;
  // Channel numbers: without a palette the component itself; with one, the
  // slots with a source in order, a repeated {component, lut} pair reusing
  // its channel.
  int32_t channel_of_slot[9];
  std::vector<j2_channels::cmap_entry> channels;
  for (int s = 0; s < 9; ++s) {
    channel_of_slot[s] = -1;
    if (slots[s].source < 0) continue;
    if (!palette) {
      channel_of_slot[s] = slots[s].source;
      continue;
    }
    for (int t = 0; t < s && channel_of_slot[s] < 0; ++t)
      if (slots[t].source == slots[s].source && slots[t].lut == slots[s].lut)
        channel_of_slot[s] = channel_of_slot[t];
    if (channel_of_slot[s] < 0) {
      channel_of_slot[s] = int32_t(channels.size());
      channels.push_back({slots[s].source, slots[s].lut});
    }
  }
  int32_t defined = 0;
  for (const slot& s : slots) defined += s.source >= 0 ? 1 : 0;

  jp2_local_output_box box;
  box.open(&super, j2_channel_definition_box);
  // One entry for each used slot, even when slots share a channel, plus one for each unmapped
  // component.
  box.write(uint16_t(defined + int32_t(unmapped.size())));
  for (int s = 0; s < 9; ++s) {
    if (slots[s].source < 0) continue;
    // Type is s / 3 and association s % 3 + 1, so slot 4 is written as type 1, association 2.
    box.write(uint16_t(channel_of_slot[s]));
    box.write(uint16_t(s / 3));
    box.write(uint16_t(s % 3 + 1));
  }
  // With a palette, unmapped components take channel numbers after the mapped ones, matching their
  // place at the end of the cmap box; without one they keep their component number.
  int32_t next_channel = int32_t(channels.size());
  for (int32_t component : unmapped) {
    box.write(uint16_t(palette ? next_channel++ : component));
    box.write(uint16_t(0xFFFF));
    box.write(uint16_t(0xFFFF));
  }
  box.close();
  if (!palette) return;

  // Cmap entry i describes channel i, so entries follow the numbering above. Slots 0 {0,0}, 1
  // {0,1}, 2 {0,2} and 3 {1,-1} with component 2 unmapped give channels 0 to 3, then channel 4 for
  // component 2.
  box.open(&super, j2_component_mapping_box);
  for (const j2_channels::cmap_entry& channel : channels) {
    box.write(uint16_t(channel.component));
    const uint8_t mapping[2] = {uint8_t(channel.lut >= 0 ? 1 : 0),
                                uint8_t(channel.lut >= 0 ? channel.lut : 0)};
    box.write(mapping, 2);
  }
  for (int32_t component : unmapped) {
    box.write(uint16_t(component));
    const uint8_t direct[2] = {0, 0};
    box.write(direct, 2);
  }
  box.close();
}

// Slots from num_colours up are cleared, so opacity and pre-multiplied mappings start unused.
// Colour slots below num_colours keep their values, which are 0, 1 and 2 on a fresh record.
void jp2_channels::init(int32_t num_colours) {
  jp2_require(state != nullptr && (num_colours == 1 || num_colours == 3),
              "(num_colours == 1) || (num_colours == 3)");
  state->num_colours = num_colours;
  for (int s = num_colours; s < 9; ++s) state->slots[s] = {-1, -1};
}

// The component and lut are not checked here but in finalize; any negative lut is stored as -1.
void jp2_channels::set_mapping(int32_t type, int32_t colour_idx, int32_t component, int32_t lut) {
  jp2_require(state != nullptr && colour_idx >= 0 && colour_idx < state->num_colours,
              "(state != NULL) && (colour_idx >= 0) && (colour_idx < state->num_colours)");
  state->slots[type * 3 + colour_idx] = {component, lut < 0 ? -1 : lut};
}

// False for an unused slot, leaving component and lut untouched.
bool jp2_channels::get_mapping(int32_t type, int32_t colour_idx, int32_t& component,
                               int32_t& lut) const {
  jp2_require(state != nullptr && colour_idx >= 0 && colour_idx < state->num_colours,
              "(state != NULL) && (colour_idx >= 0) && (colour_idx < state->num_colours)");
  const j2_channels::slot& s = state->slots[type * 3 + colour_idx];
  if (s.source < 0) return false;
  component = s.source;
  lut = s.lut;
  return true;
}

// Each wrapper fixes the type: 0 colour, 1 opacity, 2 pre-multiplied opacity.
void jp2_channels::set_colour_mapping(int32_t colour_idx, int32_t component, int32_t lut) {
  set_mapping(0, colour_idx, component, lut);
}
void jp2_channels::set_opacity_mapping(int32_t colour_idx, int32_t component, int32_t lut) {
  set_mapping(1, colour_idx, component, lut);
}
void jp2_channels::set_premult_mapping(int32_t colour_idx, int32_t component, int32_t lut) {
  set_mapping(2, colour_idx, component, lut);
}
bool jp2_channels::get_colour_mapping(int32_t colour_idx, int32_t& component, int32_t& lut) const {
  return get_mapping(0, colour_idx, component, lut);
}
bool jp2_channels::get_opacity_mapping(int32_t colour_idx, int32_t& component, int32_t& lut) const {
  return get_mapping(1, colour_idx, component, lut);
}
bool jp2_channels::get_premult_mapping(int32_t colour_idx, int32_t& component, int32_t& lut) const {
  return get_mapping(2, colour_idx, component, lut);
}

int32_t jp2_channels::get_num_colours() const {
  jp2_require(state != nullptr, "state != NULL");
  return state->num_colours;
}
