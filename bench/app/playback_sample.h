#pragma once

// The playback benchmarks' file: 2048 x 2048 pixels, 4 channels of 16 bits
// (12 used), a time loop of 20 frames, raw or zlib-compressed, written once
// by the library's writer into /tmp and kept there between runs (a
// ".done" mark says it was finished).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/document/simple_luts.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "nd2/image_format_nd2.h"

namespace kvbench {

constexpr uint32_t kSide = 2048;
constexpr uint32_t kChannels = 4;
constexpr uint32_t kFrames = 20;
constexpr uint64_t kPlaneBytes = uint64_t{kSide} * kSide * kChannels * 2;

// Soft gradients with camera noise, moving with t: about as compressible
// as microscopy.
inline void DrawPlane(uint32_t t, std::vector<uint8_t>& bytes) {
  uint32_t noise = 12345 + t;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t c = 0; c < kChannels; ++c) {
        noise = noise * 1103515245u + 12345u;
        const uint32_t v =
            (200 + c * 300 + (x + 3 * t + y * (c + 1)) % 2048 + (noise >> 28)) & 0xFFF;
        const uint64_t at = ((uint64_t{y} * kSide + x) * kChannels + c) * 2;
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
      }
}

// The document's conversion of a plane of the file's layout to the viewer's
// four-byte pixels.
inline void ConvertPlaneToRgba(const std::vector<uint8_t>& plane, std::vector<uint8_t>& rgba,
                               const SKvLut* lut) {
  SimpleLUTs::convertBufferToDisplayPixels(plane.data(), rgba.data(), kSide, kSide,
                                           kSide * kChannels * 2, kSide * 4, kChannels, 12, false,
                                           0.0f, 0.0f, lut);
}

// The file of `frames` planes (a time loop when more than one) at path.
inline bool WriteFile(const std::string& path, bool raw, uint32_t frames = kFrames) {
  CKvImageFormatND2 format;
  IKvOutputImageFile* writer = nullptr;
  CKvStringW wide;
  if (!KV_Utf8ToStringW(path.c_str(), wide)) return false;
  format.CreateOutputFile(wide, &writer);
  if (writer == nullptr) return false;
  SKvImageAttributes a{};
  a.uiWidth = a.uiHeight = kSide;
  a.uiComp = kChannels;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 12;
  a.ePixelType = 1;
  a.uiWidthBytes = kSide * kChannels * 2;
  a.uiSequenceCount = frames;
  a.eCompression = raw ? 2 : 0;
  a.dCompressionParam = 1.0;
  int rc = writer->SetImageAttributes(&a);
  SKvExperiment* time = nullptr;
  if (rc == KV_OK && frames > 1 && KV_ExpCreate(&time) == KV_OK) {
    KV_ExpSetupLevel(time, KV_EXP_TIME, true, frames, 0, 0, 0);
    time->uLoopPars.sTimeLoop.dPeriod = 100.0;
    rc = writer->SetExperiment(time);
    KV_ExpDelete(time);
  }
  SKvPictureMetadata md;
  md.sPicturePlanes.Create(kChannels, 1);
  md.sPicturePlanes.uiCompCount = kChannels;
  const uint32_t colours[kChannels] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF};
  for (uint32_t c = 0; c < kChannels; ++c) {
    md.sPicturePlanes.sPlane[c].uiCompCount = 1;
    md.sPicturePlanes.sPlane[c].uiColor = colours[c];
  }
  std::vector<uint8_t> plane(kPlaneBytes);
  for (uint32_t t = 0; t < frames && rc == KV_OK; ++t) {
    md.dTimeMSec = 100.0 * t;
    rc = writer->SetPictureMetadata(t, &md, 0);
    DrawPlane(t, plane);
    if (rc == KV_OK) rc = writer->FlushData(t, plane.data());
  }
  const int finalized = writer->Finalize();
  writer->Release();
  return rc == KV_OK && finalized == KV_OK;
}

// The sample file, written once (and kept in /tmp between runs: the
// ".done" mark says it was finished).
inline const std::string& SampleFile(bool raw) {
  static const std::string files[2] = {"/tmp/kv_playback_bench_raw.nd2",
                                       "/tmp/kv_playback_bench_zlib_banded.nd2"};
  static bool written[2] = {false, false};
  const int k = raw ? 0 : 1;
  if (!written[k]) {
    InitLibraryAndRecordTemplates();
    const std::string done = files[k] + ".done";
    struct stat info {};
    if (stat(done.c_str(), &info) != 0) {
      std::remove(files[k].c_str());
      if (!WriteFile(files[k], raw)) std::abort();
      if (std::FILE* mark = std::fopen(done.c_str(), "w")) std::fclose(mark);
    }
    written[k] = true;
  }
  return files[k];
}

}  // namespace kvbench
