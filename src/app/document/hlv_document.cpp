#include "app/document/hlv_document.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "app/document/current_document.h"
#include "app/document/plane_read_ahead.h"
#include "app/document/sequence_index.h"
#include "base/byte_array.h"
#include "imaging/pic_buf.h"
#include "lut/histo_analysis.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"

HLVDocument::HLVDocument(const DocumentEnvironment& environment) : m_environment(environment) {
  KV_HistoInit(&m_histogram);
}

HLVDocument::~HLVDocument() {
  if (m_environment.documentController != nullptr)
    m_environment.documentController->removeDocument(this);
  // A closed document is never the current one.
  if (CurrentDocument::get() == this) CurrentDocument::set(nullptr);
  // Windows go first: they may still ask the document while they close.
  m_windowControllers.clear();
  KV_HistoFree(&m_histogram);
}

bool HLVDocument::readFromURL(const std::string& url, const char* ofType, int32_t* error) {
  // Only ND2 documents are read; another type is refused rather than left
  // as a document without a file.
  bool ok = ofType == nullptr || std::strcmp(ofType, kND2DocumentType) == 0;
  if (ok) {
    m_absoluteUrl = url;
    m_inputFile = ND2InputFile::initFromURL(url);
    // The first plane is read as a test of the file, into the buffer that
    // keeps the plane read last: the histogram below and the first image
    // take it from there when it is the plane shown first.
    ok = m_inputFile != nullptr && ReadPlane(0) != nullptr && m_planeSeq == 0;
  }
  if (!ok) {
    m_inputFile.reset();
    if (error != nullptr) *error = kHLVOpenError;
    return false;
  }
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  const SKvPicturePlanes& planes = m_inputFile->pictureMetadata()->sPicturePlanes;
  m_visibleChannels.SetSize(isMono() ? 1 : isRGB() ? 3 : planes.uiCount);
  m_visibleChannels.SetAll();
  m_luts = std::make_unique<SimpleLUTs>();
  m_luts->initFromDocument(*this);
  m_luts->setEnabled(true);
  createNDControlData();
  recalculateSeqIndexFromNDControlPos();
  SKvPicBuf shape{};
  shape.uiWidth = a.uiWidth;
  shape.uiHeight = a.uiHeight;
  shape.uiWidthBytes = a.uiWidthBytes;
  shape.uiBpc = static_cast<uint8_t>(isFloat() ? 8 : a.uiBpcSignificant);
  shape.uiComp = a.uiComp;
  KV_HistoAlloc32(&m_histogram, &shape);
  calculateCurrentHistogram();
  performAutoContrastLow();
  return true;
}

bool HLVDocument::dataOfType(const char*, int32_t* error) const {
  if (error != nullptr) *error = kHLVSaveError;
  return false;
}

void HLVDocument::makeWindowControllers() {
  if (m_environment.platform == nullptr) return;
  addWindowController(m_environment.platform->makeWindowController(ViewKind::Main, *this));
}

void HLVDocument::createNDControlData() {
  m_ndControlData = NDControlData();
  if (m_inputFile == nullptr) return;
  const NDExperimentSummary& s = *m_inputFile->experiment();
  m_ndControlData.loops.reserve(3);
  for (int32_t i = 0; i < s.loopsCount; ++i) {
    NDLoopData loop;
    loop.loopType = s.loopType[i];
    switch (loop.loopType) {
      case 1:
        loop.loopName = "T";
        loop.loopSize = s.timeLoopSize;
        break;
      case 2:
        loop.loopName = "Z";
        loop.loopSize = s.zStackLoopSize;
        // The home plane, within the loop.
        loop.loopPos = s.zStackLoopSize > 0 && s.zHomeIndex < uint32_t(s.zStackLoopSize)
                           ? static_cast<int32_t>(s.zHomeIndex)
                           : 0;
        break;
      case 4:
        loop.loopName = "XY";
        loop.loopSize = s.multipointLoopSize;
        break;
      default:
        loop.loopName = "Unknown";
        break;
    }
    m_ndControlData.loops.push_back(std::move(loop));
  }
}

