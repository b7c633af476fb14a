#pragma once

// The three images of the sliced view, built from the planes of one loop
// of a document (the active loop), every other loop at the document's
// position: XY (one plane, or the projection of all planes along the loop),
// ZY (column j: plane j's column x_s, or plane j projected along X) and XZ
// (row j: plane j's row y_s, or plane j projected along Y), each rendered
// to RGBA through the document's display LUT.
//
// In Slices mode the loop's planes are kept while the sequence indexes they
// come from are unchanged (the document's position outside the active
// loop, the active loop itself), so moving the selection re-reads nothing;
// while the selected plane, the LUT and the display range also stay, the
// XY image is copied from the last build instead of converted again.
// A projection reads each plane into one buffer and updates the three
// images while it is fresh; the projections are kept while their planes
// and the mode are unchanged, and only their rendering is redone. A loop
// whose planes need more than the cache limit is read again for every
// build in Slices mode.
//
// Samples stay in the file's in-memory depth (8 or 16-bit integers, 32-bit
// floats) and component count. What cannot be shown is black: a loop
// without planes, a selected plane outside the loop, and the column of ZY
// and row of XZ (and in Slices mode the XY image) of a plane the file
// cannot give.
//
// Main thread only, like the document it reads.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/document/rgba_image.h"
#include "imaging/pic_buf.h"
#include "views/slice_projection.h"

class HLVDocument;
struct SKvLut;

// Bytes of planes kept per view at most (1 GiB).
inline constexpr uint64_t kSlicedPlaneCacheLimit = uint64_t{1} << 30;

// Planes of the loop the view can show: the loop's size, held to the
// file's frame count (0 for an index that names no loop).
int32_t SlicedLoopPlanes(HLVDocument& document, int32_t loopIndex);

// What the images show.
struct SlicedViewState {
  int32_t activeLoopIndex = -1;  // in the document's loop list
  int32_t projectionMode = kSliceModeSlices;
  int32_t x = 0;  // selected column, row and plane
  int32_t y = 0;
  int32_t z = 0;
};

struct SlicedImages {
  RgbaImage xy, zy, xz;
  // The sequence index of the selected plane, -1 when it lies outside the
  // loop (no binary layers can be shown then).
  int32_t selectedSequence = -1;
  // The display range of float samples: the smallest and largest number in
  // the three images (0, 0 for integer samples or when there is none).
  float fMin = 0.0f;
  float fMax = 0.0f;
};

// Samples an image was made from, borrowed from the source.
struct SliceSamples {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
};

class SlicedImageSource {
 public:
  // The document is borrowed for the source's life.
  explicit SlicedImageSource(HLVDocument& document,
                             uint64_t planeCacheLimit = kSlicedPlaneCacheLimit);
  ~SlicedImageSource();
  SlicedImageSource(const SlicedImageSource&) = delete;
  SlicedImageSource& operator=(const SlicedImageSource&) = delete;

  // The images for the state (a selection outside the image is held to
  // it; a plane outside the loop shows black).
  SlicedImages createImages(const SlicedViewState& state);

  // The samples of the last images, XY, ZY and XZ; null data where the
  // image was black as a whole. Valid until the next build.
  SliceSamples xySamples() const { return m_shown[0]; }
  SliceSamples zySamples() const { return m_shown[1]; }
  SliceSamples xzSamples() const { return m_shown[2]; }
  // Planes read from the file so far.
  uint64_t planesRead() const { return m_planesRead; }

 private:
  struct Picture : SKvPicBuf {
    Picture() { KV_PicBufInit(this); }
    ~Picture() { KV_PicBufFree(this); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
  };
  struct Range {
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    void Add(float v);
  };

