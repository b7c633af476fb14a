#pragma once

#include <cstdio>
#include <vector>

#include "nd2/file_io.h"

// Whether the open file at a journal's path (the file's path with
// ".endmeta" appended) may be taken for a journal: a regular file that is
// none of others, judged by device and inode so that no symbolic link, hard
// link or bind mount makes a file the journal of itself, and no JPEG 2000
// file (a file replaced by its writer stays under the journal's name as it
// was when a hard link kept it there). Reads the first bytes and leaves the
// stream at its start.
bool KV_JP2IsJournalFile(FILE* journal, const std::vector<SKvFileIdentity>& others);
