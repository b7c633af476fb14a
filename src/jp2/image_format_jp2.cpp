/*
 * Implements the JPEG 2000 and ND2 image formats on shared code in CKvImageFormatJPEG2000Base.
 * Readers come from CKvJP2InputFile::Open and writers are new CKvJP2OutputFile objects; the format
 * methods hand both out with AddRef. The two formats differ in pixel types, bit depths,
 * compression presets and extensions. For a file it cannot read, the ND format tries the formats
 * registered as NDIMX and TIF; a flag set by AdjustAttributes can rule out NDIMX.
 * KV_CreateJP2InputFile and KV_CreateJP2OutputFile work on one JP2 format object made during
 * static initialization.
 */
#include "jp2/image_format_jp2.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <new>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_output_file.h"
#include "jp2/reduced_window_copy.h"
#include "metadata/image_attributes.h"
#include "nd2/class_factory.h"
#include "nd2/file_io.h"
#include "nd2/image_file.h"
#include "nd2/image_format_manager.h"

namespace image_format_jp2 {

constexpr int32_t kJp2PixelTypes[] = {0, 2, 4, 5, 6, 8, 9, 10, 12, 13, 20, 21, 23};
// The ND list is the JP2 list with 15 added.
constexpr int32_t kNdPixelTypes[] = {0, 2, 4, 5, 6, 8, 9, 10, 12, 13, 15, 20, 21, 23};

struct Preset {
  const wchar_t* name;
  uint32_t eCompression;
  double dCompressionParam;
};
// Presets are given out by index in this order.
constexpr Preset kJp2Presets[] = {{L"Lossless", 0, 1.0}, {L"Lowest", 1, 0.5},
                                  {L"Low", 1, 0.15},     {L"Medium", 1, 0.07},
                                  {L"High", 1, 0.04},    {L"Highest", 1, 0.02}};
constexpr Preset kNdPresets[] = {{L"Lossless", 0, 1.0}, {L"TIFF No Compression", 2, -1.0}};

template <size_t N>
int Supported(const int32_t (&types)[N], int32_t type) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types)
             ? KV_OK
             : KV_ERR_UNSUPPORTED_ID;
}

template <size_t N>
int PresetAt(const Preset (&presets)[N], uint32_t index, CKvStringW& name, uint32_t* eCompression,
             double* dCompressionParam) {
  // name is set only for an index in range; both optional outputs may be null.
  if (index >= N) return KV_ERR_ARGUMENT;
  name = presets[index].name;
  if (eCompression != nullptr) *eCompression = presets[index].eCompression;
  if (dCompressionParam != nullptr) *dCompressionParam = presets[index].dCompressionParam;
  return KV_OK;
}

// The writers make JP2 box files only; a path that promises a raw
// code-stream is refused rather than given boxes its readers do not expect.
bool NamesRawCodestream(const CKvStringW& path) {
  const wchar_t* name = path;
  const size_t length = wcslen(name);
  // Only the last four characters count, compared without regard to case, so a path shorter than
  // four characters is never refused.
  return length >= 4 && KV_WcsICmp(name + length - 4, L".j2k") == 0;
}

// What a reader's opening reports to the format's callers: a file this
// library cannot read (-2) or memory (-3) as they are, anything else as a
// file that is not valid (-9).
int OpenResult(int result) {
  return result == KV_ERR_NO_MEMORY || result == KV_ERR_NOT_SUPPORTED ? result
                                                                      : KV_ERR_INVALID_DATA;
}

// A reader or writer handed out with the caller's reference.
template <class Made, class Interface>
int HandOut(Made* made, Interface** out) {
  made->AddRef();
  *out = made;
  return KV_OK;
}

}  // namespace image_format_jp2

// Does nothing when either pointer is null.
void KV_JP2NormalizeCompression(int32_t* eCompression, double* dCompressionParam) {
  if (eCompression == nullptr || dCompressionParam == nullptr) return;
  // Kinds 0 and 2 carry no parameter. Every other kind becomes 1, with its parameter clamped to
  // [0.000001, 1]: kind 3 with 1.5 gives kind 1 with 1.0.
  if (*eCompression == 0 || *eCompression == 2) {
    *dCompressionParam = 0.0;
    return;
  }
  *eCompression = 1;
  // The negated test also catches NaN, which becomes 0.000001.
  if (!(*dCompressionParam >= 0.000001)) *dCompressionParam = 0.000001;
  if (*dCompressionParam > 1.0) *dCompressionParam = 1.0;
}

int CKvImageFormatJPEG2000Base::IsImageFormatSupported(uint32_t, uint32_t, uint8_t bits, uint32_t) {
  // The base accepts any depth from 8 to 16 bits, whatever the other arguments.
  return bits >= 8 && bits <= 16 ? KV_OK : KV_ERR_UNSUPPORTED_ID;
}

int CKvImageFormatJPEG2000Base::IsAttributesSupported(const SKvImageAttributes* attributes) {
  if (attributes == nullptr) return KV_ERR_ARGUMENT;
  // Only the in-memory bits per component are judged.
  return IsImageFormatSupported(0, 0, attributes->uiBpcInMemory, 0);
}

