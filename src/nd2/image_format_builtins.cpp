// Registration of the formats built into the library.

#include <memory>
#include <vector>

#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"

namespace {

// Process-wide, not per manager: the built-in formats are registered once.
bool g_builtInFormatsRegistered = false;

// Every built-in format object made so far. A forced registration drops the
// manager's pointers to the old ones, but formats stay allocated until the
// process ends, so a pointer handed out earlier never dangles.
std::vector<std::unique_ptr<IKvImageFormat>>& BuiltInFormatObjects() {
  static auto* const objects = new std::vector<std::unique_ptr<IKvImageFormat>>();
  return *objects;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kBuiltInFormatObjectsMade = (BuiltInFormatObjects(), true);

// New objects of the built-in formats, in registration order: the chunked
// ND2 format first, so that it answers for ".nd2" before the older format.
std::vector<std::unique_ptr<IKvImageFormat>> CreateBuiltInFormats() {
  std::vector<std::unique_ptr<IKvImageFormat>> formats;
  formats.push_back(std::make_unique<CKvImageFormatND2>());
  formats.push_back(std::make_unique<CKvImageFormatJP2>());
  formats.push_back(std::make_unique<CKvImageFormatND>());
  return formats;
}

}  // namespace

int CKvImageFormatManagerImpl::RegisterBuiltInFormats(bool force) {
  if (g_builtInFormatsRegistered && !force) return KV_OK;
  RemoveAllFormats();
  for (std::unique_ptr<IKvImageFormat>& format : CreateBuiltInFormats()) {
    RegisterFormat(format.get(), nullptr);
    BuiltInFormatObjects().push_back(std::move(format));
  }
  g_builtInFormatsRegistered = true;
  return KV_OK;
}
