#pragma once

#include <cstdint>
#include <cstdio>

struct SKvBoxMap;
class jp2_uuid_stream;

// The box map stored in an ND file: the last top-level box, a 'uuid' box
// holding the box-map UUID, the entry count N (big-endian), N entries {box
// type, sub-type (both big-endian), file offset of the box (64-bit
// little-endian)}, then a 40-byte trailer: the magic text and L = 16 x N + 44
// (64-bit little-endian), so that a reader finds the box from the end of the
// file: it begins at file size - 24 - L.

constexpr char jp2_box_map_magic[] = "KESTRAVOLE PINDARI ND BOX MAP 00";
constexpr uint32_t jp2_box_map_magic_length = 32;
static_assert(sizeof(jp2_box_map_magic) == jp2_box_map_magic_length + 1);

// Reads the box map of a file, opened read-only. *out is set to null first;
// on success it is a new map (KV_BoxMapFree releases it). 0 with no map when
// the file cannot be opened; the file layer's code when the trailer cannot be
// reached (a file shorter than 40 bytes); -9 for a missing or damaged map:
// no magic, a length that does not lead to a 'uuid' box of the box-map UUID
// ending the file, a count of 0 or one that does not match the length, an
// entry beyond the box or an offset outside the file, no memory.
int ReadTopLevelBoxesMap(const wchar_t* path, SKvBoxMap** out);

// Appends the box-map box at the end of the file at path through stream:
// started by create when the stream is closed, else by next on the writing
// stream. Its own entry {'uuid', 'PMAP', offset} is recorded in map first, so
// that N counts it; then the box is written and the stream closed.
// 0; -4 for a null path or map, or a stream that is reading; -3 when the map
// is incomplete (an entry could not be recorded earlier) or no room is left
// for the box's own entry, and nothing is written then; -2 for a map too
// large for the box's 32-bit length; -1107 when the box cannot be written.
int KV_WriteBoxMapBox(jp2_uuid_stream& stream, const wchar_t* path, SKvBoxMap* map);
// The same at the end of an open file, which stays the caller's.
int KV_WriteBoxMapBox(jp2_uuid_stream& stream, FILE* file, SKvBoxMap* map);
