#include "nd2/image_format_nd2.h"

#include <memory>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/class_factory.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"
#include "nd2/image_format_manager.h"
#include "nd2/nd2_input_file_v03.h"
#include "nd2/nd2_output_file_v03.h"
#include "nd2/nd2_version.h"

using namespace kv::detail;

namespace {

constexpr int32_t kPixelTypes[] = {0, 2, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 23, 24, -1};

// The identifier of the older format, and the compression parameter that
// tells it not to hand a file back to this one.
constexpr char kOlderFormatID[] = "NDIM";
constexpr double kNoHandBack = -1.5;

}  // namespace

CKvImageFormatND2::CKvImageFormatND2() : IKvImageFormat(true) {}

int CKvImageFormatND2::GetFormatID(CKvStringA* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = "NDIMX";
  return KV_OK;
}

int CKvImageFormatND2::GetFormatName(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L"ND2 Image File Format";
  return KV_OK;
}

int CKvImageFormatND2::GetFileExtensions(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L".nd2";
  return KV_OK;
}

int CKvImageFormatND2::IsPixelTypeSupported(int32_t pixelType) {
  for (const int32_t* type = kPixelTypes; *type != -1; ++type)
    if (*type == pixelType) return KV_OK;
  return KV_ERR_UNSUPPORTED_ID;
}

int CKvImageFormatND2::IsImageFormatSupported(uint32_t, uint32_t, uint8_t bitsPerComponent,
                                              uint32_t) {
  return bitsPerComponent >= 8 && bitsPerComponent <= 16 ? KV_OK : KV_ERR_UNSUPPORTED_ID;
}

int CKvImageFormatND2::AdjustImageFormat(uint32_t*, uint32_t*, uint8_t* bitsPerComponent,
                                         uint32_t*) {
  if (bitsPerComponent != nullptr) {
    if (*bitsPerComponent < 8) *bitsPerComponent = 8;
    if (*bitsPerComponent > 16) *bitsPerComponent = 16;
  }
  return KV_OK;
}

int CKvImageFormatND2::IsAttributesSupported(const SKvImageAttributes* attributes) {
  if (attributes == nullptr) return KV_ERR_ARGUMENT;
  return IsImageFormatSupported(0, 0, attributes->uiBpcInMemory, 0);
}

int CKvImageFormatND2::AdjustAttributes(SKvImageAttributes* attributes) {
  if (attributes == nullptr) return KV_ERR_ARGUMENT;
  m_attributes = *attributes;
  return AdjustImageFormat(&attributes->uiWidth, &attributes->uiHeight, &attributes->uiBpcInMemory,
                           &attributes->uiComp);
}

int CKvImageFormatND2::OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  CKvFileChunker container;
  CKvStringA version;
  const int rc = container.OpenFile(path.GetString(), true, false, &version);
  if (rc == KV_OK || rc == KV_ERR_NOT_PRESENT) {
    const KvNd2Version kind = ClassifyNd2Version(version.GetString());
    if (kind == KvNd2Version::Invalid || container.IsMapMissing()) {
      container.Finalize();
      return KV_ERR_FAIL;
    }
    // The reader keeps its own copy of the container and a format object of
    // its own; the local container goes without closing the file.
    CKvND2InputFile_V02* reader = nullptr;
    try {
      auto format = std::make_unique<CKvImageFormatND2>();
      reader = kind == KvNd2Version::V2 ? new CKvND2InputFile_V02(container, std::move(format))
                                        : new CKvND2InputFile_V03(container, std::move(format));
    } catch (const std::bad_alloc&) {
      container.Finalize();
      return KV_ERR_NO_MEMORY;
    }
    reader->AddRef();
    *out = reader;
    return KV_OK;
  }
  container.Finalize();
  // Not a chunked file: older ND2 files are JPEG 2000 based. A NaN or
  // negative parameter keeps the file here.
  if (m_attributes.dCompressionParam >= 0.0) OpenWithOlderFormat(path, out);
  return *out != nullptr ? KV_OK : KV_ERR_INVALID_DATA;
}

int CKvImageFormatND2::OpenWithOlderFormat(const CKvStringW& path, IKvInputImageFile** out) {
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  if (manager == nullptr) return KV_ERR_FAIL;
  IKvImageFormat* older = nullptr;
  int rc = manager->GetFormatByID(CKvStringA(kOlderFormatID), &older);
  if (rc == KV_OK) {
    // The older format then never hands the file back: no ping-pong.
    SKvImageAttributes noHandBack{};
    noHandBack.dCompressionParam = kNoHandBack;
    older->AdjustAttributes(&noHandBack);
    rc = older->OpenInputFile(path, out);
    KV_Release(older);
  }
  KV_Release(manager);
  return rc;
}

int CKvImageFormatND2::CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // What is at the path is judged before anything opens it: a device or a
  // link that leads nowhere is refused, not written through.
  bool keepExisting = false;
  int rc = KV_CheckWritableTarget(path.GetString(), &keepExisting);
  if (rc != KV_OK) return rc;
  // A new file is made where nothing is, so that a file put at the path
  // since the check is never truncated; the container then starts it.
  if (!keepExisting) {
    rc = KV_CreateNewFile(path.GetString());
    if (rc != KV_OK) return rc == KV_ERR_NOT_WRITABLE ? rc : KV_ERR_INVALID_DATA;
  }
  const auto refuse = [&](int code) {
    if (!keepExisting) KV_DeleteFile(path.GetString(), false);
    return code;
  };
  // What decides is what the file is, not its name: only a chunked ND2 file
  // of a usable version is continued, and what it is is read once the
  // container holds it against every other writer, never before. A new
  // file is started in the empty file made for it.
  CKvFileChunker container;
  CKvStringA version("Ver3.0");
  rc = keepExisting ? container.ContinueFile(path.GetString(), &version)
                    : container.OpenFile(path.GetString(), false, true, &version);
  if (rc != KV_OK) return refuse(rc == KV_ERR_NOT_WRITABLE ? rc : KV_ERR_INVALID_DATA);
  const KvNd2Version kind = ClassifyNd2Version(version.GetString());
  // Giving up here must leave a continued file byte for byte as it was.
  if (kind == KvNd2Version::Invalid) {
    container.Discard();
    return refuse(KV_ERR_INVALID_DATA);
  }
  CKvND2OutputFile_V02* writer = nullptr;
  try {
    writer = kind == KvNd2Version::V2
                 ? new CKvND2OutputFile_V02(this, path, keepExisting, container)
                 : new CKvND2OutputFile_V03(this, path, keepExisting, container);
  } catch (const std::bad_alloc&) {
    container.Discard();
    return refuse(KV_ERR_INVALID_DATA);
  }
  if (keepExisting) writer->ResumeExisting();
  writer->AddRef();
  *out = writer;
  return KV_OK;
}
