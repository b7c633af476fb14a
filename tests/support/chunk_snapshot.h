#pragma once

// Every chunk of an ND2 file by name, read with the container alone, and a
// file written again from such a snapshot in a chosen chunk order: the tests
// of writers continuing files compare what a file held before and after.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvtest {

using ChunkContents = std::map<std::string, std::vector<uint8_t>>;

// Every chunk the file's map names (the map chunk itself left out), with its
// data; a chunk that cannot be read holds the single byte 0xEE. Empty when
// the file cannot be opened. version receives the file's version text.
ChunkContents ReadChunkContents(const std::string& path, std::string* version = nullptr);

// Writes the chunks of contents named in order, in that order, into a new
// container with that version text, and finalizes it.
void WriteChunksInOrder(const std::string& path, const std::string& version,
                        const ChunkContents& contents, const std::vector<std::string>& order);

// The file of source written again with its attributes chunk first or last
// (the acquisition-times chunk beside it, or dropped when keepTimes is false).
void WriteReorderedNd2(const std::string& source, const std::string& path, bool attributesFirst,
                       bool keepTimes);

bool IsAttributesChunkName(const std::string& name);

}  // namespace kvtest
