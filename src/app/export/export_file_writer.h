#pragma once

// Writing an exported image file without ever leaving a damaged one: the
// bytes go to a new temporary file beside the target, which replaces the
// target only once everything was written. A failure (disk full, no
// permission, a folder of that name) leaves any file of that name as it was.

#include <cstddef>
#include <string>

// 0; -10 when no file can be made in the folder, -9 when writing or
// replacing failed.
int WriteExportFile(const std::string& path, const void* data, size_t size);
// Whether anything (a file, a folder, a link) has that path.
bool ExportPathExists(const std::string& path);
