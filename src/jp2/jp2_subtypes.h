#pragma once

#include <cstdint>
#include <cstring>

#include "jp2/jp2_box_types.h"

// The sub-types that the box map of an ND file gives its top-level boxes, and
// the fixed UUIDs of the program's own 'uuid' boxes. A sub-type lives only in
// the map: a box itself never records it.

constexpr uint32_t jp2_subtype_advanced_attributes = jp2_box_code("ARTT");
constexpr uint32_t jp2_subtype_calibration = jp2_box_code("ACAL");
constexpr uint32_t jp2_subtype_calibration_seq = jp2_box_code("VCAL");
constexpr uint32_t jp2_subtype_report_objects = jp2_box_code("SROB");
constexpr uint32_t jp2_subtype_report_objects_seq = jp2_box_code("VROB");
constexpr uint32_t jp2_subtype_experiment = jp2_box_code("AIM1");
constexpr uint32_t jp2_subtype_metadata = jp2_box_code("AIMD");
constexpr uint32_t jp2_subtype_metadata_seq = jp2_box_code("VIMD");
constexpr uint32_t jp2_subtype_text_info = jp2_box_code("TINF");
constexpr uint32_t jp2_subtype_events = jp2_box_code("IEVE");
constexpr uint32_t jp2_subtype_unknown_xml = jp2_box_code("XUNK");
constexpr uint32_t jp2_subtype_custom_var = jp2_box_code("SCDV");
constexpr uint32_t jp2_subtype_custom_var_seq = jp2_box_code("VCDV");
constexpr uint32_t jp2_subtype_unknown_uuid = jp2_box_code("UUNK");
constexpr uint32_t jp2_subtype_binary_layers = jp2_box_code("BINL");
constexpr uint32_t jp2_subtype_box_map = jp2_box_code("PMAP");
constexpr uint32_t jp2_subtype_custom_data = jp2_box_code("SCDB");
constexpr uint32_t jp2_subtype_custom_data_seq = jp2_box_code("VCDB");
// jp2_subtype_structure ('LUNK', jp2_box_types.h): the boxes of the JP2
// structure itself.

// One row of the table of sub-types: the sub-type and the type of the boxes
// that carry it (0 for 'LUNK', which any structural box carries).
struct jp2_subtype_info {
  uint32_t sub_type;
  uint32_t box_type;
};
constexpr jp2_subtype_info jp2_subtype_table[] = {
    {jp2_subtype_advanced_attributes, j2_xml_box},
    {jp2_subtype_calibration, j2_xml_box},
    {jp2_subtype_calibration_seq, j2_xml_box},
    {jp2_subtype_report_objects, j2_xml_box},
    {jp2_subtype_report_objects_seq, j2_xml_box},
    {jp2_subtype_experiment, j2_xml_box},
    {jp2_subtype_metadata, j2_xml_box},
    {jp2_subtype_metadata_seq, j2_xml_box},
    {jp2_subtype_text_info, j2_xml_box},
    {jp2_subtype_events, j2_xml_box},
    {jp2_subtype_unknown_xml, j2_xml_box},
    {jp2_subtype_custom_var, j2_xml_box},
    {jp2_subtype_custom_var_seq, j2_xml_box},
    {jp2_subtype_unknown_uuid, j2_uuid_box},
    {jp2_subtype_binary_layers, j2_uuid_box},
    {jp2_subtype_box_map, j2_uuid_box},
    {jp2_subtype_custom_data, j2_uuid_box},
    {jp2_subtype_custom_data_seq, j2_uuid_box},
    {jp2_subtype_structure, 0},
};

// The 16 bytes that begin the contents of a 'uuid' box.
struct kdu_uuid {
  uint8_t bytes[16] = {};
  bool operator==(const kdu_uuid& other) const { return memcmp(bytes, other.bytes, 16) == 0; }
  bool operator!=(const kdu_uuid& other) const { return !(*this == other); }
};

constexpr kdu_uuid jp2_uuid_box_map = {{0x8D, 0x5E, 0x25, 0x4E, 0x0A, 0x36, 0xDB, 0x42, 0xB1, 0xE1,
                                        0xE1, 0xD9, 0xF1, 0x96, 0x97, 0x09}};
constexpr kdu_uuid jp2_uuid_binary_layers = {{0x9D, 0x6E, 0x25, 0x4D, 0x0E, 0x46, 0xDB, 0x4F, 0xB4,
                                              0xE8, 0xE4, 0xD9, 0xF1, 0x96, 0x90, 0x09}};
constexpr kdu_uuid jp2_uuid_custom_data = {{0x8D, 0x5E, 0x15, 0x4E, 0x0A, 0x36, 0xDB, 0x41, 0xB2,
                                            0xE2, 0xE2, 0xD9, 0xF2, 0x96, 0x97, 0x09}};
constexpr kdu_uuid jp2_uuid_custom_data_seq = {{0x8D, 0x4E, 0x14, 0x5E, 0x0A, 0x36, 0xDB, 0x51,
                                                0xB2, 0xE2, 0xE2, 0xD8, 0xF2, 0x86, 0x87, 0x08}};

// A name in a custom-data box ends, with its 0 byte, within this many bytes:
// readers look for the 0 no further.
constexpr int64_t jp2_custom_data_name_bytes = 1024;

// True for the four UUIDs above: boxes of the program's own.
inline bool jp2_is_own_uuid(const kdu_uuid& uuid) {
  return uuid == jp2_uuid_box_map || uuid == jp2_uuid_binary_layers ||
         uuid == jp2_uuid_custom_data || uuid == jp2_uuid_custom_data_seq;
}
