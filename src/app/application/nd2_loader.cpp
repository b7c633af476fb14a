/*
 * Turns an ND2 file into TIFF bytes without opening any window. initialize prepares the process
 * once. getImageFor then opens a document with the default environment and takes the image at its
 * current sequence index. It swaps the pixels to red-first order where needed and encodes them;
 * any failed step gives no result.
 */
#include "app/application/nd2_loader.h"

#include <QString>
#include <QUrl>
#include <mutex>
#include <utility>

#include "app/application/process_entry.h"
#include "app/document/hlv_document.h"
#include "app/platform/tiff_encoder.h"
#include "metadata/library_startup.h"

void ND2Loader::initialize() {
  static std::once_flag once;
  // std::call_once makes concurrent first callers wait until the locale and library are ready.
  std::call_once(once, [] {
    ProcessEntry::SetCharacterLocale();
    InitLibraryAndRecordTemplates();
  });
}

std::optional<std::vector<uint8_t>> ND2Loader::getImageFor(const std::string& fileUrl) {
  initialize();
  const QString text = QString::fromStdString(fileUrl);
  const QUrl url(text);
  // A "file:" URL becomes its local path; any other text is used unchanged as the path.
  const QString path = url.isLocalFile() ? url.toLocalFile() : text;
  HLVDocument document;
  if (!document.readFromURL(path.toStdString(), nullptr, nullptr)) return std::nullopt;
  RgbaImage image = document.imageAtSequenceIndex(document.sequenceIndex());
  if (image.isNull()) return std::nullopt;
  // TIFF stores red first.
  if (image.blueFirst)
    for (uint32_t y = 0; y < image.height; ++y) {
      // The row offset is computed in 64 bits, and each row starts at its own bytesPerRow offset,
      // which may be wider than width x 4.
      uint8_t* p = image.pixels.get() + uint64_t{y} * image.bytesPerRow;
      for (uint32_t x = 0; x < image.width; ++x, p += 4) std::swap(p[0], p[2]);
    }
  std::vector<uint8_t> tiff =
      KvEncodeTiff({image.pixels.get(), image.width, image.height, image.bytesPerRow, 4, 3, 8});
  if (tiff.empty()) return std::nullopt;
  return tiff;
}
