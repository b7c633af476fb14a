#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/variant.h"
#include "jp2/custom_data_store.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_source.h"
#include "jp2/kdu_simple_file_source.h"
#include "jp2/nd_document_records.h"
#include "metadata/image_attributes.h"
#include "nd2/image_file.h"

struct SKvBoxMap;

// What the opening of a JPEG 2000 file settles before any frame is read:
// where the code-streams are, the box map, the frame count, and what the
// AdvancedImageAttributes document says about the frames.
struct SKvJP2InputLayout {
  CKvStringW sFilePath;                   // empty for an in-memory file
  CKvByteArray* pSourceBuffer = nullptr;  // the in-memory file, borrowed
  bool bJP2 = true;                       // JP2 family file; false: raw code-stream
  SKvBoxMap* pBoxMap = nullptr;           // handed over to the reader; may be null
  uint32_t uiSequenceCount = 0;
  uint32_t uiVirtualComponents = 0;  // components per frame; 0: the code-streams'
  uint8_t uiBpcSignificant = 0;      // significant bits; 0: the code-streams' depth
};

// Per-frame custom data given as variants, under one name.
struct SKvJP2CustomDataVarSeqEntry {
  CKvStringW name;
  std::vector<SKvJP2CustomDataVarSeqItem> items;
};

// Custom data given as bytes per frame (for the whole file it is held by a
// CKvJP2CustomDataStore).
struct SKvJP2CustomDataBytesItem {
  uint32_t uiSeq = 0;
  CKvByteArray data{kKvJP2DocumentStep};
};
struct SKvJP2CustomDataBytesSeq {
  CKvStringW name;
  std::vector<SKvJP2CustomDataBytesItem> items;
};

class CKvJP2OutputFile;
struct SKvHisto;

// Reader of JP2 files, raw JPEG 2000 code-streams and JPEG 2000 based ND
// files.
//
// Opening settles the kind of file, the attributes, the frame count and the
// documents taken at once (a journal beside the file, else its
// AdvancedImageAttributes box; every 'xml ' box of a file without a box
// map); the custom-data blobs and the binary image are read then too. The
// other metadata documents are looked up in the box map on first request,
// parsed once and answered from the cache afterwards. Opening never writes
// to the file or its journal.
//
// Frames and code-streams: with V components per frame different from the
// code-streams' component count, frame f is the V single-component
// code-streams f x V .. f x V + V - 1; otherwise frame f is code-stream f.
// Nothing is kept open between calls but code-stream 0 of a file on a path
// whose header opening read, where that header serves its first read; one
// call at a time per reader.
class CKvJP2InputFile final : public CKvRefCountedFile<IKvND2InputFile> {
 public:
  // Reads the header of code-stream 0 into the attributes and applies the
  // layout's frame description. 0; -1500 when code-stream 0 cannot be
  // opened; -9 for a damaged header or attributes out of range; -2 for a
  // depth above 16 bits; -3 without memory. *out holds no reference.
  static int Create(IKvImageFormat* format, SKvJP2InputLayout layout, CKvJP2InputFile** out);
  // Opens the file at path, read-only: a raw code-stream, a JP2 file or an
  // ND file with its metadata. 0; -9 for a file that holds no complete
  // code-stream (or cannot be opened) or damaged attributes; -2 for a
  // depth above 16 bits; -3 without memory. *out holds no reference.
  static int Open(IKvImageFormat* format, const CKvStringW& path, CKvJP2InputFile** out);
  // An in-memory file (borrowed: it must outlive the reader): a raw
  // code-stream when it begins with the SOC marker, else a JP2 family file,
  // whose 'xml ' documents are read; no box map, journal or 'uuid' boxes.
  static int Open(IKvImageFormat* format, CKvByteArray* data, CKvJP2InputFile** out);
  // A snapshot of a file being written: the writer's metadata records
  // copied, the frames counted in the file as written so far; experiment,
  // when given, fitted to the frames written, replaces the writer's. A file
  // without a whole code-stream yet gives a reader without frames.
  static int OpenOverWriter(const CKvJP2OutputFile* writer, const SKvExperiment* experiment,
                            CKvJP2InputFile** out);

