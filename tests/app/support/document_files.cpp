/*
 * Turns a DocFileDesc into an ND2 file in a fixed order. First the attributes and the experiment,
 * then the attachment and the binary layers. Then each frame's metadata and plane, followed by the
 * acquisition-time cache, a sequence-0 mark and any extra records, before Finalize. It returns the
 * attributes it wrote, so tests can rebuild the expected planes with Nd2Plane. TimesCache and
 * AttachmentRecord build the raw custom-data blobs that tests put into a desc.
 */
#include "support/document_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "support/nd2_fixture.h"

namespace kvtest {

namespace {

// Builds a chain in which each level's only child is the next level. Nested levels get a repeat
// count of 1. If a create fails, the partial chain built so far is returned. For example, a Z loop
// of 21 runs from 0 to 20 in steps of 1, with home at 10.
SKvExperiment* BuildLoops(const std::vector<std::pair<int32_t, uint32_t>>& loops) {
  SKvExperiment* root = nullptr;
  SKvExperiment* parent = nullptr;
  for (size_t i = 0; i < loops.size(); ++i) {
    SKvExperiment* level = nullptr;
    if (KV_ExpCreate(&level) != KV_OK) return root;
    const auto [type, items] = loops[i];
    // The ternary passes 1 for every level except the last, which is the only one with no child.
    KV_ExpSetupLevel(level, type, true, items, 0, i + 1 < loops.size() ? 1 : 0, 0);
    if (type == KV_EXP_ZSTACK) {
      SKvExpZStackLoop& z = level->uLoopPars.sZStackLoop;
      z.dZLow = 0.0;
      z.dZStep = 1.0;
      z.dZHigh = items - 1.0;
      z.dZHome = (items - 1.0) / 2.0;
      z.bAbsolute = true;
    }
    if (type == KV_EXP_TIME) level->uLoopPars.sTimeLoop.dPeriod = 100.0;
    if (parent == nullptr) {
      root = level;
    } else {
      parent->ppNextLevelEx[0] = level;
      level->uiRepeatCount = 1;
    }
    parent = level;
  }
  return root;
}

// Makes one plane description per channel, with the component total summed over all channels.
// Colours that desc.colors does not cover default to 0xFFFFFF. Names count from "Channel 0".
void Describe(SKvPicturePlanes& planes, const std::vector<uint32_t>& channels,
              const DocFileDesc& desc) {
  planes.Create(static_cast<uint32_t>(channels.size()), 1);
  planes.uiCompCount = std::accumulate(channels.begin(), channels.end(), 0u);
  for (size_t i = 0; i < channels.size(); ++i) {
    SKvPicturePlaneDesc& plane = planes.sPlane[i];
    plane.uiCompCount = channels[i];
    plane.uiColor = i < desc.colors.size() ? desc.colors[i] : 0xFFFFFF;
    plane.uiModalityMask = desc.modality;
    plane.sDescription = (L"Channel " + std::to_wstring(i)).c_str();
  }
}

// A layer's item joins the list before its per-sequence blobs are written. Empty sequence entries
// are skipped, and the list is saved only when at least one layer exists. A failed ASSERT returns
// from this function early.
void WriteLayers(IKvOutputImageFile* writer, const std::vector<LayerDesc>& layers) {
  CKvBinaryMetadata list;
  for (const LayerDesc& desc : layers) {
    SKvBinaryItem item;
    item.uiColor = desc.color;
    item.strName = L"layer";
    list.AddItem(item);
    for (size_t seq = 0; seq < desc.perSequence.size(); ++seq) {
      if (desc.perSequence[seq].empty()) continue;
      RleSet set;
      LabelText(set, desc.perSequence[seq]);
      const std::vector<uint8_t> blob = BlobOf(set);
      ASSERT_EQ(writer->SetCustomDataSeq(item.strFileTag.GetString(), uint32_t(seq), blob.data(),
                                         blob.size()),
                KV_OK);
    }
  }
  if (!layers.empty()) {
    ASSERT_EQ(list.Save(writer), KV_OK);
  }
}

}  // namespace

SKvImageAttributes WriteDocFile(const std::string& path, const DocFileDesc& desc) {
  Nd2Layout layout;
  layout.width = desc.width;
  layout.height = desc.height;
  // The channel component counts are summed, so {1, 1, 1} gives 3 components.
  layout.components = std::accumulate(desc.channels.begin(), desc.channels.end(), 0u);
  layout.bits = desc.bits;
  layout.bitsInMemory = desc.bitsInMemory;
  layout.compression = desc.compression;
  layout.rowPadding = desc.rowPadding;
  SKvImageAttributes a = Nd2Attributes(layout, 0);
  WriterPtr writer = OpenNd2Writer(path, desc.version);
  EXPECT_TRUE(writer);
  // The attributes are still returned, so the caller's checks can continue after the failure is
  // recorded.
  if (!writer) return a;
  EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
  SKvExperiment* tree = desc.experiment != nullptr ? desc.experiment : BuildLoops(desc.loops);
  // Without an experiment, the file holds a single frame.
  uint32_t frames = 1;
  if (tree != nullptr) {
    frames = KV_ExpGetSequenceCount(tree);
    EXPECT_EQ(writer->SetExperiment(tree), KV_OK);
    // The tree is deleted here whether it was built or came from desc.experiment, so a given tree
    // becomes this function's to free.
    KV_ExpDelete(tree);
  }
  if (!desc.attachment.empty()) {
    EXPECT_EQ(writer->SetCustomData(L"FileAttachment_V1_0", desc.attachment.data(),
                                    desc.attachment.size()),
              KV_OK);
  }
  WriteLayers(writer.get(), desc.layers);
  for (uint32_t seq = 0; seq < frames; ++seq) {
    SKvPictureMetadata md;
    // Times are 10, 20, 30 ms and so on, one per sequence.
    md.dTimeMSec = 10.0 * (seq + 1);
    Describe(md.sPicturePlanes, desc.storedChannels.empty() ? desc.channels : desc.storedChannels,
             desc);
    if (desc.editMetadata) desc.editMetadata(seq, md);
    EXPECT_EQ(writer->SetPictureMetadata(seq, &md, 0), KV_OK);
    const std::vector<uint8_t> plane = desc.plane ? desc.plane(a, seq) : Nd2Plane(a, seq);
    EXPECT_EQ(writer->FlushData(seq, plane.data()), KV_OK);
  }
  // After the planes: the writer keeps its own time cache until then.
  if (!desc.acqTimes.empty()) {
    EXPECT_EQ(writer->SetCustomData(L"AcqTimesCache", desc.acqTimes.data(), desc.acqTimes.size()),
              KV_OK);
  }
  if (!desc.markSequence0.empty()) {
    const char mark[] = "mark";
    EXPECT_EQ(writer->SetCustomDataSeq(desc.markSequence0.c_str(), 0, mark, sizeof mark), KV_OK);
  }
  if (desc.writeExtra) desc.writeExtra(writer.get());
  EXPECT_EQ(writer->Finalize(), KV_OK);
  return a;
}

// Raw native-order doubles. An empty list gives an empty vector, and the copy is skipped.
std::vector<uint8_t> TimesCache(const std::vector<double>& times) {
  std::vector<uint8_t> bytes(times.size() * sizeof(double));
  if (!times.empty()) std::memcpy(bytes.data(), times.data(), bytes.size());
  return bytes;
}

// A 520-byte name field of 260 UTF-16 units, each stored low byte first, with longer names cut
// off, followed by the content bytes.
std::vector<uint8_t> AttachmentRecord(const std::u16string& name, const std::string& content) {
  std::vector<uint8_t> record(520, 0);
  for (size_t i = 0; i < name.size() && i < 260; ++i) {
    record[2 * i] = static_cast<uint8_t>(name[i]);
    record[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  record.insert(record.end(), content.begin(), content.end());
  return record;
}

}  // namespace kvtest