void HLVDocument::setHistogram(const SKvHisto& histogram) {
  m_histogramSeq = m_sequenceIndex;
  KV_HistoCopy(&m_histogram, &histogram);
}

void HLVDocument::setNdInformationText(const std::string& text) {
  m_ndInformationText = text;
  updateAllViews();
}

int32_t HLVDocument::timeLoopSize() const {
  return m_inputFile ? m_inputFile->experiment()->timeLoopSize : 0;
}

int32_t HLVDocument::zStackLoopSize() const {
  return m_inputFile ? m_inputFile->experiment()->zStackLoopSize : 0;
}

int32_t HLVDocument::multipointLoopSize() const {
  return m_inputFile ? m_inputFile->experiment()->multipointLoopSize : 0;
}

bool HLVDocument::isND() const {
  return timeLoopSize() > 0 || zStackLoopSize() > 0 || multipointLoopSize() > 0;
}

namespace {

// Read-ahead workers for a raw file: its reads are split in bands already.
constexpr uint32_t kRawReadWorkers = 2;

const SKvPicturePlanes* Channels(const ND2InputFile* file) {
  return file != nullptr ? &file->pictureMetadata()->sPicturePlanes : nullptr;
}

}  // namespace

bool HLVDocument::isMono() const {
  const SKvPicturePlanes* p = Channels(m_inputFile.get());
  return p != nullptr && p->uiCount == 1 && p->sPlane != nullptr && p->sPlane[0].uiCompCount == 1;
}

bool HLVDocument::isRGB() const {
  const SKvPicturePlanes* p = Channels(m_inputFile.get());
  return p != nullptr && p->uiCount == 1 && p->sPlane != nullptr && p->sPlane[0].uiCompCount == 3;
}

bool HLVDocument::isMultichannel() const {
  const SKvPicturePlanes* p = Channels(m_inputFile.get());
  if (p == nullptr || p->sPlane == nullptr) return false;
  return p->uiCount > 1 || (p->sPlane[0].uiCompCount != 1 && p->sPlane[0].uiCompCount != 3);
}

bool HLVDocument::isSpectral() const {
  const SKvPicturePlanes* p = Channels(m_inputFile.get());
  return p != nullptr && p->IsSpectral();
}

bool HLVDocument::isFloat() const {
  return m_inputFile != nullptr &&
         m_inputFile->imageAttributes()->ePixelType == KV_PIXEL_TYPE_FLOAT;
}

bool HLVDocument::hasAttachment() const {
  return m_inputFile != nullptr && m_inputFile->fileAttachment() != nullptr;
}

bool HLVDocument::hasBinaries() const {
  return m_inputFile != nullptr && m_inputFile->binaryMetadata()->GetCount() > 0;
}

BaseViewWindowControllerProtocol* HLVDocument::addWindowController(
    std::unique_ptr<BaseViewWindowControllerProtocol> controller) {
  if (controller == nullptr) return nullptr;
  m_windowControllers.push_back(std::move(controller));
  return m_windowControllers.back().get();
}

std::unique_ptr<BaseViewWindowControllerProtocol> HLVDocument::removeWindowController(
    BaseViewWindowControllerProtocol* controller) {
  const auto it = std::find_if(m_windowControllers.begin(), m_windowControllers.end(),
                               [&](const auto& held) { return held.get() == controller; });
  if (it == m_windowControllers.end()) return nullptr;
  std::unique_ptr<BaseViewWindowControllerProtocol> taken = std::move(*it);
  m_windowControllers.erase(it);
  return taken;
}

void HLVDocument::ShowView(ViewKind kind) {
  for (const auto& controller : m_windowControllers)
    if (controller->viewKind() == kind) {
      controller->showWindow();
      return;
    }
  if (m_environment.platform == nullptr) return;
  if (BaseViewWindowControllerProtocol* made =
          addWindowController(m_environment.platform->makeWindowController(kind, *this)))
    made->showWindow();
}

uint8_t* HLVDocument::PlaneBuffer() {
  const uint64_t bytes = KvPlaneBytes(*m_inputFile->imageAttributes());
  if (m_plane == nullptr || m_planeBytes != bytes) {
    m_plane.reset(new (std::nothrow) uint8_t[bytes]);
    m_planeBytes = m_plane ? bytes : 0;
    m_planeSeq = -1;
  }
  return m_plane.get();
}