  IKvImageFormat* GetImageFormat() override { return m_pFormat; }
  int GetImage(uint32_t seq, void* dst) override;
  int GetImageAttributes(SKvImageAttributes* out) override;
  int GetImageToBuffer(uint32_t seq, uint32_t component, void* dst, uint32_t dstRowBytes,
                       uint32_t dstComponents) override;
  int GetScaledImage(uint32_t seq, uint32_t scaledW, uint32_t scaledH, uint32_t x, uint32_t y,
                     uint32_t w, uint32_t h, void* dst, uint32_t dstRowBytes, int32_t mode,
                     KvScaledImageProgress progress, void* user) override;

  // Metadata. -4 for a null output; -13 for what the file does not hold;
  // -1501 for a frame index not below the frame count.
  int GetExperiment(SKvExperiment* out) override { return GetExperiment(out, nullptr); }
  // extra, when given, receives the unknown data kept beside the loops.
  int GetExperiment(SKvExperiment* out, CKvVariant* extra);
  // A frame without its own document gets reset metadata with the planes
  // of the component count and times of -1.0 (unknown, as the ND2 readers
  // give them); the frame's calibration document overrides the
  // calibration in both cases (-1514 when it is not valid, which is no
  // failure for a frame with a document).
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) override {
    return GetPictureMetadata(seq, out, nullptr);
  }
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out, CKvVariant* document);
  int GetCustomData(const wchar_t* name, CKvByteArray* out) override;
  int GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) override;
  int GetCustomDataVar(const wchar_t* name, CKvVariant* out) override;
  int GetCustomDataVarSeq(const wchar_t* name, uint32_t seq, CKvVariant* out) override;
  int GetTextInfo(SKvImageTextInfo* out) override;
  // The whole-file one-bit image into dst, sized from the attributes: at
  // most height rows of ((width + 7) / 8) bytes raised to a multiple of 4
  // are copied, a shorter image is padded with zero bytes. dst null only
  // asks whether there is one (0 or -13).
  int GetBinaryImage(void* dst) override;
  int GetEvents(SKvExperimentRecord* out) override;
  // Frame 0's absolute time; -13 when frame 0 has no picture metadata or
  // its metadata holds no time.
  int GetAcqTime(double* out) override;
  // A frame's calibration: 0 with the values, -1514 for one that is not
  // valid and -13 for none (outputs 0.0, 1.0 and "" then).
  int GetFrameCalibration(uint32_t seq, double* calibration, double* aspect,
                          CKvStringW* objective);
  // Whether custom data of that name exists: kind[0] 0 for bytes, 1 for a
  // variant; kind[1] 1 for per-frame data (frame 0). kind may be null.
  bool HasCustomData(const wchar_t* name, uint8_t kind[2]);
  // The power of two by which full.size can be halved, within the first
  // code-stream's resolution levels, while still covering *width x *height;
  // the reduced size goes to *width and *height. 0 (sizes untouched) for a
  // null or zero size, an empty full size, or a code-stream that does not
  // open.
  uint32_t GetReducedSize(uint32_t* width, uint32_t* height, kdu_dims full);

  // A frame rendered as 8-bit RGB for a preview, rows of (3 x width + 3)
  // & ~3 bytes, through the display LUT the file carries ("LUTDataV1_0"),
  // the frame at the Z stack's home position. *width x *height is the size
  // asked for; unless keepSize it is fitted to the image's aspect ratio and
  // given back. rgb null only fits the size. autoContrast fits the LUT to
  // the preview's histogram, else the full range is shown.
  int RenderPreview(uint32_t* width, uint32_t* height, uint8_t* rgb, bool keepSize,
                    bool autoContrast, KvScaledImageProgress progress, void* user);

  // A whole frame at full resolution in the layout of the attributes; the
  // progress callback may stop it (-8). 0; -1501 for a frame beyond the
  // count; -1500 when a code-stream of the frame is missing; -9 damaged or
  // not matching the first code-stream; -2 not supported; -3 no memory.
  int ReadFrame(uint32_t seq, uint8_t* dst, KvScaledImageProgress progress, void* user);
  int ReadFrame(uint8_t* dst, KvScaledImageProgress progress, void* user);
  // Tile (tileX, tileY) of a frame reduced to w x h as 8-bit RGB, rows of
  // 3 x w bytes padded to 4.
  int DecodeTilePreview(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t w, uint32_t h,
                        uint8_t* dst, KvScaledImageProgress progress, void* user);
  int DecodeTilePreview(uint32_t tileX, uint32_t tileY, uint32_t w, uint32_t h, uint8_t* dst);

  // One metadata document (UTF-8, beginning with the generated-XML
  // comment) filed by its root element, unparsed; documents of other
  // programs, damaged ones and per-frame ones whose frame index is not
  // below the frame count are ignored. An AdvancedImageAttributes document
  // is applied at once.
  void StoreMetadataDocument(const char* text, uint64_t length);
  // The experiment parsed and fitted to the frame count; -13 when there is
  // none or it does not parse.
  int FitExperimentToFrameCount();

  // The text of an 'SCDV' box (comment, element named after the custom data
  // around a variant document) filed as a new custom-data document; 0, -4
  // for a null or empty text or output, -9 for a text of another form.
  int StoreCustomDataVarBox(const char* text, int32_t length, uint32_t* outIndex);
  // The same for a 'VCDV' box, whose element also carries the frame index.
  int StoreCustomDataVarSeqBox(const char* text, int32_t length, uint32_t* outEntry,
                               uint32_t* outItem);
  // The whole-file ReportObjects document as text; -13 when there is none.
  int GetReportObjects(CKvStringW& out);

  const std::vector<SKvJP2CustomDataVarRecord>& CustomDataVars() const { return m_customDataVars; }
  const std::vector<SKvJP2CustomDataVarSeqEntry>& CustomDataVarsSeq() const {
    return m_customDataVarsSeq;
  }

 private:
  CKvJP2InputFile(IKvImageFormat* format, SKvJP2InputLayout& layout);
  ~CKvJP2InputFile() override;

  struct DecodeTarget;
  static int Adopt(CKvJP2InputFile* file, int result, CKvJP2InputFile** out);
  int Settle(uint32_t codestreams, uint8_t headerBits);
  int ReadCodestreamHeader();
  int OpenCodestream(uint32_t index, const SKvJ2kDecodeLimits& limits = SKvJ2kDecodeLimits());
  void CloseCodestream();
  // A code-stream of a frame: -9 unless it has the size of the first, which
  // the attributes give and callers' buffers hold.
  int OpenFrameCodestream(uint32_t index);
  bool FirstCodestreamOf(uint32_t seq, uint32_t* index) const;
  bool SplitComponents() const { return m_uiVirtualComponents != m_attributes.uiComp; }
  int DecodeRegion(uint32_t seq, const kdu_dims& region, const kdu_dims& fullRegion, uint8_t* dst,
                   uint64_t dstRowBytes, KvScaledImageProgress progress, void* user);
  int DecodeCodestream(const DecodeTarget& target);
  // The levels a region of that size drops from the full-resolution area.
  int32_t DiscardLevels(const kdu_dims& region, const kdu_dims& fullRegion) const;
  // What decoding the area at those levels would be refused with, asked
  // before a buffer is sized from it. With wholeFrame the buffer holds every
  // component: those of a frame of single-component code-streams count
  // together against the limits.
  int CheckDecodeRegion(const kdu_dims& fullRegion, int32_t discard, bool wholeFrame) const;
  int DecodeWholeCodestream(uint8_t* out, uint64_t rowBytes);
  void BuildClampTable();
  int DecodeTilePreviewOpen(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t w, uint32_t h,
                            uint8_t* dst, KvScaledImageProgress progress, void* user);

  // Opening.
  // Sets m_bJP2 from the file's first box; false when it does not open.
  bool RecognisePath();
  int OpenPath();
  int OpenMemory();
  int CountCodestreams(uint32_t* count);
  bool MapFollowsBoxes(const SKvBoxMap& map) const;
  // Takes the records of a journal beside the file; true when it held any.
  // What no writer takes for a journal (KV_JP2OpenJournal: a symbolic link,
  // a file of more than one name, the file itself, a file that begins with
  // none of the library's documents) holds none: a writer leaves such a
  // file as it is, and its records would stand in place of the metadata
  // that writer stored.
  bool ReadJournal();
  void ReadXmlBoxes();
  void ReadXmlBox(int32_t entry);
  void ReadUuidBoxes();
  int ReadWrittenFrames(const CKvJP2OutputFile& writer);
  void CopyWriterRecords(const CKvJP2OutputFile& writer, const SKvExperiment* experiment);
  void DropRecordsBeyondFrames();

  // Metadata lookups.
  void LoadDocumentBox(uint32_t* state, uint32_t subType);
  bool PictureMetadataMissing(uint32_t seq) const;
  bool CalibrationMissing(uint32_t seq) const;
  // Reads the mapped documents of one subtype, from where the last search
  // stopped (cursor), until frame seq's document is no longer missing.
  void LoadMappedDocuments(uint32_t subtype, int32_t& cursor, uint32_t seq,
                           bool (CKvJP2InputFile::*missing)(uint32_t) const);
  SKvJP2CalibrationRecord& CalibrationAt(uint32_t seq);
  int ReadMetadataLevels(SKvExperiment* out);
  bool ParseExperimentDocument();

  CKvStringW m_sFilePath;
  CKvByteArray* m_pSourceBuffer = nullptr;  // borrowed, or m_ownedSource
  std::unique_ptr<CKvByteArray> m_ownedSource;
  IKvImageFormat* m_pFormat = nullptr;      // borrowed
  uint32_t m_uiSequenceCount = 0;
  SKvImageAttributes m_attributes{};
  uint32_t m_uiVirtualComponents = 0;
  SKvBoxMap* m_pBoxMap = nullptr;  // owned
  // Owned: the complete code-streams found by walking a file without a box
  // map, through which they are opened.
  SKvBoxMap* m_pScanMap = nullptr;
  std::vector<SKvJP2CalibrationRecord> m_calibrations;
  int32_t m_iCalibrationBox = 0;
  SKvJP2ReportObjectsRecord m_reportObjects;
  std::vector<SKvJP2ReportObjectsRecord> m_reportObjectsSeq;
  SKvJP2TwoVariantRecord m_metadata;
  SKvJP2ExperimentRecord m_experiment;
  std::vector<std::unique_ptr<SKvJP2MetadataSeqRecord>> m_pictureMetadata;
  int32_t m_iPictureMetadataBox = 0;
  SKvJP2TwoVariantRecord m_events;
  SKvJP2TextInfoRecord m_textInfo;
  std::vector<SKvJP2CustomDataVarRecord> m_customDataVars;
  int32_t m_iCustomDataVarBox = 0;
  std::vector<SKvJP2CustomDataVarSeqEntry> m_customDataVarsSeq;
  int32_t m_iCustomDataVarSeqBox = 0;
  CKvJP2CustomDataStore m_customData;
  std::vector<SKvJP2CustomDataBytesSeq> m_customDataSeq;
  // The significant-bit clamp table, 2^uiBpcInMemory entries, built on first use.
  std::unique_ptr<uint32_t[]> m_pDecodeBuffer;
  kdu_compressed_source* m_pSource = nullptr;
  bool m_bJP2 = true;
  jp2_source m_jp2Source;
  kdu_simple_file_source m_rawSource;
  std::unique_ptr<IKvJ2kDecoder> m_codestream;
  // m_codestream is code-stream 0 as opening read its header, not decoded
  // yet: the next opening of code-stream 0 takes it.
  bool m_bHeaderKept = false;
  CKvByteArray m_binaryImage{1024};
};

// The reduced resolution at which a fullW x fullH image covers the wanted
// size *w x *h: the sizes halved together at most maxLevels times while both
// still cover it. Returns 2^levels and sets *w, *h to that size; a wanted
// size larger than the image gives 1 and the full size.
uint32_t KV_ReductionForSize(uint32_t* w, uint32_t* h, uint32_t fullW, uint32_t fullH,
                             uint32_t maxLevels);

// The whole srcWidth x srcHeight 8-bit RGB picture scaled to dstWidth x
// dstHeight by nearest neighbour; rows of both are (3 x width + 3) & ~3
// bytes. KV_Resample's result; -4 also for rows beyond 32-bit sizes.
int ResizeRGB8(uint8_t* dst, const uint8_t* src, uint32_t dstWidth, uint32_t dstHeight,
               uint32_t srcWidth, uint32_t srcHeight);
