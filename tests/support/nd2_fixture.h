#pragma once

// ND2 files written by the library's own writers for the reading tests, the
// damaged-file test and the fuzz seeds, with the planes they should hold.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metadata/image_attributes.h"

class IKvImageFormatManager;
class IKvInputImageFile;
class IKvOutputImageFile;

namespace kvtest {

// Releases a reader or writer once (the reference it was handed out with).
struct FileReleaser {
  void operator()(IKvInputImageFile* file) const;
  void operator()(IKvOutputImageFile* file) const;
};
using ReaderPtr = std::unique_ptr<IKvInputImageFile, FileReleaser>;
using WriterPtr = std::unique_ptr<IKvOutputImageFile, FileReleaser>;

// The plane layout of a fixture: bits 8, 12 or 16 in integer samples, or
// 32 for float samples; compression 0 (zlib) or 2 (raw).
struct Nd2Layout {
  uint32_t width = 7;
  uint32_t height = 5;
  uint32_t components = 2;
  uint8_t bits = 16;
  int32_t compression = 0;
  uint32_t rowPadding = 0;  // bytes added to the packed row
  uint8_t bitsInMemory = 0;  // 0: bits rounded up to whole bytes
};

// Attributes of the layout for frames sequences (0: the writer counts).
SKvImageAttributes Nd2Attributes(const Nd2Layout& layout, uint32_t frames);
// The plane of seq: every sample a function of (seq, x, y, component)
// within the significant bits; row padding zero.
std::vector<uint8_t> Nd2Plane(const SKvImageAttributes& attributes, uint32_t seq);

// The process's format manager with the built-in formats, the library
// started. (Registration is once per process, whichever manager asked for
// it; tests that register with managers of their own may have used it up.)
IKvImageFormatManager* Nd2Manager();

// A new file of that version (2 or 3) written by the writer of the version.
WriterPtr OpenNd2Writer(const std::string& path, int version);
// A reader through the process's format manager (the library is started).
ReaderPtr OpenNd2Reader(const std::string& path, int* result = nullptr);

// Writes frames planes of the layout (metadata of sequence 0 with a
// calibration and two channels, times 10 ms apart, a time loop over the
// frames, text information, an event and custom data of every kind).
void WriteNd2Fixture(const std::string& path, int version, const Nd2Layout& layout,
                     uint32_t frames);

}  // namespace kvtest
