// The version 2 reader: planes, single components, the one-bit image and
// scaled reads of raw planes.

#include <cstring>
#include <memory>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_binary_image.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_input_file_v02.h"

using namespace kv::detail;

namespace {

// Lets unique_ptr release a block from KV_Alloc through KV_Free on every return path.
struct FreeDeleter {
  void operator()(void* block) const { KV_Free(block); }
};

// Component `component` of every pixel into component 0 of the destination
// pixels; samples are copied bytewise, as neither buffer need be aligned.
template <size_t kSampleBytes>
void CopyComponent(uint8_t* dst, uint32_t dstRowBytes, uint32_t dstComponents, const uint8_t* src,
                   uint32_t srcRowBytes, uint32_t srcComponents, uint32_t component, uint32_t width,
                   uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    // Offsets are 64-bit, so y * srcRowBytes cannot overflow. For example, component 2 of 2-byte
    // three-component samples starts 4 bytes into each row and steps 6 bytes per pixel.
    const uint8_t* in = src + uint64_t{y} * srcRowBytes + uint64_t{component} * kSampleBytes;
    uint8_t* out = dst + uint64_t{y} * dstRowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      std::memcpy(out, in, kSampleBytes);
      in += uint64_t{srcComponents} * kSampleBytes;
      // The destination steps by its own component count, so component 0 of each destination pixel
      // is written and its other components are left alone.
      out += uint64_t{dstComponents} * kSampleBytes;
    }
  }
}

}  // namespace

// Decodes the attributes only when no validated layout is cached. GetImageAttributes fills
// m_planeLayout through RememberAttributes.
int CKvND2InputFile_V02::EnsurePlaneLayout() {
  if (m_bPlaneLayoutKnown) return KV_OK;
  SKvImageAttributes scratch{};
  return GetImageAttributes(&scratch);
}

int CKvND2InputFile_V02::GetImage(uint32_t seq, void* dst) {
  if (dst == nullptr) return KV_ERR_ARGUMENT;
  int rc = EnsurePlaneLayout();
  if (rc != KV_OK) return rc;
  const uint64_t planeBytes = PlaneBytes(m_planeLayout);
  const std::string name = ImageDataSeqChunkName(seq);
  // The chunk's length is known to fit in the file once its header is read.
  SKvChunkHeader cache{};
  // A zero-length read fetches only the chunk header into cache, and later reads of the same chunk
  // reuse it.
  rc = m_fileChunker.ReadChunkPart(&cache, nullptr, 0, 0, name.c_str());
  if (rc != KV_OK) return rc;
  // When m_eCompression is 0, the whole stored chunk is read into the reused block and
  // DecodePlaneChunk produces planeBytes into dst. Every other value is read as a raw plane.
  if (m_eCompression == 0) {
    const uint64_t stored = cache.uiDataLength;
    // An empty chunk reserves nothing and hands a null pointer of size 0 to the decoder.
    uint8_t* chunk = stored > 0 ? m_chunkBlock.Reserve(stored) : nullptr;
    if (stored > 0 && chunk == nullptr) return KV_ERR_NO_MEMORY;
    rc = m_fileChunker.ReadChunkPart(&cache, chunk, 0, stored, name.c_str());
    if (rc != KV_OK) return rc;
    return DecodePlaneChunk(chunk, stored, true, dst, planeBytes, &m_inflater);
  }
  // A raw plane goes from the file straight into dst once its chunk is known
  // to hold exactly the time prefix and the plane.
  if (cache.uiDataLength != kPlaneTimePrefixSize + planeBytes) return KV_ERR_INVALID_DATA;
  // The read starts just past the time prefix, so only the plane bytes reach dst.
  return m_fileChunker.ReadChunkPart(&cache, dst, kPlaneTimePrefixSize, planeBytes, name.c_str());
}

// Frees the compressed-plane block; the next compressed read reserves it again.
void CKvND2InputFile_V02::ReleaseReadBuffers() {
  m_chunkBlock.Release();
}

