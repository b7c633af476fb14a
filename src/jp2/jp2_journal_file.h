#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "nd2/file_io.h"

// Opens what is at a journal's path (the file's path with ".endmeta"
// appended) with KV_OpenFile's flags, where it may be taken for a journal.
// The journal is its writer's own scratch file, so only a regular file of
// one name qualifies: a symbolic link at the path is never followed, and a
// file with another name too may be any other program's. Nor is a journal
// one of others, judged by device and inode (no bind mount makes a file
// the journal of itself). Every journal but the one this open makes begins
// with one of the library's documents: anything else under that name (a
// JPEG 2000 file a hard link kept there when its writer replaced it, a file
// of another program, an empty file) is no journal. 0 with *out open at its
// start; -10 when what is there is no journal; the file layer's code when
// nothing opens (-1000 when nothing is there, -1015 for a FIFO or a
// device).
int KV_JP2OpenJournal(const wchar_t* path, uint32_t flags,
                      const std::vector<SKvFileIdentity>& others, FILE** out);
