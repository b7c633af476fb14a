#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Bytes meant to lie at file offset at of the ND2 file at path (which holds
// planes 0 and 1): the stored chunk of plane 1 under the name of plane 0,
// then a whole map listing everything the file's map lists, plane 0 at that
// chunk, closed by its trailer. The map's offset goes to *mapAt when given.
std::vector<uint8_t> FakePlaneMap(const std::string& path, uint64_t at,
                                  uint64_t* mapAt = nullptr);

}  // namespace kvtest