  bool Configure();
  std::vector<int32_t> SequencesOf(int32_t loop, int32_t planes) const;
  void KeepPlanes(const std::vector<int32_t>& sequences);
  bool ReadPlane(int32_t sequence, uint8_t* into);
  // Plane j of the loop (kept, or read now into the scratch plane); null
  // when the file cannot give it.
  const uint8_t* Plane(const std::vector<int32_t>& sequences, int32_t j);
  bool Alloc(Picture& picture, uint32_t width, uint32_t height);
  // Holds the ZY images of the columns around x of the kept planes; false
  // when there is no room for them.
  bool KeepBand(const std::vector<int32_t>& sequences, int32_t x);
  void BuildSlices(const std::vector<int32_t>& sequences, int32_t x, int32_t y, int32_t z);
  void BuildProjection(const std::vector<int32_t>& sequences, int32_t mode);
  void AddRange(const SliceSamples& samples, Range& range) const;
  RgbaImage Render(const SliceSamples& samples, uint32_t width, uint32_t height, float fMin,
                   float fMax, const SKvLut* lut);
  // The XY image of plane z in Slices mode: a copy of the last one when it
  // showed the same kept plane through the same LUT and range.
  RgbaImage RenderSliceXy(int32_t z, float fMin, float fMax, const SKvLut* lut);

  HLVDocument& m_document;
  const uint64_t m_cacheLimit;
  // The file's layout: X, Y, components, bytes per sample, row bytes.
  uint32_t m_width = 0, m_height = 0, m_comps = 0, m_sampleBytes = 0;
  uint32_t m_rowBytes = 0;
  uint32_t m_memoryBits = 0, m_bits = 0;
  bool m_float = false;
  uint64_t m_planeBytes = 0;

  // Kept planes and the sequences they hold (empty: none kept).
  struct FreeBlock {
    void operator()(uint8_t* block) const;
  };
  std::unique_ptr<uint8_t, FreeBlock> m_planes;
  uint64_t m_planesCapacity = 0;
  std::vector<int32_t> m_keptSequences;
  bool m_kept = false;
  uint64_t m_keptGeneration = 0;  // counts changes of the kept planes
  std::vector<char> m_keptReadable;  // per kept plane: the file gave it
  std::vector<char> m_loaded;        // per kept plane: read already
  bool m_useKept = false;            // this build takes the kept planes
  std::vector<char> m_readable;      // per plane of this build
  // The ZY images of columns m_bandStart .. + m_bandColumns of the kept
  // planes, one after another (0 columns: none held).
  std::unique_ptr<uint8_t[]> m_band;
  uint64_t m_bandCapacity = 0;
  uint32_t m_bandStart = 0;
  uint32_t m_bandColumns = 0;
  std::unique_ptr<uint8_t[]> m_scratch;

  // Projections and what they were made from.
  Picture m_projection[3];  // XY, ZY, XZ
  std::vector<int32_t> m_projectedSequences;
  int32_t m_projectedMode = 0;
  bool m_projected = false;
  bool m_projectionEmpty = true;
  Range m_projectionRange;
  std::vector<char> m_projectionReadable;

  // The last XY image of a kept plane in Slices mode and what it was made
  // of: a drag moves only the cross-sections, so it is copied, not
  // converted again.
  struct XyKey {
    uint64_t planes = 0;  // m_keptGeneration
    int32_t z = -1;
    const SKvLut* lut = nullptr;
    uint64_t lutGeneration = 0;
    uint32_t bits = 0;
    float fMin = 0.0f, fMax = 0.0f;
    bool operator==(const XyKey&) const = default;
  };
  RgbaImage m_keptXy;
  XyKey m_keptXyKey;

  Picture m_slice[3];  // XY (when planes are not kept), ZY, XZ
  SliceSamples m_shown[3];
  std::vector<char> m_shownReadable;
  bool m_xyBlack = true;
  std::unique_ptr<uint8_t[]> m_narrow;  // 16-bit samples of at most 8 bits, as bytes
  uint64_t m_narrowBytes = 0;
  uint64_t m_planesRead = 0;
};
