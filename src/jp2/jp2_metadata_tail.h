#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class CKvByteArray;
struct jp2_local_input_box;

// The tail of a JPEG 2000 based ND file: the metadata boxes ('xml ' and
// 'uuid') that follow its code-streams, which a rewrite cuts off and writes
// anew.

// Visits the top-level boxes of a file or of an in-memory file (exactly one
// of the two) from its start, each open at its first content byte with the
// offset of its header; visit returns false to stop. A box structure that is
// broken throws CKvJP2ErrorException like the box layer.
void KV_WalkTopLevelBoxes(
    FILE* file, CKvByteArray* array,
    const std::function<bool(jp2_local_input_box& box, int64_t offset)>& visit);

// The header offsets of the code-stream boxes that a rewrite of the tail
// keeps, in file order: the 'jp2c' boxes before the first 'xml ' or 'uuid'
// box, up to the first box whose length runs past the end of the data (a
// last box without length is kept: the rewrite gives it its length). A box
// structure that is broken throws CKvJP2ErrorException like the box layer.
std::vector<int64_t> KV_KeptCodestreams(FILE* file, CKvByteArray* array);

// Cuts a file, or an in-memory file (exactly one of the two), at its first
// top-level 'xml ' or 'uuid' box, so that the metadata of an earlier pass is
// replaced, not repeated. 0 (also when there is no such box); -4 unless
// exactly one is given; the file layer's code when the file cannot be cut.
// A box structure that is broken throws CKvJP2ErrorException like the box
// layer.
int KV_TruncateAtMetadata(FILE* file, CKvByteArray* array);

// Gives a last top-level box that runs to the end of a file or of an
// in-memory file (exactly one of the two; the code-stream box of a writer
// that stopped before closing it) the length it has, so that further boxes
// can follow it. 0 (also when there is no such box); -2 when the length does
// not fit its 32-bit field; -4 unless exactly one is given; the file layer's
// code when the file cannot be written.
int KV_CloseOpenEndedBox(FILE* file, CKvByteArray* array);

// Overwrites the capture-resolution box ('resc') in the resolution box of
// the JP2 header of an open file or an in-memory file (exactly one of the
// two, its position kept) with vertical and horizontal = vertical x aspect.
// Only a complete 'resc' box of its 18 bytes is overwritten: a file without
// one is left as it is. 0 (*written tells whether a box was rewritten); -4
// for values a resolution box cannot hold (nothing written) or unless
// exactly one is given; the file layer's code when it cannot be written. A
// box structure that is broken throws CKvJP2ErrorException like the box
// layer.
int KV_PatchCaptureResolution(FILE* file, CKvByteArray* array, double vertical, double aspect,
                              bool* written);
