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

// Cuts the file at its first top-level 'xml ' or 'uuid' box, so that the
// metadata of an earlier pass is replaced, not repeated. 0 (also when there
// is no such box), or -1 when the file does not open.
int KV_TruncateAtMetadata(const wchar_t* path);
// The same for an in-memory file; 0.
int KV_TruncateAtMetadata(CKvByteArray* array);

// Gives a last top-level box that runs to the end of the file (the
// code-stream box of a writer that stopped before closing it) the length it
// has, so that further boxes can follow it. 0 (also when there is no such
// box); -2 when the length does not fit its 32-bit field; -1 when the file
// does not open; the file layer's code when it cannot be written.
int KV_CloseOpenEndedBox(const wchar_t* path);
int KV_CloseOpenEndedBox(CKvByteArray* array);

// Overwrites the capture-resolution box ('resc') in the resolution box of
// the JP2 header with vertical and horizontal = vertical x aspect. Only a
// complete 'resc' box of its 18 bytes is overwritten: a file without one is
// left as it is. 0 (*written tells whether a box was rewritten); -4 for
// values a resolution box cannot hold (nothing written); -1 when the file
// does not open; the file layer's code when it cannot be written.
int KV_PatchCaptureResolution(const wchar_t* path, double vertical, double aspect,
                              bool* written = nullptr);
// The same on an open file or an in-memory file (exactly one of the two),
// whose position is kept. A box structure that is broken throws
// CKvJP2ErrorException like the box layer.
int KV_PatchCaptureResolution(FILE* file, CKvByteArray* array, double vertical, double aspect,
                              bool* written);
