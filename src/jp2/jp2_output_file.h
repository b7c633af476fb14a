#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "jp2/box_map.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_source.h"
#include "jp2/nd_document_records.h"
#include "metadata/image_attributes.h"
#include "nd2/file_io.h"
#include "nd2/held_file.h"
#include "nd2/image_file.h"
#include "nd2/maker_process.h"

class CKvJP2UnknownData;
class CKvStringA;
class IKvSerializer;
struct jp2_local_input_box;
struct kdu_uuid;

// Progress of a frame being encoded: the fraction done; true asks the
// encoder to stop after the tile under way.
using KvJP2EncodeProgress = bool (*)(double fraction, void* user);

// The writer of plain JP2 files (format "JPEG2000") and of JPEG 2000 based
// ND files (format "NDIM"), on a path or into a caller's byte array. The
// caller sets the attributes and the metadata, hands over the frames in
// order and ends with Finalize, which appends the metadata boxes and the
// box map; the destructor finalizes a writer that was not.
//
// An ND writer on a path keeps a journal beside the target (the path with
// ".endmeta" appended): every metadata setter appends its document there at
// once, so that a writer that never reaches Finalize leaves its metadata
// behind. A journal found there already is kept, and read back, until
// Finalize has written the boxes it protects. The journal is the writer's
// own scratch file: a symbolic link at its path, a file there with another
// name too (a hard link), a file the writer reads or writes (the target,
// the file of its first frame, its spool) and a JPEG 2000 file are no
// journal. The writer then keeps none and leaves what is there, and what
// a link leads to, as it is: it never writes into, empties or removes a
// file it may not take for its journal.
//
// The journal goes with the file of the writer's frames: a journal the
// writer opened is held open and written wherever it is named by then
// (its folder renamed, or moved with the file), and a new one is made
// beside that file where its first Finalize is to complete it. Once
// Finalize stored what it protects, the journal is emptied wherever it is,
// and its name removed where that is found: beside the file, or at the
// path.
//
// A path writer that receives no frame updates the metadata of the file
// that exists at the path: Finalize reads back every box the file has and
// writes them again together with what the setters changed, into a copy
// that takes the place of the file once complete. A writer that was handed
// frames and holds none whole leaves the path as it was, and its Finalize
// returns -1500. A writer made where nothing was updates no file: without a
// frame of its own in the file its Finalize stores nothing and returns
// -1512, and a file put at the path meanwhile stays as it is. An update
// that fails, and a writer none of whose frames is in the file, leave the
// journal as an earlier writer left it (or none).
//
// A symbolic link at the path is written through: the file it leads to is
// replaced or updated, and the link stays. A link that leads to no file is
// refused (-10), and so is a file put at a path that was free when the
// writer was made.
//
// The file of the writer's frames is the only file it changes once its
// first frame is whole. The first Finalize writes the metadata through the
// descriptor the frames went to, into that file wherever it is named by
// then: renamed away, it is completed there, and nothing at the path is
// opened. An update of the finished file (and SetResolution) changes it only
// while the path still leads to it: -10 (false) when another file or a link
// to one took its place, which stays as it is. Each update's copy becomes
// the writer's file in turn.
//
// A forked child's copy of a writer changes no file: its frames, its
// Finalize and its discards answer -9 (SetResolution false), its setters
// keep their values without a journal, and its release leaves the target,
// the journal and the file of the first frame to the writer in the parent.
//
// One thread at a time.
class CKvJP2OutputFile : public CKvRefCountedFile<IKvOutputImageFile>, public IKvOutputQueries {
 public:
  // format is borrowed; it decides the ND mode through its id.
  CKvJP2OutputFile(IKvImageFormat* format, const CKvStringW& path);
  // target is borrowed and must outlive the writer; it is overwritten from
  // its start by the first frame.
  CKvJP2OutputFile(IKvImageFormat* format, CKvByteArray* target);

