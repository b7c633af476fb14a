#pragma once

// The input-file bridge: opens a file through the library's image-format
// manager, keeps the library's reader for the life of the document, reads
// once what the windows need again and again, and reads single planes,
// assembling a plane from several stored frames when the experiment keeps
// its components in different frames.
//
// Samples of 8 or fewer significant bits that the file holds in 16 are
// handed out as bytes in packed rows, and the attributes say so, so that
// nothing above the bridge reads 16-bit words as bytes.
//
// Everything read from the file is checked before it sizes or indexes
// anything: the attributes are validated, the channel list is made to
// describe the image's components, and the component map is sized from the
// merged channel list it is written for.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/input/input_file_protocol.h"
#include "base/byte_array.h"
#include "nd2/binary_metadata.h"

struct SKvExperiment;

class ND2InputFile final : public InputFileProtocol {
 public:
  // A reader of the file at path (UTF-8, percent escapes already undone),
  // holding the one reference the open handed out; null when no format
  // claims the file or the format refuses it.
  static IKvInputImageFile* createND2InputFileCoreFromUrl(const std::string& path);
  // Opens and caches; null when no reader could be opened or its attributes
  // are unusable.
  static std::unique_ptr<ND2InputFile> initFromURL(const std::string& path);
  ~ND2InputFile() override;
  ND2InputFile(const ND2InputFile&) = delete;
  ND2InputFile& operator=(const ND2InputFile&) = delete;

  const SKvImageAttributes* imageAttributes() const override { return &m_imageAttributes; }
  const NDExperimentSummary* experiment() const override { return &m_experiment; }
  const SKvPictureMetadata* pictureMetadata() const override { return m_pictureMetadata.get(); }
  IKvInputImageFile* inputFileCore() const override { return m_inputFileCore; }
  CKvBinaryMetadata* binaryMetadata() override { return &m_binaryMetadata; }
  const CKvByteArray* fileAttachment() const override;
  void* dataAtSeqenceIndex(int32_t seq, void* buffer) override;
  int32_t CheckAcqTimes() override;
  double GetLocalAcqTime(uint32_t seq) override;
  const std::optional<FileIdentity>& fileIdentity() const override { return m_fileIdentity; }

  // The experiment loop tree read at open (one empty level when the file
  // has none).
  const SKvExperiment* experimentCore() const { return m_experimentCore; }

 private:
  explicit ND2InputFile(IKvInputImageFile* reader);
  void ReadSummary();
  void ReadChannels();
  void ReadBinaryLayers();
  bool PrepareAssembly();
  bool ReadStraight(uint32_t seq, void* buffer);
  // Frame seq into buffer in the handed-out layout; false when it cannot be
  // read (buffer then undefined).
  bool ReadFrame(uint32_t seq, void* buffer);
  void* Assemble(uint32_t seq, void* buffer);

  IKvInputImageFile* m_inputFileCore;
  SKvExperiment* m_experimentCore = nullptr;
  SKvImageAttributes m_imageAttributes{};  // as handed out
  SKvImageAttributes m_fileAttributes{};   // as the reader holds the frames
  bool m_narrow = false;  // frames are read as words and handed out as bytes
  std::unique_ptr<SKvPictureMetadata> m_pictureMetadata;
  NDExperimentSummary m_experiment;
  CKvByteArray m_fileAttachment{1024};
  CKvBinaryMetadata m_binaryMetadata;
  CKvByteArray m_baAcqTimes{1024};
  // Assembly of planes from several frames: the merged channel list of the
  // tree (null when every frame holds all components) and the number of
  // component-map entries it asks for.
  SKvExperiment* m_mergedChannels = nullptr;
  uint64_t m_mapSlots = 0;
  bool m_assemble = false;
  std::optional<FileIdentity> m_fileIdentity;
};
