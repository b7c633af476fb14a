/*
 * Builds a test acquisition and writes it through an image writer: attributes and experiment
 * first, then each frame's metadata followed by its samples, then text, events, custom data and a
 * one-bit binary image. Each call runs only while the earlier ones returned KV_OK, so the first
 * failure code is what comes back. The free functions open a writer for a path, run Write, and
 * then either finalize the writer or copy its file and journal while it is still open.
 */
#include "support/jp2_acquisition.h"

#include "base/result_codes.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "nd2/image_format.h"
#include "support/chunk_file_builder.h"
#include "support/exp_tree_builder.h"
#include "support/jp2_writer_probe.h"

namespace kvtest {

// The in-memory depth rounds to 8 or 16 bits, while the significant depth set below keeps the
// requested value: 12 bits gives 16 in memory and 12 significant.
Jp2Acquisition::Jp2Acquisition(uint32_t width, uint32_t height, uint32_t components,
                               uint32_t bits, uint32_t frameCount)
    : attributes(FrameAttributes(width, height, components, bits <= 8 ? 8 : 16)),
      frames(frameCount),
      experiment(Tree(Lvl(KV_EXP_TIME, frameCount))) {
  attributes.uiBpcSignificant = uint8_t(bits);
  info.sAuthor = L"author";
  info.sDescription = L"two\r\nlines \"quoted\" & <b>";
  info.sOptics = L"Dry 20x/0.75";
}

SKvPictureMetadata Jp2Acquisition::Picture(uint32_t frame) const {
  SKvPictureMetadata picture;
  picture.Reset();
  // Both values grow with the frame, so no two frames match: frame 0 gets time 1000 and
  // calibration 0.25, and frame 2 gets 3000 and 0.75.
  picture.dTimeAbsolute = 1000.0 * (frame + 1);
  picture.dCalibration = 0.25 * (frame + 1);
  picture.dAspect = 1.0;
  picture.bCalibrated = true;
  picture.wsObjectiveName = L"20x";
  if (attributes.uiComp == 3)
    picture.sPicturePlanes.SetBrightfield();
  else
    picture.sPicturePlanes.SetCompCount(attributes.uiComp);
  return picture;
}

int Jp2Acquisition::Write(IKvOutputImageFile& writer) {
  int rc = writer.SetImageAttributes(&attributes);
  if (rc == KV_OK) rc = writer.SetExperiment(experiment.get());
  for (uint32_t f = 0; f < frames && rc == KV_OK; ++f) {
    const SKvPictureMetadata picture = Picture(f);
    rc = writer.SetPictureMetadata(f, &picture, 0);
    const std::vector<uint8_t> frame = TestFrame(attributes, f);
    if (rc == KV_OK) rc = writer.FlushData(f, frame.data());
  }
  if (rc == KV_OK) rc = writer.SetTextInfo(&info);
  SKvExperimentRecord events;
  SKvExperimentEvent event;
  event.dTime = 12.5;
  events.AddEvent(event);
  if (rc == KV_OK) rc = writer.SetEvents(&events);
  const uint8_t blob[5] = {1, 2, 3, 4, 5};
  if (rc == KV_OK) rc = writer.SetCustomData(L"Blob", blob, 5);
  // Per-frame data goes to frame 1, so it is written only when there are at least two frames.
  if (rc == KV_OK && frames > 1) rc = writer.SetCustomDataSeq(L"Per", 1, blob, 3);
  const CKvVariant stage(2.5, CKvStringW(L"Stage"));
  if (rc == KV_OK) rc = writer.SetCustomDataVar(L"Stage", &stage);
  if (auto* jp2 = dynamic_cast<CKvJP2OutputFile*>(&writer); jp2 != nullptr && rc == KV_OK)
    rc = jp2->SetCustomDataVarSeq(L"Pos", frames - 1, &stage);
  // One bit per pixel, with each row padded to a multiple of 4 bytes: width 40 needs 5 bytes,
  // padded to 8, so 30 rows take 240 bytes.
  const uint32_t rowBytes = ((attributes.uiWidth + 7) / 8 + 3) & ~3u;
  binary.assign(size_t(rowBytes) * attributes.uiHeight, 0x5A);
  if (rc == KV_OK) rc = writer.SetBinaryImage(binary.data());
  return rc;
}

int WriteJp2Acquisition(IKvImageFormat& format, const std::string& path, Jp2Acquisition& acq) {
  auto writer = NewWriter(&format, CKvStringW(Wide(path).c_str()));
  int rc = acq.Write(*writer);
  if (rc == KV_OK) rc = writer->Finalize();
  return rc;
}

int WriteUnfinishedJp2Acquisition(IKvImageFormat& format, const std::string& path,
                                  const std::string& copyPath, Jp2Acquisition& acq) {
  auto writer = NewWriter(&format, CKvStringW(Wide(path).c_str()));
  const int rc = acq.Write(*writer);
  // The copies are made before the writer is released at return, so they hold the file and its
  // journal as they stand mid-write.
  WriteFileBytes(copyPath, ReadFileBytes(path));
  WriteFileBytes(copyPath + ".endmeta", ReadFileBytes(path + ".endmeta"));
  return rc;
}

}  // namespace kvtest