  int Finalize() override;
  IKvImageFormat* GetImageFormat() override { return m_pFormat; }
  int SetBinaryImage(const void* bits) override;
  int SetCalibration(uint32_t seq, bool valid, const CKvStringW& objective, double calibration,
                     double aspect) override;
  int SetImageAttributes(const SKvImageAttributes* attributes) override;
  int SetExperiment(const SKvExperiment* experiment) override {
    return SetExperiment(experiment, nullptr);
  }
  int SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata, intptr_t flag) override;
  int SetCustomData(const wchar_t* name, const void* data, uint64_t size) override;
  int FlushData(uint32_t seq, const void* plane) override {
    return FlushData(seq, static_cast<const uint8_t*>(plane), nullptr, nullptr);
  }
  int SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data, uint64_t size) override;
  // A reader over what has been written so far: the metadata set so far
  // and the frames in the file; experiment (const SKvExperiment*, may be
  // null) replaces the experiment set, fitted to the frames written. 0, -9.
  int CreateInputFile(int32_t mode, IKvInputImageFile** inOut, void* experiment) override;
  // -9 (nothing stored) for a variant deeper than kv::kVariantMaxDepth, as
  // for SetCustomDataVarSeq.
  int SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) override;
  int SetTextInfo(const SKvImageTextInfo* textInfo) override;
  int SetAcqTime(double time) override;
  int SetEvents(const SKvExperimentRecord* events) override;

  // Names the repair leaves as they are, short enough for readers to find.
  bool KeepsCustomDataName(const wchar_t* name) const override;
  uint64_t GetPlaneRowBytes() const override;

  // The experiment with the caller's unknown data (may be null); -9, the
  // experiment set before kept, when their document would nest deeper than
  // kv::kVariantMaxDepth.
  int SetExperiment(const SKvExperiment* experiment, const CKvVariant* unknownData);
  int SetReportObjects(const CKvStringW& xml);
  int SetReportObjectsSeq(uint32_t seq, const CKvStringW& xml);
  int SetCustomDataVarSeq(const wchar_t* name, uint32_t seq, const CKvVariant* value);

  // One frame of uiHeight rows; 0, -4 (null data), -9 (a lossless frame
  // with a sample above the significant bits), -1503 (frame out of order or
  // coded already), -1505 (the current frame still expects tiles), -1500 (no
  // target), -8 (stopped through the callback), or the codec's or the box
  // writer's code. A call refused on a check (-4, -9, -1503, -1505, -1500
  // before anything is coded) changes nothing. A frame whose coding fails leaves
  // nothing in the file; after a stop the tiles not yet coded are coded
  // blank, so that the file stays whole. The first frame is written beside
  // the path and takes the place of the file there once it is whole.
  int FlushData(uint32_t seq, const uint8_t* data, KvJP2EncodeProgress progress, void* user);

  // One tile of frame seq, tiles of a frame in raster order: the tile's
  // rows, each of the tile's width x ((uiBpcInMemory x uiComp + 7) / 8)
  // bytes raised to a multiple of 4, pixels with their samples in reverse
  // component order (the last sample is component 0). 0; -4 (null data),
  // -9 (as FlushData), -1504 (not the tile expected), -1503 (frame out of
  // order), -2 (frames stored one component per code-stream), -1505 (the
  // current frame still expects tiles), -1500 (no target), -8 (the callback
  // asked to stop; the tile is coded), or the codec's or the box writer's
  // code. The tile is checked before the frame; a call refused on a check
  // changes nothing.
  int FlushTileData(uint32_t seq, uint32_t tileX, uint32_t tileY, const uint8_t* data,
                    KvJP2EncodeProgress progress, void* user);
  int FlushTileData(uint32_t tileX, uint32_t tileY, const uint8_t* data,
                    KvJP2EncodeProgress progress, void* user) {
    return FlushTileData(0, tileX, tileY, data, progress, user);
  }
  // The current frame was begun tile by tile and misses tiles.
  bool HasPendingTiles() const;

  // Drops the last n frames begun: the file is cut at the first of their
  // code-stream boxes and writing goes on with the frame after the ones
  // kept. 0; -4 when n exceeds the frames begun; -2 once Finalize closed
  // the target; the box writer's code when the file cannot be cut.
  int DiscardFrames(uint32_t n);
  // Forgets every frame and metadata record; the file of this writer's
  // frames (or the in-memory file) is removed where the path itself still
  // names that very file (the one its first frame made, or the last
  // update's copy: a file or a link put there since stays, and so does the
  // file renamed away), and the journal when only this writer's records are
  // in it. 0 (-9 in a forked child's copy, which changes nothing).
  int DiscardFile();
  // Rewrites the capture resolution of the target in place; false when
  // there is no resolution box to rewrite, the values cannot be stored, the
  // file cannot be written, or the path no longer leads to the file of this
  // writer's frames (or was free and holds none of them).
  bool SetResolution(double dCalibration, double dAspect);
  // Rewrites the metadata tail of the existing target from its own boxes
  // and its journal and closes it with a new box map: the repair of a file
  // whose writer never finished, done only when a caller asks (opening a
  // file to view it never changes it). 0; -13 when there is no existing
  // target (nor was when the writer was made) or this writer has begun
  // frames; otherwise Finalize's result.
  int AppendAdditionalBoxes();

  // Component comp of an interleaved picture of comps components into a
  // one-component picture; rows of both padded to 4 bytes.
  static int ExtractComponent(uint8_t* dst, uint32_t comp, const uint8_t* src, uint32_t width,
                              uint32_t height, uint32_t bits, uint32_t comps);

  // Appends one document and its zero byte to the journal; 0 or the file
  // layer's code (-1015 for a FIFO or a device at its path, -10 for a link
  // that leads nowhere: neither is opened for writing); -10 too when the
  // writer keeps no journal, is a forked child's copy, or anything but a
  // journal is at its path.
  int AppendToJournal(const CKvStringA& document);

 protected:
  // A reader over the file being written copies the records.
  friend class CKvJP2InputFile;
  ~CKvJP2OutputFile() override;

  struct CustomDataItem {
    uint32_t uiSeq = 0;
    CKvByteArray data{kKvJP2DocumentStep};
  };
  struct CustomDataEntry {
    CKvStringW name;
    CKvByteArray data{kKvJP2DocumentStep};
  };
  struct CustomDataSeqEntry {
    CKvStringW name;
    std::vector<CustomDataItem> items;
  };
  struct CustomDataVarSeqEntry {
    CKvStringW name;
    std::vector<SKvJP2CustomDataVarSeqItem> items;
  };
  // Where the records of a custom-data list are: by name, and for the
  // per-frame records of a name, by the name's place and the frame.
  using NameIndex = std::unordered_map<std::wstring, size_t>;
  using FrameIndex = std::map<std::pair<size_t, uint32_t>, size_t>;

  IKvImageFormat* m_pFormat;  // not owned
  CKvStringW m_sFilePath;
  CKvStringW m_sJournalPath;                // ND mode on a path only
  CKvByteArray* m_pTargetBuffer = nullptr;  // not owned
  jp2_target m_target;
  // ND mode on a path, until the journal path proves to be no journal.
  bool m_bJournal = false;
  // The journal this writer opened, followed wherever it is named.
  CKvHeldFile m_journal;
  SKvImageAttributes m_attributes{};
  uint32_t m_uiVirtualComponents = 0;
  uint32_t m_uiCurrentSeq = 0;
  bool m_bUntouched = true;
  SKvJP2TextInfoRecord m_textInfo;
  std::vector<SKvJP2CalibrationRecord> m_calibrations;
  SKvJP2ReportObjectsRecord m_reportObjects;
  std::vector<SKvJP2ReportObjectsRecord> m_reportObjectsSeq;
  SKvJP2ExperimentRecord m_experiment;
  SKvJP2TwoVariantRecord m_metadata;
  std::vector<std::unique_ptr<SKvJP2MetadataSeqRecord>> m_pictureMetadata;
  SKvJP2TwoVariantRecord m_events;
  std::vector<SKvJP2CustomDataVarRecord> m_customDataVars;
  std::vector<CustomDataVarSeqEntry> m_customDataVarsSeq;
  std::vector<CustomDataEntry> m_customData;
  std::vector<CustomDataSeqEntry> m_customDataSeq;
  std::unique_ptr<IKvJ2kEncoder> m_codestream;  // codes the frames' code-streams
  CKvByteArray m_binaryImage{kKvJP2DocumentStep};
  siz_params m_siz;
  SKvBoxMap m_boxMap{nullptr, 0, 0, false};
  kdu_dims m_validTiles;  // of the code-streams being written
  int32_t m_iTileX = 0;   // the tile FlushTileData expects next
  int32_t m_iTileY = 0;
  // Frame m_uiCurrentSeq has its code-stream begun in the target.
  bool m_bFrameBegun = false;
  // Bytes of a journal that an earlier writer left at the path.
  uint64_t m_uiStaleJournalBytes = 0;
  // The target file was opened by this writer's first frame.
  bool m_bTargetOpened = false;
  // The file the first frame is written to until it is complete; empty
  // once it took the place of the file at the path.
  CKvStringW m_sStagingPath;
  // The target holds a complete frame.
  bool m_bHoldsFrame = false;
  // The file of this writer's frames: the one its first frame made, then
  // each copy an update put in its place. Only that file is updated, and
  // removed by a discard; it is held open, so that no other file takes its
  // identity.
  CKvHeldFile m_madeFile;
  // Finalize completed the file of this writer's frames: what is set
  // afterwards updates a finished file.
  bool m_bCompleted = false;
  // Nothing was at the path when the writer was made: the first frame
  // makes a new file there and never replaces one put there since.
  bool m_bPathWasFree = false;
  // Frames were handed over: the file at the path is to be replaced, never
  // updated.
  bool m_bFramesHandedOver = false;
  // The whole-file calibration document of an existing file, written back
  // while no caller set frame 0's calibration.
  CKvByteArray m_calibrationDocument{kKvJP2DocumentStep};
  // Boxes of an existing file that are not the program's own, written back
  // unchanged; one reference held.
  CKvJP2UnknownData* m_pUnknownData = nullptr;
  // Per-frame report-object boxes taken back so far, in file order.
  uint32_t m_uiReloadedFrameReports = 0;
  // The whole file's report-object box was taken back.
  bool m_bReloadedFileReport = false;
  // The records of the four custom-data lists, found by name and frame.
  NameIndex m_customDataVarAt;
  NameIndex m_customDataVarSeqAt;
  FrameIndex m_customDataVarSeqItemAt;
  NameIndex m_customDataAt;
  NameIndex m_customDataSeqAt;
  FrameIndex m_customDataSeqItemAt;
  // Files change only in this process, not in a forked child's copy.
  kv::detail::KvMakerProcess m_maker;

 private:
  void InitMembers();
  // The components of a plane FlushData reads: the virtual ones when set.
  uint32_t PlaneComponents() const {
    return m_uiVirtualComponents != 0 ? m_uiVirtualComponents : m_attributes.uiComp;
  }
  // The progress of one frame: each code-stream of the frame has an equal
  // share of the fraction reported.
  struct FrameProgress {
    KvJP2EncodeProgress callback = nullptr;
    void* user = nullptr;
    double base = 0.0;
    double share = 1.0;
    bool stopped = false;
    void Report(double fraction);
  };

  // The item at key, or a new one appended (*created), found through index:
  // a file of many items is taken back without a search for each.
  template <class T, class Index>
  static T& FindOrAppend(std::vector<T>& items, Index& index, const typename Index::key_type& key,
                         bool* created) {
    const auto [at, added] = index.try_emplace(key, items.size());
    if (added) items.emplace_back();
    *created = added;
    return items[at->second];
  }
  // The records of a (repaired) custom-data name, made when missing.
  SKvJP2CustomDataVarRecord& CustomDataVarNamed(const CKvStringW& name);
  SKvJP2CustomDataVarSeqItem& CustomDataVarSeqItem(const CKvStringW& name, uint32_t seq);
  CustomDataEntry& CustomDataNamed(const CKvStringW& name, bool* created);
  CustomDataItem& CustomDataSeqItem(const CKvStringW& name, uint32_t seq, bool* created);
  SKvJP2CalibrationRecord& CalibrationAt(uint32_t seq);
  SKvJP2MetadataSeqRecord& PictureMetadataAt(uint32_t seq);
  // A record read back from an existing file gets its values from its text
  // before a caller changes part of them.
  void ParsePictureMetadataText(SKvJP2MetadataSeqRecord& record);
  void ParseCalibrationText(SKvJP2CalibrationRecord& record);
  // In ND mode, the document that build writes goes to the journal. The
  // journal only protects values against a writer that never reaches
  // Finalize: one that cannot be written changes no setter's answer, and
  // Finalize stores the values all the same.
  template <class Build>
  void Journal(Build build) {
    if (!m_bJournal) return;
    CKvStringA document;
    build(document);
    AppendToJournal(document);
  }

  // Frames.
  // 0 when seq is the current frame (*next false) or the one after it.
  int CheckFrameOrder(uint32_t seq, bool* next) const;
  // 0 when a frame can begin now: the next one (next) or the current one;
  // -1500, -1503 or -1505 otherwise, as the frame calls return them.
  int CheckFrameStart(bool next) const;
  // Finalize closed the target this writer's frames opened.
  bool TargetClosed() const;
  int BeginFrame(uint32_t seq);
  int OpenTargetForFirstFrame();
  // The first complete frame puts the target in the place of the file at
  // the path.
  int PublishTarget();
  // Gives up a target that holds no complete frame: nothing of it stays.
  void AbandonTarget();
  // The files this writer reads or writes now, which its journal must be
  // none of: the one at its path, the one its frames go to, its spool.
  std::vector<SKvFileIdentity> OwnFiles() const;
  // Where readers of the file Finalize stores into look for its journal:
  // beside the path while the path leads to that file (or the writer holds
  // no frame and updates the file at the path); beside the file of its
  // frames where that was renamed before its first Finalize, which
  // completes it there. False when there is no such place: the file has no
  // name left, or is finished and its updates would be refused.
  bool JournalPath(CKvStringW* out) const;
  // Opens the journal at its start: the one held while it keeps exactly one
  // name, else what is at JournalPath where that can be one
  // (KV_JP2OpenJournal over OwnFiles), for reading and, where the user may,
  // writing; with create, a new one where nothing is. What it opens is held
  // from then on. Anything there that is no journal (a symbolic link, a
  // file of more than one name, one of the writer's files, a file that
  // begins with none of the library's documents), and a held journal given
  // another name, end the journal for good: nothing there is written, read,
  // cut or removed. 0; -10 then, or while the writer keeps no journal; the
  // file layer's code otherwise (with create, -1015 for a FIFO or a device
  // and -10 for a link that leads nowhere, neither of them opened).
  int OpenJournal(bool create, FILE** out);
  // Cuts the journal back to its first keep bytes. At 0 the journal goes:
  // it is emptied, and its name removed. A journal that cannot be cut goes
  // by its name, so that no reader takes records of metadata not stored.
  // A name is removed only while it still names the journal opened.
  // Whatever else is at its path (a FIFO, a device, a link, a file that is
  // no journal), which was never written to nor read, stays.
  void CutJournal(uint64_t keep);
  // Removes the name of the open journal beside the file, or else at the
  // path, where that name still leads to it.
  void RemoveJournalName(FILE* journal);
  // Puts the journal back to what an earlier writer left in it.
  void RestoreJournal() { CutJournal(m_uiStaleJournalBytes); }
  // The journal's metadata is stored: it goes.
  void RemoveJournal() { CutJournal(0); }
  // False when a sample of a lossless frame has bits set above the
  // significant ones; rows of samples values each, rowBytes apart.
  bool FitsSignificantBits(const uint8_t* data, uint64_t rowBytes, uint64_t rows,
                           uint64_t samples) const;
  int SetCodestreamParams(siz_params* out);
  int BeginCodestream();
  // Codes tile from data (rows rowBytes apart), or blank when data is null.
  int EncodeTile(kdu_coords tile, const uint8_t* data, int64_t rowBytes, uint32_t components);
  int EncodeCodestream(const uint8_t* data, uint32_t components, int64_t rowBytes,
                       FrameProgress& progress);
  // Ends the code-stream after its last tile.
  int FinishCodestream();
  // Codes the tiles a frame begun tile by tile still misses blank.
  int CompletePendingTiles();
  // The fraction of the frame coded once tile is.
  double TileFraction(const kdu_dims& tile) const;
  // Undoes a frame whose coding failed: its code-stream boxes are cut off
  // and the frame before it is the current one again.
  void DropFailedFrame(uint64_t firstCodestream, uint32_t seq, bool begun);
  int DropStaleJournalRecords();
  // Puts a new journal of records in the place of the one open as journal.
  int ReplaceJournal(FILE* journal, const std::string& records);
  void ForgetRecords();

  // Finalize.
  int FinalizeBoxes();
  bool HasExistingTarget() const;
  // *resolutionChanged: frame 0's calibration differs from the file's.
  int ReadTargetCodestream(bool* resolutionChanged);
  // Takes back the metadata of the file being updated into the records the
  // caller has not set, and its other 'xml ' and 'uuid' boxes into the
  // unknown-box list; -2 when the file holds boxes a rewrite would lose
  // (another kind of box after the metadata), -9 when it would lose frames,
  // before anything is changed.
  int ReloadTargetMetadata();
  // -9 when a rewrite of the tail would not keep every code-stream a reader
  // finds in the file (a box length that runs past the end of the file or
  // into a code-stream); file is null for the in-memory file.
  int CheckCodestreamsKept(FILE* file, const SKvBoxMap* map);
  int ReloadJournal();
  int ReloadTailBox(jp2_local_input_box& box, uint32_t subType);
  int SpoolUnknownBox(jp2_local_input_box& box, uint32_t kind, std::string_view first);
  // True when the document (subType from the file's box map, or 0) is one
  // of the program's and was taken or superseded.
  bool TakeDocument(std::string_view text, uint32_t subType);
  bool TakeUuidBox(const kdu_uuid& uuid, std::string_view payload);
  // SetResolution on the file at the path (KV_PatchCaptureResolution's
  // codes); -10 when the path leads to another file than this writer's
  // frames'.
  int PatchFileAtPath(double dCalibration, double dAspect, bool* written);
  // Whether the path (through a symbolic link there) leads to that file.
  bool PathLeadsTo(const SKvFileIdentity& identity) const;
  // The boxes go to file (open for update; the caller closes it), or to
  // the in-memory file when file is null.
  int WriteTail(FILE* file, bool hasTarget, bool patchResolution);
  int WriteXmlBoxes(FILE* file, bool hasTarget, IKvSerializer* serializer);
  int WriteUuidBoxes(FILE* file, bool hasTarget);
};
