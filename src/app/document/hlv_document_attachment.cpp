#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/document/hlv_document.h"
#include "base/byte_array.h"
#include "base/text_convert.h"

namespace {

// The record starts with the file name in 260 UTF-16 units (little endian)
// ended by the first zero unit; the content follows.
constexpr uint64_t kNameUnits = 260;
constexpr uint64_t kContentOffset = kNameUnits * 2;
// Names tried after the stored one: "name (2).ext" up to this number.
constexpr int kLastFreeNameNumber = 999;

std::string AttachmentName(const uint8_t* record) {
  std::u16string units;
  for (uint64_t i = 0; i < kNameUnits; ++i) {
    const char16_t unit = static_cast<char16_t>(record[2 * i] | (record[2 * i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  // Units that form no character come out as U+FFFD.
  return KV_Utf16ToUtf8(units);
}

// The last component of a stored name, whichever separators it uses; empty
// when that component names no file ("", "." or "..").
std::string LastComponent(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return last == "." || last == ".." ? std::string() : last;
}

// The extension with its dot ("" for none; a leading dot starts no
// extension).
size_t ExtensionStart(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? file.size() : dot;
}

// Data that only a viewer reads. The desktop opens a file with whatever it
// associates with its type, which for many types (launchers, scripts,
// archives of programs) runs code: only these are opened from here.
bool IsViewedData(const std::string& file) {
  static constexpr std::array<const char*, 12> kViewed = {".txt", ".log",  ".csv", ".tsv",
                                                          ".pdf", ".png",  ".jpg", ".jpeg",
                                                          ".tif", ".tiff", ".bmp", ".gif"};
  std::string extension = file.substr(ExtensionStart(file));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return std::find(kViewed.begin(), kViewed.end(), extension) != kViewed.end();
}

// Creates folder/file, or "file (2)", "file (3)" ... when that name is
// taken, never replacing or following anything already there. The name
// written, or empty when the file could not be written.
std::string WriteNewFile(const std::string& folder, const std::string& file, const uint8_t* data,
                         uint64_t size) {
  const size_t dot = ExtensionStart(file);
  for (int number = 1; number <= kLastFreeNameNumber; ++number) {
    const std::string name =
        number == 1 ? file
                    : file.substr(0, dot) + " (" + std::to_string(number) + ")" + file.substr(dot);
    const std::string path = folder + "/" + name;
    // "x": exclusive creation, refused for any existing entry.
    std::FILE* out = std::fopen(path.c_str(), "wbx");
    if (out == nullptr) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) == 0 && written) return name;
    std::remove(path.c_str());
    return {};
  }
  return {};
}

}  // namespace

void HLVDocument::openAttachment() {
  if (m_inputFile == nullptr || m_environment.platform == nullptr) return;
  const CKvByteArray* record = m_inputFile->fileAttachment();
  if (record == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(record->GetData());
  const std::string name = AttachmentName(bytes);
  PlatformServices& platform = *m_environment.platform;
  const char* kTitle = "Open Attachment";
  if (platform.runAlert(kTitle, "File " + name + " will be saved to your Downloads folder.",
                        {"OK", "Cancel"}) != 0)
    return;
  // The file always lands directly in the Downloads folder, whatever folder
  // parts the stored name holds.
  const std::string file = LastComponent(name);
  if (file.empty()) return;
  const std::string folder = platform.homeFolder() + "/Downloads";
  std::error_code ignored;
  std::filesystem::create_directory(folder, ignored);
  const std::string saved =
      WriteNewFile(folder, file, bytes + kContentOffset, record->GetSize() - kContentOffset);
  if (saved.empty()) {
    platform.runAlert(kTitle, "File " + name + " could not be saved to your Downloads folder.",
                      {"OK"});
    return;
  }
  const std::string where =
      "File " + name + " was saved to your Downloads folder as " + saved + ".";
  if (IsViewedData(saved)) {
    if (platform.runAlert(kTitle, where + " Open it now?", {"Open", "Cancel"}) == 0)
      platform.openWithDefaultApplication(folder + "/" + saved);
    return;
  }
  // Anything that may run code is left to the file manager and the user.
  if (platform.runAlert(
          kTitle,
          where + " Files of this type are not opened from here; the folder is shown instead.",
          {"OK"}) == 0)
    platform.openWithDefaultApplication(folder);
}
