#pragma once

// ND2 files for the document tests, written by the library's own writers:
// any channel layout, depth and loop structure, with the custom data the
// document reads (attachment, acquisition times, binary layers).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "metadata/image_attributes.h"
#include "support/rle_fixtures.h"

class IKvOutputImageFile;
struct SKvExperiment;
struct SKvPictureMetadata;

namespace kvtest {

// One binary layer: its colour and, per sequence, its objects drawn as
// text rows (no rows: no blob for that sequence).
struct LayerDesc {
  uint32_t color = 0x0000FF;
  std::vector<TextRows> perSequence;
};

struct DocFileDesc {
  uint32_t width = 8;
  uint32_t height = 6;
  // Components per channel (plane); the image has their sum.
  std::vector<uint32_t> channels = {1};
  std::vector<uint32_t> colors;  // per channel, 0x00BBGGRR (default: white)
  uint64_t modality = 0;         // modality bits of every channel
  // The channel list stored in the metadata, when it is to differ from
  // channels.
  std::vector<uint32_t> storedChannels;
  uint8_t bits = 12;  // significant bits; 32 for float samples
  // Bits per sample in memory, 8 or 16 (0: the significant bits rounded up).
  uint8_t bitsInMemory = 0;
  uint32_t rowPadding = 0;  // bytes stored after each packed row
  int32_t compression = 0;
  int version = 3;
  // Loops outermost first: (loop type, items). A Z stack runs from 0 in
  // steps of 1 with its home in the middle.
  std::vector<std::pair<int32_t, uint32_t>> loops;
  // A tree of its own instead of loops (taken over by the writer call).
  SKvExperiment* experiment = nullptr;
  std::vector<uint8_t> attachment;  // the raw "FileAttachment_V1_0" record
  std::vector<uint8_t> acqTimes;    // stored as "AcqTimesCache" (see TimesCache)
  // Per-sequence custom data of sequence 0 under this name (some bytes).
  std::wstring markSequence0;
  std::vector<LayerDesc> layers;
  // The plane of each sequence (default: Nd2Plane of support/nd2_fixture.h).
  std::function<std::vector<uint8_t>(const SKvImageAttributes&, uint32_t seq)> plane;
  // Edits each frame's metadata before it is written.
  std::function<void(uint32_t seq, SKvPictureMetadata&)> editMetadata;
  // Writes further records (text info, events, custom data) before the file
  // is finished.
  std::function<void(IKvOutputImageFile*)> writeExtra;
};

// Writes the file and answers its attributes; planes are those of
// Nd2Plane (support/nd2_fixture.h) for each sequence.
SKvImageAttributes WriteDocFile(const std::string& path, const DocFileDesc& desc);
// The bytes of acquisition times as the file caches them.
std::vector<uint8_t> TimesCache(const std::vector<double>& times);
// The attachment record of a name and content.
std::vector<uint8_t> AttachmentRecord(const std::u16string& name, const std::string& content);

}  // namespace kvtest
