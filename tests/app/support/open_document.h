#pragma once

// Documents over files written for the test.

#include <memory>
#include <string>

#include "app/document/hlv_document.h"
#include "support/document_files.h"
#include "support/test_paths.h"

namespace kvtest {

// Opens the file at path as a document of the environment; null (with a
// test failure) when the open fails.
std::unique_ptr<HLVDocument> OpenDocumentFile(const std::string& path,
                                              const DocumentEnvironment& environment = {});

// Writes the file as name in dir and opens it as a document of the
// environment; null (with a test failure) when the open fails.
std::unique_ptr<HLVDocument> OpenDocument(const TempDir& dir, const DocFileDesc& desc,
                                          const DocumentEnvironment& environment = {},
                                          const std::string& name = "doc.nd2");

// The red, green and blue bytes of a pixel of a display image.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb PixelOf(const RgbaImage& image, uint32_t x, uint32_t y);

}  // namespace kvtest