int CKvND2InputFile_V02::GetImageToBuffer(uint32_t seq, uint32_t component, void* dst,
                                          uint32_t dstRowBytes, uint32_t dstComponents) {
  SKvImageAttributes a{};
  // The attributes are decoded and validated anew on every call, not taken from the cached layout.
  int rc = GetImageAttributes(&a);
  if (rc != KV_OK) return rc;
  if (component >= a.uiComp || dst == nullptr || dstComponents == 0) return KV_ERR_ARGUMENT;
  // The sample width is that of the samples as held, whatever bits of them
  // are significant.
  const uint32_t sampleBytes = a.uiBpcInMemory / 8;
  // The last pixel needs only one sample, so a row needs (width - 1) * dstComponents * sampleBytes
  // + sampleBytes bytes. For example, width 100 with 3 components of 2 bytes gives 596. With a
  // single row the stride is never used, so it is not checked.
  const uint64_t dstRow = uint64_t{a.uiWidth - 1} * dstComponents * sampleBytes + sampleBytes;
  if (a.uiHeight > 1 && dstRow > dstRowBytes) return KV_ERR_ARGUMENT;
  // The full plane is read into a temporary block, then the one component is copied out of it.
  std::unique_ptr<uint8_t, FreeDeleter> plane(static_cast<uint8_t*>(KV_Alloc(0, PlaneBytes(a))));
  if (!plane) return KV_ERR_NO_MEMORY;
  rc = GetImage(seq, plane.get());
  if (rc != KV_OK) return rc;
  auto* out = static_cast<uint8_t*>(dst);
  // Only 1-, 2- and 4-byte samples are copied; for example, 16 bits in memory take the 2-byte
  // path.
  switch (sampleBytes) {
    case 1:
      CopyComponent<1>(out, dstRowBytes, dstComponents, plane.get(), a.uiWidthBytes, a.uiComp,
                       component, a.uiWidth, a.uiHeight);
      break;
    case 2:
      CopyComponent<2>(out, dstRowBytes, dstComponents, plane.get(), a.uiWidthBytes, a.uiComp,
                       component, a.uiWidth, a.uiHeight);
      break;
    case 4:
      CopyComponent<4>(out, dstRowBytes, dstComponents, plane.get(), a.uiWidthBytes, a.uiComp,
                       component, a.uiWidth, a.uiHeight);
      break;
    default:
      return KV_ERR_NOT_SUPPORTED;
  }
  return KV_OK;
}

int CKvND2InputFile_V02::GetBinaryImage(void* dst) {
  if (dst == nullptr) return KV_ERR_ARGUMENT;
  SKvImageAttributes a{};
  int rc = GetImageAttributes(&a);
  if (rc != KV_OK) return rc;
  CKvByteArray bits(4096);
  rc = ReadChunk(kImageBinaryChunk, &bits);
  if (rc != KV_OK) return rc;
  // An empty binary chunk counts as absent.
  if (bits.GetSize() == 0) return KV_ERR_NOT_PRESENT;
  // dst holds exactly the image the attributes describe.
  if (bits.GetSize() != BinaryImageSize(a.uiWidth, a.uiHeight)) return KV_ERR_INVALID_DATA;
  std::memcpy(dst, bits.GetData(), bits.GetSize());
  return KV_OK;
}

int CKvND2InputFile_V02::GetScaledImage(uint32_t seq, uint32_t fullWidth, uint32_t fullHeight,
                                        uint32_t winX, uint32_t winY, uint32_t winWidth,
                                        uint32_t winHeight, void* dst, uint32_t dstRowBytes,
                                        int32_t /*mode*/, KvScaledImageProgress progress,
                                        void* user) {
  SKvImageAttributes a{};
  const int rc = GetImageAttributes(&a);
  if (rc != KV_OK) return rc;
  // Version 2 serves scaled reads only for compression 2, whose planes are read row by row from
  // the file.
  if (m_eCompression != 2) return KV_ERR_NOT_SUPPORTED;
  const KvScaledRequest request{fullWidth, fullHeight, winX,        winY,     winWidth,
                                winHeight, dst,        dstRowBytes, progress, user};
  return ReadScaledFromPlane(seq, a, request);
}

int CKvND2InputFile_V02::ReadScaledFromPlane(uint32_t seq, const SKvImageAttributes& a,
                                             const KvScaledRequest& request) {
  // The sample size comes from the in-memory bit depth and the pixel type; 0 means this pair
  // cannot be scaled.
  const uint32_t sampleBytes = ScaledBytesPerSample(a.uiBpcInMemory, a.ePixelType);
  if (sampleBytes == 0) return KV_ERR_NOT_SUPPORTED;
  if (request.dst == nullptr || request.fullWidth == 0 || request.fullHeight == 0)
    return KV_ERR_ARGUMENT;
  const std::string name = ImageDataSeqChunkName(seq);
  SKvChunkHeader cache{};
  int rc = m_fileChunker.ReadChunkPart(&cache, nullptr, 0, 0, name.c_str());
  if (rc != KV_OK) return rc;
  // The chunk must hold exactly the time prefix and a raw plane before any row is read, so every
  // row offset lies inside it.
  if (cache.uiDataLength != kPlaneTimePrefixSize + PlaneBytes(a)) return KV_ERR_INVALID_DATA;
  CKvByteArray row(4096);
  const KvScaledSource source{a.uiWidth, a.uiHeight, a.uiComp, sampleBytes};
  // ReadScaled asks for source rows by index. Each row is read from the file into the reused row
  // buffer, and *data points into that buffer.
  return ReadScaled(source, request, [&](uint32_t r, const uint8_t** data) {
    const uint64_t offset = kPlaneTimePrefixSize + uint64_t{r} * a.uiWidthBytes;
    const int got = m_fileChunker.GetChunkPart(&cache, &row, offset, a.uiWidthBytes, name.c_str());
    *data = static_cast<const uint8_t*>(row.GetData());
    return got;
  });
}
