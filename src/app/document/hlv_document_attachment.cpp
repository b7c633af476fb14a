#include <cstdio>
#include <string>

#include "app/document/hlv_document.h"
#include "base/byte_array.h"
#include "base/text_convert.h"

namespace {

// The record starts with the file name in 260 UTF-16 units (little endian)
// ended by the first zero unit; the content follows.
constexpr uint64_t kNameUnits = 260;
constexpr uint64_t kContentOffset = kNameUnits * 2;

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

bool WriteFile(const std::string& path, const uint8_t* data, uint64_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

void HLVDocument::openAttachment() {
  if (m_inputFile == nullptr || m_environment.platform == nullptr) return;
  const CKvByteArray* record = m_inputFile->fileAttachment();
  if (record == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(record->GetData());
  const std::string name = AttachmentName(bytes);
  PlatformServices& platform = *m_environment.platform;
  if (platform.runAlert("Open Attachment",
                        "File " + name + " will be saved to your Downloads folder.",
                        {"OK", "Cancel"}) != 0)
    return;
  // The file always lands directly in the Downloads folder, whatever folder
  // parts the stored name holds.
  const std::string file = LastComponent(name);
  if (file.empty()) return;
  const std::string path = platform.homeFolder() + "/Downloads/" + file;
  if (WriteFile(path, bytes + kContentOffset, record->GetSize() - kContentOffset))
    platform.openWithDefaultApplication(path);
}