int CKvImageFormatJPEG2000Base::CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // Refused now rather than when the first frame or Finalize would write:
  // until then the journal of an ND writer would show its metadata.
  const int writable = KV_CheckWritableTarget(path);
  // A failing target check is returned as is, before any writer exists.
  if (writable != KV_OK) return writable;
  auto* writer = new (std::nothrow) CKvJP2OutputFile(this, path);
  if (writer == nullptr) return KV_ERR_INVALID_DATA;
  return image_format_jp2::HandOut(writer, out);
}

int CKvImageFormatJPEG2000Base::CreateOutputFile(CKvByteArray* data, IKvOutputImageFile** out) {
  if (out == nullptr || data == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // This writer fills the byte array instead of a file, so no target check applies.
  auto* writer = new (std::nothrow) CKvJP2OutputFile(this, data);
  if (writer == nullptr) return KV_ERR_INVALID_DATA;
  return image_format_jp2::HandOut(writer, out);
}

int CKvImageFormatJPEG2000Base::OpenInputFile(CKvByteArray* data, IKvInputImageFile** out) {
  if (out == nullptr || data == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  CKvJP2InputFile* reader = nullptr;
  const int result = CKvJP2InputFile::Open(this, data, &reader);
  if (result != KV_OK) return image_format_jp2::OpenResult(result);
  return image_format_jp2::HandOut(reader, out);
}

int CKvImageFormatJPEG2000Base::OpenReader(const CKvStringW& path, IKvInputImageFile** out) {
  CKvJP2InputFile* reader = nullptr;
  // Its callers have already checked out and cleared it.
  const int result = CKvJP2InputFile::Open(this, path, &reader);
  if (result != KV_OK) return image_format_jp2::OpenResult(result);
  return image_format_jp2::HandOut(reader, out);
}

int CKvImageFormatJPEG2000Base::CopyReducedWindow(uint8_t* dst, uint32_t winW, uint32_t winH,
                                                  uint32_t dstRowBytes, uint32_t targetW,
                                                  uint32_t targetH, uint32_t winX, uint32_t winY,
                                                  const uint8_t* src, uint32_t srcW, uint32_t srcH,
                                                  uint32_t srcRowBytes, uint32_t comps,
                                                  uint32_t bits, uint32_t fullW,
                                                  uint32_t fullH) const {
  return KV_CopyReducedWindow(dst, winW, winH, dstRowBytes, targetW, targetH, winX, winY, src, srcW,
                              srcH, srcRowBytes, comps, bits, fullW, fullH);
}

int CKvImageFormatJP2::GetFormatID(CKvStringA* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = "JPEG2000";
  return KV_OK;
}

int CKvImageFormatJP2::GetFormatName(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L"JPEG2000";
  return KV_OK;
}

// The extensions are joined with ';'.
int CKvImageFormatJP2::GetFileExtensions(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L".jp2";
  *out += L';';
  *out += L".j2k";
  return KV_OK;
}

int CKvImageFormatJP2::IsPixelTypeSupported(int32_t pixelType) {
  return image_format_jp2::Supported(image_format_jp2::kJp2PixelTypes, pixelType);
}

int CKvImageFormatJP2::AdjustImageFormat(uint32_t*, uint32_t*, uint8_t* bits, uint32_t*) {
  // 0 leaves the depth unset; 1 to 8 becomes 8, and any greater depth, 12 or 20 alike, becomes 16.
  if (bits != nullptr && *bits != 0) *bits = *bits <= 8 ? 8 : 16;
  return KV_OK;
}

int CKvImageFormatJP2::AdjustAttributes(SKvImageAttributes* a) {
  if (a == nullptr) return KV_ERR_ARGUMENT;
  AdjustImageFormat(&a->uiWidth, &a->uiHeight, &a->uiBpcInMemory, &a->uiComp);
  // Row bytes are components x width x whole bytes per component: 3 components, 1000 wide at 16
  // bits, give 6000. A row past 32 bits is recorded as 0.
  const uint64_t row = uint64_t(a->uiComp) * a->uiWidth * (a->uiBpcInMemory / 8);
  a->uiWidthBytes = row <= UINT32_MAX ? uint32_t(row) : 0;
  KV_JP2NormalizeCompression(&a->eCompression, &a->dCompressionParam);
  return KV_OK;
}

int CKvImageFormatJP2::CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // Checked before the base's target check, so a .j2k path is refused with -2 without being
  // probed.
  if (image_format_jp2::NamesRawCodestream(path)) return KV_ERR_NOT_SUPPORTED;
  return CKvImageFormatJPEG2000Base::CreateOutputFile(path, out);
}

int CKvImageFormatJP2::OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // An empty or unreachable path is reported as -9 before any reader is tried.
  if (path.IsEmpty() || KV_FileAccess(path, 0) != KV_OK) return KV_ERR_INVALID_DATA;
  return OpenReader(path, out);
}