uint8_t* HLVDocument::ReadPlane(int32_t seq) {
  uint8_t* plane = m_inputFile != nullptr ? PlaneBuffer() : nullptr;
  // A position change asks for the same plane for its histogram and then
  // for its image: the plane read last is still in the buffer.
  if (plane == nullptr || seq == m_planeSeq) return plane;
  if (m_readAhead != nullptr && m_readAhead->take(seq, m_plane)) {
    m_planeSeq = seq;
    // While the read-ahead serves the planes, the document's reader need
    // not keep a compressed plane's stored chunk beside its workers' own.
    KV_ReleaseReadBuffers(m_inputFile->inputFileCore());
  } else
    m_planeSeq = m_inputFile->dataAtSeqenceIndex(seq, plane) != nullptr ? seq : -1;
  if (seq == m_sequenceIndex) ReadAheadOfPlayback();
  return m_plane.get();
}

void HLVDocument::ReadAheadOfPlayback() {
  const bool playing = PlayedSequenceIndex(1) >= 0;
  // Compressed planes are inflated by as many workers as there are spare
  // cores and the read-ahead's byte budget holds (each worker's reader
  // keeps the stored chunk, about the file's bytes a plane). A raw plane's
  // read is already split in bands on the row pool, behind the bands
  // someone waits for: two workers keep the planes of the two positions a
  // window draws ahead read, and three planes are held.
  const bool compressed = m_inputFile->imageAttributes()->eCompression != 2;
  const uint32_t spare = PlaneReadAhead::WorkerCount();
  if (!playing || spare == 0) {
    m_readAhead.reset();
    return;
  }
  if (m_readAhead == nullptr) {
    std::error_code unknown;
    const uintmax_t fileBytes = std::filesystem::file_size(m_absoluteUrl, unknown);
    const uint64_t readerBytes =
        !compressed ? 0
        : unknown   ? m_planeBytes
                    : PlaneReadAhead::ReaderBytesFor(m_planeBytes, fileBytes,
                                                     m_inputFile->imageAttributes()->uiSequenceCount);
    const uint32_t workers = compressed
                                 ? PlaneReadAhead::WorkersFor(m_planeBytes, spare, readerBytes)
                                 : std::min(spare, kRawReadWorkers);
    // Its workers' readers keep stored chunks of their own from now on.
    KV_ReleaseReadBuffers(m_inputFile->inputFileCore());
    const std::string path = m_absoluteUrl;
    try {
      m_readAhead = std::make_shared<PlaneReadAhead>(
          [path]() -> std::unique_ptr<InputFileProtocol> {
            return ND2InputFile::initFromURL(path);
          },
          m_planeBytes, workers, PlaneReadAhead::DepthFor(m_planeBytes, workers, readerBytes));
    } catch (const std::exception&) {
      return;  // played without reading ahead
    }
  }
  const int32_t size = m_ndControlData.loops[size_t(m_ndControlData.playingLoopIdx)].loopSize;
  std::vector<int32_t> next;
  for (uint32_t k = 1; k <= m_readAhead->depth() && int32_t(k) < size; ++k)
    next.push_back(PlayedSequenceIndex(k));
  m_readAhead->want(next);
}

int32_t HLVDocument::PlayedSequenceIndex(uint32_t ahead) const {
  const int32_t loop = m_ndControlData.playingLoopIdx;
  if (loop < 0 || size_t(loop) >= m_ndControlData.loops.size()) return -1;
  const NDLoopData& played = m_ndControlData.loops[size_t(loop)];
  if (played.loopSize <= 1) return -1;
  // Playback steps forward and wraps to the start of the loop.
  return SequenceIndexOfLoops(m_ndControlData.loops, loop,
                              int32_t((int64_t{played.loopPos} + ahead) % played.loopSize));
}

void HLVDocument::UpdateLUTsPanel() {
  if (m_environment.appDelegate != nullptr) m_environment.appDelegate->updateLUTsPanel();
}
