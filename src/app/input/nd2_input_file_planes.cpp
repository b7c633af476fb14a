/*
 * Reads single planes for the bridge. dataAtSeqenceIndex reads a frame straight when no assembly
 * is set up, and otherwise goes through Assemble, which asks the experiment which frame holds each
 * component and copies each component in from that frame. ReadFrame is the one place a frame is
 * read in the handed-out layout. PrepareAssembly runs at open, after the experiment tree is read,
 * and sets the state Assemble uses.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/input/nd2_input_file.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_planes.h"
#include "metadata/spectral_merge.h"
#include "nd2/image_file.h"

namespace {

// Marks a component-map entry with no frame, and a scratch plane that holds no frame.
constexpr uint32_t kNoFrame = 0xFFFFFFFF;

// Component comp of every pixel from src into dst, both in the interleaved
// layout a. Float samples are four bytes wide, which the integer
// component copy does not serve.
int CopyComponent(void* dst, const void* src, const SKvImageAttributes& a, uint32_t comp) {
  const uint64_t pixels = uint64_t{a.uiWidth} * a.uiHeight;
  if (a.uiBpcInMemory != 32)
    return pixels > UINT32_MAX
               ? KV_ERR_NOT_SUPPORTED
               : KV_CopyComponent(dst, a.uiComp, a.uiWidthBytes, comp, src, a.uiComp,
                                  a.uiWidthBytes, comp, KV_ImageSampleBits(a), a.uiWidth,
                                  static_cast<uint32_t>(pixels));
  // Float samples are 4 bytes at y*rowBytes + (x*comps + comp)*4; for example, component 1 of
  // pixel 2 in a 3-component image starts 28 bytes into its row.
  for (uint32_t y = 0; y < a.uiHeight; ++y) {
    const uint64_t row = uint64_t{y} * a.uiWidthBytes;
    for (uint32_t x = 0; x < a.uiWidth; ++x) {
      const uint64_t at = row + (uint64_t{x} * a.uiComp + comp) * 4;
      std::memcpy(static_cast<uint8_t*>(dst) + at, static_cast<const uint8_t*>(src) + at, 4);
    }
  }
  return KV_OK;
}

}  // namespace

bool ND2InputFile::PrepareAssembly() {
  // Single-component images, and trees whose spectral loops are identical, keep whole pixels in
  // every frame.
  if (m_imageAttributes.uiComp <= 1 || KV_ExpSpectLoopsIdentical(m_experimentCore)) return true;
  const int rc = KV_ExpMergeSpectLoops(m_experimentCore, &m_mergedChannels);
  // Only lack of memory fails the open; any other merge result leaves planes read straight.
  if (rc == KV_ERR_NO_MEMORY) return false;
  if (rc != KV_OK || m_mergedChannels == nullptr) return true;
  // The component map has one entry per component of the merged list's
  // enabled channels, however many the image has.
  const SKvExpSpectLoop& merged = m_mergedChannels->uLoopPars.sSpectLoop;
  if (merged.pPlanes != nullptr)
    for (uint32_t k = 0; k < merged.pPlanes->uiCount; ++k) {
      // With no validity flags every channel counts; with flags, a channel past the loop's item
      // count counts as disabled.
      const bool enabled = m_mergedChannels->pItemValid == nullptr ||
                           (k < merged.uiCount && m_mergedChannels->pItemValid[k]);
      if (enabled) m_mapSlots += merged.pPlanes->sPlane[k].uiCompCount;
    }
  m_assemble = true;
  return true;
}

bool ND2InputFile::ReadFrame(uint32_t seq, void* buffer) {
  if (!m_narrow) return m_inputFileCore->GetImage(seq, buffer) == KV_OK;
  // A plane of its own for each read: the export reads from its own thread.
  const SKvImageAttributes& f = m_fileAttributes;
  // The scratch plane is sized by the file's 16-bit layout, not the byte layout of buffer.
  std::unique_ptr<uint8_t[]> words(new (std::nothrow) uint8_t[KvPlaneBytes(f)]);
  const uint64_t pixels = uint64_t{f.uiWidth} * f.uiHeight;
  return words && pixels <= UINT32_MAX && m_inputFileCore->GetImage(seq, words.get()) == KV_OK &&
         KV_ConvertSampleType(buffer, 8, m_imageAttributes.uiWidthBytes, words.get(), 16,
                              f.uiWidthBytes, f.uiComp, f.uiWidth,
                              static_cast<uint32_t>(pixels)) == KV_OK;
}

bool ND2InputFile::ReadStraight(uint32_t seq, void* buffer) {
  if (ReadFrame(seq, buffer)) return true;
  std::memset(buffer, 0, KvPlaneBytes(m_imageAttributes));
  return false;
}

void* ND2InputFile::dataAtSeqenceIndex(int32_t seq, void* buffer) {
  if (buffer == nullptr) return nullptr;
  // A negative index names no frame, so the plane is blackened and the read fails.
  if (seq < 0) {
    std::memset(buffer, 0, KvPlaneBytes(m_imageAttributes));
    return nullptr;
  }
  const auto sequence = static_cast<uint32_t>(seq);
  if (!m_assemble) return ReadStraight(sequence, buffer) ? buffer : nullptr;
  return Assemble(sequence, buffer);
}

void* ND2InputFile::Assemble(uint32_t seq, void* buffer) {
  const SKvImageAttributes& a = m_imageAttributes;
  const uint64_t planeBytes = KvPlaneBytes(a);
  std::memset(buffer, 0, planeBytes);
  const uint32_t levels = KV_ExpGetLevelCount(m_experimentCore);
  std::vector<uint32_t> indexes(std::max<uint32_t>(levels, 1), 0);
  uint32_t count = levels;
  std::vector<uint32_t> map;
  try {
    // At least uiComp entries, so the map[c] reads below stay in range even when the merged list
    // asks for fewer.
    map.assign(std::max<uint64_t>(m_mapSlots, a.uiComp), kNoFrame);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (KV_ExpGetLoopIndexes(m_experimentCore, seq, indexes.data(), &count) != KV_OK ||
      KV_ExpGetComponentMapWithMerged(m_experimentCore, m_mergedChannels, indexes.data(), count,
                                      map.data()) != KV_OK)
    return nullptr;
  // For example, a map of {5,5,5} for sequence 5 is one plain read.
  if (std::all_of(map.begin(), map.begin() + a.uiComp, [&](uint32_t s) { return s == seq; }))
    return ReadStraight(seq, buffer) ? buffer : nullptr;

  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[planeBytes]);
  if (!scratch) return nullptr;
  uint32_t held = kNoFrame;  // the frame the scratch plane holds
  for (uint32_t c = 0; c < a.uiComp; ++c) {
    if (map[c] == kNoFrame) continue;
    // Consecutive components from one frame reuse the scratch plane: a map of {7,7,9} reads frame
    // 7 once, but {7,9,7} reads it twice.
    if (map[c] != held) {
      held = ReadFrame(map[c], scratch.get()) ? map[c] : kNoFrame;
      if (held == kNoFrame) continue;  // a frame that cannot be read leaves its components black
    }
    CopyComponent(buffer, scratch.get(), a, c);
  }
  // Frames that failed leave their components black, and buffer is still returned.
  return buffer;
}
