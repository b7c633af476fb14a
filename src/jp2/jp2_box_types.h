#pragma once

#include <cstdint>

// Box types of JP2 family files: four ASCII characters held as a big-endian
// value ('xml ' = 0x786D6C20). Type 0 means "no box" everywhere.
constexpr uint32_t jp2_box_code(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

constexpr uint32_t j2_signature_box = jp2_box_code("jP  ");
constexpr uint32_t j2_file_type_box = jp2_box_code("ftyp");
constexpr uint32_t j2_header_box = jp2_box_code("jp2h");
constexpr uint32_t j2_image_header_box = jp2_box_code("ihdr");
constexpr uint32_t j2_bits_per_component_box = jp2_box_code("bpcc");
constexpr uint32_t j2_colour_box = jp2_box_code("colr");
constexpr uint32_t j2_palette_box = jp2_box_code("pclr");
constexpr uint32_t j2_component_mapping_box = jp2_box_code("cmap");
constexpr uint32_t j2_channel_definition_box = jp2_box_code("cdef");
constexpr uint32_t j2_resolution_box = jp2_box_code("res ");
constexpr uint32_t j2_capture_resolution_box = jp2_box_code("resc");
constexpr uint32_t j2_display_resolution_box = jp2_box_code("resd");
constexpr uint32_t j2_codestream_box = jp2_box_code("jp2c");
constexpr uint32_t j2_xml_box = jp2_box_code("xml ");
constexpr uint32_t j2_uuid_box = jp2_box_code("uuid");
constexpr uint32_t j2_placeholder_box = jp2_box_code("phld");

// The brand and compatibility entry of JP2 files, and the box-map sub-type of
// the boxes of the JP2 structure itself.
constexpr uint32_t jp2_brand = jp2_box_code("jp2 ");
constexpr uint32_t jp2_subtype_structure = jp2_box_code("LUNK");

// The four content bytes of the signature box.
constexpr uint32_t jp2_signature = 0x0D0A870A;