int CKvImageFormatJP2::GetCompressionPreset(uint32_t index, CKvStringW& name,
                                            uint32_t* eCompression,
                                            double* dCompressionParam) const {
  return image_format_jp2::PresetAt(image_format_jp2::kJp2Presets, index, name, eCompression,
                                    dCompressionParam);
}

int CKvImageFormatND::GetFormatID(CKvStringA* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = "NDIM";
  return KV_OK;
}

int CKvImageFormatND::GetFormatName(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L"ND2 Images";
  return KV_OK;
}

int CKvImageFormatND::GetFileExtensions(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L".nd2";
  return KV_OK;
}

int CKvImageFormatND::IsPixelTypeSupported(int32_t pixelType) {
  return image_format_jp2::Supported(image_format_jp2::kNdPixelTypes, pixelType);
}

int CKvImageFormatND::AdjustImageFormat(uint32_t*, uint32_t*, uint8_t* bits, uint32_t*) {
  // Unlike the JP2 format, every depth is clamped, so 0 becomes 8 and 20 becomes 16.
  if (bits != nullptr) *bits = std::clamp<uint8_t>(*bits, 8, 16);
  return KV_OK;
}

int CKvImageFormatND::AdjustAttributes(SKvImageAttributes* a) {
  if (a == nullptr) return KV_ERR_ARGUMENT;
  AdjustImageFormat(&a->uiWidth, &a->uiHeight, &a->uiBpcInMemory, &a->uiComp);
  // The parameter also steers the fallback in OpenInputFile, so it must be adjusted before a file
  // is opened. Below -1, it sets the flag that rules out NDIMX and leaves compression as given.
  // From -1 up to 0, as with the TIFF preset's -1.0, the flag and compression stay as they are. At
  // 0 and above, or NaN, the flag is cleared and compression normalized.
  if (a->dCompressionParam < -1.0) {
    m_bNoND2Fallback.store(true, std::memory_order_relaxed);
  } else if (!(a->dCompressionParam < 0.0)) {
    m_bNoND2Fallback.store(false, std::memory_order_relaxed);
    KV_JP2NormalizeCompression(&a->eCompression, &a->dCompressionParam);
  }
  return KV_OK;
}

int CKvImageFormatND::OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (path.IsEmpty() || KV_FileAccess(path, 0) != KV_OK) return KV_ERR_INVALID_DATA;
  *out = nullptr;
  const int result = OpenReader(path, out);
  // Success and every code but -9 are final; only -9 leads on to the other formats.
  if (result != KV_ERR_INVALID_DATA) return result;
  // Not a JPEG 2000 based file: the chunked format may know it, unless it
  // sent the file here.
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  if (manager == nullptr) return KV_ERR_INVALID_DATA;
  const bool noHandBack = m_bNoND2Fallback.load(std::memory_order_relaxed);
  // NDIMX is tried first, then TIF. Once one has set *out the rest are skipped, and NDIMX is
  // skipped altogether while the flag is set.
  for (const char* id : {"NDIMX", "TIF"}) {
    if (*out != nullptr || (noHandBack && id[0] == 'N')) continue;
    IKvImageFormat* other = nullptr;
    if (manager->GetFormatByID(CKvStringA(id), &other) != KV_OK || other == nullptr) continue;
    // Its own result is not used; success is judged by *out alone.
    other->OpenInputFile(path, out);
    KV_Release(other);
  }
  KV_Release(manager);
  return *out != nullptr ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvImageFormatND::GetCompressionPreset(uint32_t index, CKvStringW& name,
                                           uint32_t* eCompression,
                                           double* dCompressionParam) const {
  return image_format_jp2::PresetAt(image_format_jp2::kNdPresets, index, name, eCompression,
                                    dCompressionParam);
}

namespace {

// The format of the readers and writers made below.
CKvImageFormatJP2& Jp2Format() {
  // The static is first reached from kJp2FormatMade, during static initialization.
  static CKvImageFormatJP2* const format = new CKvImageFormatJP2;
  return *format;
}

// Made while the library loads and never destroyed, as base/fork_locks.h
// asks.
[[maybe_unused]] const bool kJp2FormatMade = (Jp2Format(), true);

}  // namespace

CKvJP2InputFile* KV_CreateJP2InputFile(const wchar_t* path) {
  CKvJP2InputFile* reader = nullptr;
  // A null path or any failure to open gives null rather than a code.
  if (path == nullptr || CKvJP2InputFile::Open(&Jp2Format(), CKvStringW(path), &reader) != KV_OK)
    return nullptr;
  return reader;
}

CKvJP2OutputFile* KV_CreateJP2OutputFile(const wchar_t* path) {
  if (path == nullptr || image_format_jp2::NamesRawCodestream(CKvStringW(path))) return nullptr;
  // A null or .j2k path gives null; otherwise the result is a writer for the shared JP2 format, or
  // null when memory runs out.
  return new (std::nothrow) CKvJP2OutputFile(&Jp2Format(), CKvStringW(path));
}
