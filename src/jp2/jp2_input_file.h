#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/variant.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_source.h"
#include "jp2/kdu_simple_file_source.h"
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

// A metadata document held by a reader: 0 not looked up, 1 absent, 2 text
// held, 3 parsed.
struct SKvJP2TextDocument {
  uint32_t uiState = 0;
  CKvByteArray document{1024};
  CKvStringW text;
};

struct SKvJP2CustomDataVar {
  uint32_t uiState = 0;
  CKvByteArray document{1024};  // the variant document and a zero byte
  CKvStringW name;
  CKvVariant value;
};

struct SKvJP2CustomDataVarItem {
  uint32_t uiState = 0;
  CKvByteArray document{1024};
  uint32_t seq = 0;
  CKvVariant value;
};

struct SKvJP2CustomDataVarSeq {
  CKvStringW name;
  std::vector<SKvJP2CustomDataVarItem> items;
};

// Reader of JP2 files, raw JPEG 2000 code-streams and JPEG 2000 based ND
// files. This is the part below the opening of files: frame decoding, the
// box operations and the construction from a settled layout; the metadata
// getters answer -2 (not supported) until files are opened with their
// metadata.
//
// Frames and code-streams: with V components per frame different from the
// code-streams' component count, frame f is the V single-component
// code-streams f x V .. f x V + V - 1; otherwise frame f is code-stream f.
// Nothing is kept open between calls; one call at a time per reader.
class CKvJP2InputFile final : public CKvRefCountedFile<IKvND2InputFile> {
 public:
  // Reads the header of code-stream 0 into the attributes and applies the
  // layout's frame description. 0; -1500 when code-stream 0 cannot be
  // opened; -9 for a damaged header or attributes out of range; -2 for a
  // depth above 16 bits; -3 without memory. *out holds no reference.
  static int Create(IKvImageFormat* format, SKvJP2InputLayout layout, CKvJP2InputFile** out);

  IKvImageFormat* GetImageFormat() override { return m_pFormat; }
  int GetImage(uint32_t seq, void* dst) override;
  int GetImageAttributes(SKvImageAttributes* out) override;
  int GetImageToBuffer(uint32_t seq, uint32_t component, void* dst, uint32_t dstRowBytes,
                       uint32_t dstComponents) override;
  int GetScaledImage(uint32_t seq, uint32_t scaledW, uint32_t scaledH, uint32_t x, uint32_t y,
                     uint32_t w, uint32_t h, void* dst, uint32_t dstRowBytes, int32_t mode,
                     KvScaledImageProgress progress, void* user) override;
  int GetExperiment(SKvExperiment*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetPictureMetadata(uint32_t, SKvPictureMetadata*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetCustomData(const wchar_t*, CKvByteArray*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetCustomDataSeq(const wchar_t*, uint32_t, CKvByteArray*) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetCustomDataVar(const wchar_t*, CKvVariant*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetTextInfo(SKvImageTextInfo*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetBinaryImage(void*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetEvents(SKvExperimentRecord*) override { return KV_ERR_NOT_SUPPORTED; }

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

  // The text of an 'SCDV' box (comment, element named after the custom data
  // around a variant document) filed as a new custom-data document; 0, -4
  // for a null or empty text or output, -9 for a text of another form.
  int StoreCustomDataVarBox(const char* text, int32_t length, uint32_t* outIndex);
  // The same for a 'VCDV' box, whose element also carries the frame index.
  int StoreCustomDataVarSeqBox(const char* text, int32_t length, uint32_t* outEntry,
                               uint32_t* outItem);
  // The whole-file ReportObjects document as text; -13 when there is none.
  int GetReportObjects(CKvStringW& out);

  const std::vector<SKvJP2CustomDataVar>& CustomDataVars() const { return m_customDataVars; }
  const std::vector<SKvJP2CustomDataVarSeq>& CustomDataVarsSeq() const {
    return m_customDataVarsSeq;
  }

 private:
  CKvJP2InputFile(IKvImageFormat* format, SKvJP2InputLayout& layout);
  ~CKvJP2InputFile() override;

  struct DecodeTarget;
  int ReadCodestreamHeader();
  int OpenCodestream(uint32_t index);
  void CloseCodestream();
  bool FirstCodestreamOf(uint32_t seq, uint32_t* index) const;
  bool SplitComponents() const { return m_uiVirtualComponents != m_attributes.uiComp; }
  int DecodeRegion(uint32_t seq, const kdu_dims& region, const kdu_dims& fullRegion, uint8_t* dst,
                   uint64_t dstRowBytes, KvScaledImageProgress progress, void* user);
  int DecodeCodestream(const DecodeTarget& target);
  int DecodeWholeCodestream(std::vector<uint8_t>& out, uint64_t* rowBytes);
  void BuildClampTable();
  int DecodeTilePreviewOpen(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t w, uint32_t h,
                            uint8_t* dst, KvScaledImageProgress progress, void* user);

  CKvStringW m_sFilePath;
  CKvByteArray* m_pSourceBuffer = nullptr;  // borrowed
  IKvImageFormat* m_pFormat = nullptr;      // borrowed
  uint32_t m_uiSequenceCount = 0;
  SKvImageAttributes m_attributes{};
  uint32_t m_uiVirtualComponents = 0;
  SKvBoxMap* m_pBoxMap = nullptr;  // owned
  SKvJP2TextDocument m_reportObjects;
  std::vector<SKvJP2CustomDataVar> m_customDataVars;
  std::vector<SKvJP2CustomDataVarSeq> m_customDataVarsSeq;
  // The significant-bit clamp table, 2^uiBpcInMemory entries, built on first use.
  std::unique_ptr<uint32_t[]> m_pDecodeBuffer;
  kdu_compressed_source* m_pSource = nullptr;
  bool m_bJP2 = true;
  jp2_source m_jp2Source;
  kdu_simple_file_source m_rawSource;
  std::unique_ptr<IKvJ2kDecoder> m_codestream;
  CKvByteArray m_binaryImage{1024};
};

// The reduced resolution at which a fullW x fullH image covers the wanted
// size *w x *h: the sizes halved together at most maxLevels times while both
// still cover it. Returns 2^levels and sets *w, *h to that size; a wanted
// size larger than the image gives 1 and the full size.
uint32_t KV_ReductionForSize(uint32_t* w, uint32_t* h, uint32_t fullW, uint32_t fullH,
                             uint32_t maxLevels);
