#include "app/input/nd2_input_file.h"

#include <cstring>
#include <vector>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"

namespace {

constexpr uint64_t kAttachmentNameBytes = 520;

// The channel list describes the image's components: at least one plane,
// every plane with components, and the planes' components adding up to the
// image's.
bool ChannelsDescribe(const SKvPicturePlanes& planes, uint32_t comps) {
  if (planes.uiCount == 0 || planes.sPlane == nullptr || planes.uiCompCount != comps) return false;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < planes.uiCount; ++i) {
    if (planes.sPlane[i].uiCompCount == 0) return false;
    sum += planes.sPlane[i].uiCompCount;
  }
  return sum == comps;
}

}  // namespace

IKvInputImageFile* ND2InputFile::createND2InputFileCoreFromUrl(const std::string& path) {
  CKvStringW wide;
  if (!KV_Utf8ToStringW(path.c_str(), wide)) return nullptr;
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1));
  if (manager == nullptr) return nullptr;
  IKvInputImageFile* reader = nullptr;
  if (KV_OpenInputImageFile(manager, wide.GetString(), &reader) != KV_OK) return nullptr;
  return reader;
}

ND2InputFile::ND2InputFile(IKvInputImageFile* reader) : m_inputFileCore(reader) {}

ND2InputFile::~ND2InputFile() {
  KV_ExpDelete(m_experimentCore);
  KV_ExpDelete(m_mergedChannels);
  m_inputFileCore->Release();
}

std::unique_ptr<ND2InputFile> ND2InputFile::initFromURL(const std::string& path) {
  const std::optional<FileIdentity> before = FileIdentityOfPath(path);
  IKvInputImageFile* reader = createND2InputFileCoreFromUrl(path);
  if (reader == nullptr) return nullptr;
  // The bridge keeps the reference the open handed out and releases it once.
  std::unique_ptr<ND2InputFile> file(new ND2InputFile(reader));
  // The reader keeps the file it opened; which file that is, is known only
  // when the path named the same unchanged file before and after the open.
  if (before && before == FileIdentityOfPath(path)) file->m_fileIdentity = before;
  SKvImageAttributes& a = file->m_imageAttributes;
  // Rows must start on whole samples for the pixel kernels.
  if (reader->GetImageAttributes(&a) != KV_OK || KV_ValidateImageAttributes(&a) != KV_OK ||
      a.uiWidthBytes % (a.uiBpcInMemory / 8) != 0)
    return nullptr;
  file->m_fileAttributes = a;
  if (a.ePixelType != KV_PIXEL_TYPE_FLOAT && KV_ImageSampleBits(a) != a.uiBpcSignificant) {
    file->m_narrow = true;
    a.uiBpcInMemory = 8;
    a.uiWidthBytes = static_cast<uint32_t>(KV_ImagePackedRowBytes(a));
  }
  if (KV_ExpCreate(&file->m_experimentCore) != KV_OK) return nullptr;
  if (reader->GetExperiment(file->m_experimentCore) != KV_OK) {
    // A failed read may leave a partial tree; the file then has one empty level.
    KV_ExpDelete(file->m_experimentCore);
    file->m_experimentCore = nullptr;
    if (KV_ExpCreate(&file->m_experimentCore) != KV_OK) return nullptr;
  }
  file->ReadSummary();
  file->ReadChannels();
  if (!ChannelsDescribe(file->m_pictureMetadata->sPicturePlanes, a.uiComp)) return nullptr;
  reader->GetCustomData(L"FileAttachment_V1_0", &file->m_fileAttachment);
  file->ReadBinaryLayers();
  reader->GetCustomData(L"AcqTimesCache", &file->m_baAcqTimes);
  file->CheckAcqTimes();
  if (!file->PrepareAssembly()) return nullptr;
  return file;
}

void ND2InputFile::ReadChannels() {
  m_pictureMetadata = std::make_unique<SKvPictureMetadata>();
  if (m_inputFileCore->GetPictureMetadata(0, m_pictureMetadata.get()) != KV_OK)
    *m_pictureMetadata = SKvPictureMetadata();
  // A channel list that does not describe the image's components would
  // size channel masks and LUTs for components the planes do not have; the
  // standard list for the component count takes its place.
  SKvPicturePlanes& planes = m_pictureMetadata->sPicturePlanes;
  if (!ChannelsDescribe(planes, m_imageAttributes.uiComp)) {
    planes.Clear();
    planes.SetCompCount(m_imageAttributes.uiComp);
  }
}

void ND2InputFile::ReadBinaryLayers() {
  if (m_binaryMetadata.Load(m_inputFileCore) == KV_OK) return;
  // Layers stored the older ways show as one layer named "Binary".
  bool older =
      m_imageAttributes.uiBpcSignificant == 1 || m_inputFileCore->GetBinaryImage(nullptr) == KV_OK;
  if (!older && m_imageAttributes.uiSequenceCount >= 2) {
    CKvByteArray probe(1024);
    older = m_inputFileCore->GetCustomDataSeq(L"BinarySeqV1_0", 0, &probe) == KV_OK;
  }
  if (!older) return;
  SKvBinaryItem item;
  item.Clear();
  item.strName = L"Binary";
  item.uiState = 0x10000000;
  m_binaryMetadata.AddItem(item);
}

const CKvByteArray* ND2InputFile::fileAttachment() const {
  return m_fileAttachment.GetSize() < kAttachmentNameBytes ? nullptr : &m_fileAttachment;
}

int32_t ND2InputFile::CheckAcqTimes() {
  const uint64_t count = m_baAcqTimes.GetSize() / sizeof(double);
  if (count == 0) return KV_ERR_INVALID_DATA;
  auto* bytes = static_cast<uint8_t*>(m_baAcqTimes.GetBuffer(0));
  double previous = 0.0;
  bool decreases = false;
  for (uint64_t i = 0; i < count && !decreases; ++i) {
    double value = 0.0;
    std::memcpy(&value, bytes + i * sizeof(double), sizeof(double));
    decreases = i > 0 && value < previous;
    previous = value;
  }
  if (decreases) {
    // Times that run backwards are replaced by a nominal 100 ms spacing.
    for (uint64_t i = 0; i < count; ++i) {
      const double value = static_cast<double>(i) * 100.0;
      std::memcpy(bytes + i * sizeof(double), &value, sizeof(double));
    }
  }
  return KV_OK;
}

double ND2InputFile::GetLocalAcqTime(uint32_t seq) {
  if ((uint64_t{seq} + 1) * sizeof(double) <= m_baAcqTimes.GetSize()) {
    double value = 0.0;
    std::memcpy(&value, static_cast<const uint8_t*>(m_baAcqTimes.GetData()) + uint64_t{seq} * 8,
                sizeof(double));
    return value;
  }
  SKvPictureMetadata metadata;
  if (m_inputFileCore->GetPictureMetadata(seq, &metadata) != KV_OK) return 0.0;
  return metadata.dTimeMSec;
}
