/*
 * Makes a desktop thumbnail. The arguments are checked for the command's form and a size from 1 to
 * kLargestThumbnail. The run then takes the file's TIFF image, decodes it, shrinks it to fit when
 * larger, and saves it as PNG through QSaveFile.
 */
#include "app/application/desktop_thumbnailer.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <charconv>

#include "app/application/nd2_loader.h"
#include "app/platform/tiff_decoder.h"

namespace {

constexpr int kLargestThumbnail = 4096;

std::optional<int> ThumbnailSize(const std::string& text) {
  int size = 0;
  const char* end = text.data() + text.size();
  // from_chars must consume the whole text: "128px" stops early and "+5" fails, so both are
  // rejected, as are 0 and 5000.
  const auto [stop, error] = std::from_chars(text.data(), end, size);
  if (error != std::errc() || stop != end || size < 1 || size > kLargestThumbnail)
    return std::nullopt;
  return size;
}

}  // namespace

std::optional<ThumbnailerArguments> ParseThumbnailerArguments(
    const std::vector<std::string>& arguments) {
  if (arguments.size() != 4 || arguments[0] != "-s") return std::nullopt;
  const std::optional<int> size = ThumbnailSize(arguments[1]);
  if (!size || arguments[2].empty() || arguments[3].empty()) return std::nullopt;
  return ThumbnailerArguments{*size, arguments[2], arguments[3]};
}

int RunThumbnailer(const ThumbnailerArguments& arguments) {
  std::optional<std::vector<uint8_t>> tiff = ND2Loader::getImageFor(arguments.input);
  if (!tiff) return 1;
  // The entry's image is opaque RGB.
  QImage image = KvDecodeTiff(std::move(*tiff)).convertToFormat(QImage::Format_RGB32);
  // A failed decode gives a null image, and converting it stays null.
  if (image.isNull()) return 1;
  // Only larger images shrink: 8000x2000 at size 256 becomes 256x64, and a 100x100 image stays as
  // it is.
  if (image.width() > arguments.size || image.height() > arguments.size)
    image = image.scaled(arguments.size, arguments.size, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
  QSaveFile file(QString::fromStdString(arguments.output));
  if (!file.open(QIODevice::WriteOnly)) return 1;
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    // Cancelling discards the temporary file, so nothing appears under the output name.
    file.cancelWriting();
    return 1;
  }
  return file.commit() ? 0 : 1;
}
