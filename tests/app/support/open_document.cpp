/*
 * Opens ND2 files as HLVDocuments for tests, either from a path or after writing one from a
 * DocFileDesc, and reads display pixels back as RGB.
 */
#include "support/open_document.h"

#include <gtest/gtest.h>

namespace kvtest {

std::unique_ptr<HLVDocument> OpenDocumentFile(const std::string& path,
                                              const DocumentEnvironment& environment) {
  auto document = std::make_unique<HLVDocument>(environment);
  int32_t error = 0;
  // A failed read becomes a non-fatal test failure and a null return, so callers must check the
  // pointer.
  if (!document->readFromURL(path, kND2DocumentType, &error)) {
    ADD_FAILURE() << "cannot open " << path << " (" << error << ")";
    return nullptr;
  }
  // The caller keeps ownership; the controller is only told of the document.
  if (environment.documentController != nullptr)
    environment.documentController->addDocument(document.get());
  return document;
}

std::unique_ptr<HLVDocument> OpenDocument(const TempDir& dir, const DocFileDesc& desc,
                                          const DocumentEnvironment& environment,
                                          const std::string& name) {
  const std::string path = dir.file(name);
  WriteDocFile(path, desc);
  return OpenDocumentFile(path, environment);
}

Rgb PixelOf(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixel(x, y);
  // blueFirst pixels hold B, G, R, so the outer bytes swap.
  return image.blueFirst ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
}

}  // namespace kvtest
