#pragma once

#include <atomic>
#include <cstdint>

#include "nd2/image_format.h"

class CKvByteArray;
class CKvJP2InputFile;
class CKvJP2OutputFile;

// Lossless (0) and uncompressed (2) keep no parameter; any other type is
// lossy (1) with the parameter, the target size as a fraction of the raw
// frame, clamped into [0.000001, 1].
void KV_JP2NormalizeCompression(int32_t* eCompression, double* dCompressionParam);

// What the two JPEG 2000 formats share: samples of 8 to 16 bits, readers
// (CKvJP2InputFile) and writers (CKvJP2OutputFile) on a path or in memory.
class CKvImageFormatJPEG2000Base : public IKvImageFormat {
 public:
  CKvImageFormatJPEG2000Base() : IKvImageFormat(true) {}

  int IsImageFormatSupported(uint32_t width, uint32_t height, uint8_t bitsPerComponent,
                             uint32_t components) override;
  int IsAttributesSupported(const SKvImageAttributes* attributes) override;
  // A writer with one reference; out null and the file layer's verdict on
  // the path (KV_CheckWritableTarget) when it may not be written: -10 for a
  // file that cannot be written or a link that leads to no file, -1015 for
  // a FIFO, device or socket.
  int CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) override;
  // A writer into data (borrowed, overwritten from its start), never with a
  // journal; one reference.
  int CreateOutputFile(CKvByteArray* data, IKvOutputImageFile** out);
  // A reader of data (borrowed: it must outlive the reader); one reference.
  // -9 when it holds no JPEG 2000 image. The reader of a path stays in view.
  using IKvImageFormat::OpenInputFile;
  int OpenInputFile(CKvByteArray* data, IKvInputImageFile** out);
  // KV_CopyReducedWindow (reduced_window_copy.h) with the same arguments and
  // result.
  int CopyReducedWindow(uint8_t* dst, uint32_t winW, uint32_t winH, uint32_t dstRowBytes,
                        uint32_t targetW, uint32_t targetH, uint32_t winX, uint32_t winY,
                        const uint8_t* src, uint32_t srcW, uint32_t srcH, uint32_t srcRowBytes,
                        uint32_t comps, uint32_t bits, uint32_t fullW, uint32_t fullH) const;

 protected:
  // The reader of the file at path; -9 when it is no JPEG 2000 file.
  int OpenReader(const CKvStringW& path, IKvInputImageFile** out);
};

// "JPEG2000": plain JP2 files and raw code-streams, ".jp2" and ".j2k".
class CKvImageFormatJP2 : public CKvImageFormatJPEG2000Base {
 public:
  int GetFormatID(CKvStringA* out) override;
  int GetFormatName(CKvStringW* out) override;
  int GetFileExtensions(CKvStringW* out) override;
  int IsPixelTypeSupported(int32_t pixelType) override;
  // Bits raised to whole bytes, at most 16 (0 stays 0).
  int AdjustImageFormat(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                        uint32_t* components) override;
  // Also sets the packed row bytes and normalises the compression.
  int AdjustAttributes(SKvImageAttributes* attributes) override;
  // -2 for a raw code-stream's name (".j2k"); otherwise as the base.
  int CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) override;
  using CKvImageFormatJPEG2000Base::CreateOutputFile;
  int OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) override;
  using CKvImageFormatJPEG2000Base::OpenInputFile;
  // Preset 0 "Lossless", then five lossy ones; -4 beyond index 5.
  int GetCompressionPreset(uint32_t index, CKvStringW& name, uint32_t* eCompression,
                           double* dCompressionParam) const;
};

// "NDIM": the older JPEG 2000 based ND files, ".nd2", which the chunked ND2
// format hands over. A file it cannot read goes on to the chunked format
// (unless that one sent it here) through the format manager.
class CKvImageFormatND : public CKvImageFormatJPEG2000Base {
 public:
  int GetFormatID(CKvStringA* out) override;
  int GetFormatName(CKvStringW* out) override;
  int GetFileExtensions(CKvStringW* out) override;
  int IsPixelTypeSupported(int32_t pixelType) override;
  // Bits clamped into 8 .. 16.
  int AdjustImageFormat(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                        uint32_t* components) override;
  // A compression parameter in [-1, 0) leaves the compression as it is; one
  // below -1 also keeps files from being handed to the chunked format; any
  // other lifts that and normalises the compression.
  int AdjustAttributes(SKvImageAttributes* attributes) override;
  int OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) override;
  using CKvImageFormatJPEG2000Base::OpenInputFile;
  // Preset 0 "Lossless", 1 "TIFF No Compression"; -4 beyond index 1.
  int GetCompressionPreset(uint32_t index, CKvStringW& name, uint32_t* eCompression,
                           double* dCompressionParam) const;

 private:
  // The chunked format sets this on the one process-wide object before every
  // file it hands over, from any thread that opens one.
  std::atomic<bool> m_bNoND2Fallback{false};
};

// A JP2 reader or writer on a path without the format manager, on a format
// object of their own that lives until the process ends. The reader holds
// no reference (null when the file cannot be read); the writer holds none.
CKvJP2InputFile* KV_CreateJP2InputFile(const wchar_t* path);
CKvJP2OutputFile* KV_CreateJP2OutputFile(const wchar_t* path);
