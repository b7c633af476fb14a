#include "app/export/nd_export_operation.h"

#include <set>
#include <utility>

#include "app/document/hlv_document.h"
#include "app/export/export_file_writer.h"
#include "app/export/export_image_encoder.h"
#include "app/export/export_naming.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_fill.h"
#include "metadata/picture_metadata.h"

namespace {

// Pixel type of floating-point samples.
constexpr int32_t kFloatPixels = 2;

// A picture buffer released when it goes out of scope.
struct Picture {
  SKvPicBuf buf;
  Picture() { KV_PicBufInit(&buf); }
  ~Picture() { KV_PicBufFree(&buf); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

// The curve of one LUT component from the effective values of a channel
// component.
void FillComponent(SKvLut* lut, uint32_t comp, const SKvLutParam& p, uint32_t bits, bool window) {
  const uint32_t srcLow = p.GetEffMinSrcAtBpc(comp, bits);
  const uint32_t dstLow = p.GetEffMinDstAtBpc(comp, bits);
  const uint32_t srcHigh = p.GetEffMaxSrcAtBpc(comp, bits);
  const uint32_t dstHigh = p.GetEffMaxDstAtBpc(comp, bits);
  const double gamma = p.GetEffGamma(comp);
  if (window)
    KV_LutFillGammaWindow(lut, comp, srcLow, dstLow, srcHigh, dstHigh, gamma);
  else
    KV_LutFillGamma(lut, comp, srcLow, dstLow, srcHigh, dstHigh, gamma);
}

NDExportImageKind KindOf(const HLVDocument& document) {
  if (document.isMono()) return NDExportImageKind::Mono;
  if (document.isRGB()) return NDExportImageKind::RGB;
  if (document.isMultichannel()) return NDExportImageKind::Multichannel;
  return NDExportImageKind::Other;
}

}  // namespace

NDExportJob MakeExportJob(HLVDocument& document) {
  NDExportJob job;
  job.input = ND2InputFile::initFromURL(document.absoluteUrl());
  // A file replaced at the path, or rewritten, since the document opened it
  // would be exported under the document's name with other data.
  const InputFileProtocol* opened = document.inputFile();
  const std::optional<FileIdentity> nowIdentity =
      job.input ? job.input->fileIdentity() : FileIdentityOfPath(document.absoluteUrl());
  if (opened == nullptr || !opened->fileIdentity() || opened->fileIdentity() != nowIdentity) {
    job.input.reset();
    job.fileChanged = true;
  }
  if (document.luts() != nullptr) job.lutParam = *document.luts()->lutParam();
  job.kind = KindOf(document);
  const SKvPictureMetadata* metadata = opened != nullptr ? opened->pictureMetadata() : nullptr;
  if (metadata != nullptr && metadata->sPicturePlanes.sPlane != nullptr) {
    const SKvPicturePlanes& planes = metadata->sPicturePlanes;
    for (uint32_t i = 0; i < planes.uiCount; ++i)
      job.planeComponents.push_back(planes.sPlane[i].uiCompCount);
  }
  return job;
}

NDExportOperation::NDExportOperation(NDExportObserver* controller, NDExportJob job)
    : m_controller(controller), m_job(std::move(job)) {}

void NDExportOperation::createLutData(SKvLut* lut) const {
  if (lut == nullptr || !m_job.input) return;
  const SKvLutParam p = m_job.lutParam;
  const SKvImageAttributes& a = *m_job.input->imageAttributes();
  const uint32_t bits = a.uiBpcSignificant;
  const uint32_t n = a.uiComp;
  const bool window = p.uiOutside == 1;
  switch (m_job.kind) {
    case NDExportImageKind::Mono: {
      // A palette colours a display, but each exported image is one grey
      // component: a palette image exports its contrast window in grey.
      if (KV_LutAllocMono(lut, bits, bits) != KV_OK) return;
      const uint32_t srcLow = p.GetMinSrcAtBpc(bits), dstLow = p.GetMinDstAtBpc(bits);
      const uint32_t srcHigh = p.GetMaxSrcAtBpc(bits), dstHigh = p.GetMaxDstAtBpc(bits);
      if (window)
        KV_LutFillGammaWindow(lut, 0, srcLow, dstLow, srcHigh, dstHigh, p.dGammaSrc);
      else
        KV_LutFillGamma(lut, 0, srcLow, dstLow, srcHigh, dstHigh, p.dGammaSrc);
      break;
    }
    case NDExportImageKind::RGB:
      if (KV_LutAllocMonoToRGB(lut, bits, bits) != KV_OK) return;
      for (uint32_t c = 0; c < n && c < 3; ++c) FillComponent(lut, c, p, bits, window);
      break;
    case NDExportImageKind::Multichannel: {
      if (KV_LutAlloc(lut, bits, 1, bits, n) != KV_OK) return;
      // Every component of every channel gets its own curve, whatever the
      // channel's component count, so that no later channel is shifted.
      uint32_t comp = 0;
      for (const uint32_t count : m_job.planeComponents) {
        for (uint32_t i = 0; i < count && comp < n; ++i, ++comp)
          FillComponent(lut, comp, p, bits, false);
      }
      break;
    }
    case NDExportImageKind::Other:
      break;
  }
}

void NDExportOperation::main() {
  NDExportResult result;
  if (!m_job.input) {
    result.images = result.failed = 1;
    m_controller->reportFinished(result);
    return;
  }
  ND2InputFile& input = *m_job.input;
  const SKvImageAttributes& a = *input.imageAttributes();
  const uint32_t comps = a.uiComp;
  const uint32_t bits = a.uiBpcSignificant;
  const uint64_t total = uint64_t{a.uiSequenceCount} * comps;
  const uint64_t pixels = uint64_t{a.uiWidth} * a.uiHeight;
  result.images = total;

  // One grey component of 8 or 16 bits per image: integer files of up to
  // 16 bits; anything else cannot be exported.
  Picture planeA, planeB, grey;
  const bool exportable =
      a.ePixelType != kFloatPixels && bits >= 1 && bits <= 16 && comps > 0 &&
      pixels <= UINT32_MAX &&
      KV_PicBufAlloc(&planeA.buf, a.uiWidth, a.uiHeight, a.uiWidthBytes, bits, comps, true) ==
          KV_OK &&
      KV_PicBufAlloc(&planeB.buf, a.uiWidth, a.uiHeight, a.uiWidthBytes, bits, comps, true) ==
          KV_OK &&
      KV_PicBufAlloc(&grey.buf, a.uiWidth, a.uiHeight, 0, bits > 8 ? 16 : 8, 1, true) == KV_OK;
  if (!exportable) {
    result.failed = total;
    m_controller->reportFinished(result);
    return;
  }
  SKvLut lut;
  lut.m_iGradient = -1;
  if (m_job.applyLUTs) createLutData(&lut);

  const NDExportNaming naming(m_job.titles, *input.experiment(), input.experimentCore(), comps);
  const std::unique_ptr<ExportImageEncoder> encoder =
      m_job.fileType == 1 ? MakeJp2GreyEncoder() : MakeTiffGreyEncoder();
  // Names already written in this run: loops the names do not show would
  // make two images share a name, and the second must not replace the first.
  std::set<std::string> written;
  std::vector<uint8_t> bytes;

  for (uint32_t s = 0; s < a.uiSequenceCount; ++s) {
    planeA.buf.uiBpc = planeB.buf.uiBpc = uint8_t(bits);
    const bool read = input.dataAtSeqenceIndex(int32_t(s), planeA.buf.pData) != nullptr;
    SKvPicBuf* plane = &planeA.buf;
    SKvPicBuf* spare = &planeB.buf;
    // Without a usable export LUT the plane goes out as it was read.
    if (m_job.applyLUTs && KV_PicBufApplyLut(&planeB.buf, &planeA.buf, &lut) == KV_OK)
      std::swap(plane, spare);
    if (bits > 8 && bits < 16) {
      KV_ConvertBits(spare->pData, 16, spare->uiWidthBytes, plane->pData, bits, plane->uiWidthBytes,
                     comps, a.uiWidth, uint32_t(pixels));
      spare->uiBpc = 16;
      std::swap(plane, spare);
    }
    for (uint32_t c = 0; c < comps; ++c) {
      const uint64_t k = uint64_t{s} * comps + c;
      const int copied =
          KV_CopyComponent(grey.buf.pData, 1, grey.buf.uiWidthBytes, 0, plane->pData, comps,
                           plane->uiWidthBytes, c, plane->uiBpc, a.uiWidth, uint32_t(pixels));
      const std::string path = naming.filePath(m_job.folder, m_job.prefix, k, encoder->extension());
      const bool ok = read && copied == KV_OK && written.insert(path).second &&
                      encoder->encode(grey.buf, &bytes) == KV_OK &&
                      WriteExportFile(path, bytes.data(), bytes.size()) == KV_OK;
      if (!ok) ++result.failed;
      m_controller->reportProgress(int(100 * k / total));
      if (m_controller->isCanceled()) return;
    }
  }
  m_controller->reportFinished(result);
}
