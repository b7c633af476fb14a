// Registration of the formats built into the library.

#include <memory>
#include <vector>

#include "base/result_codes.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"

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

// New objects of the built-in formats, in registration order. Each format
// joins this list as it is built into the library.
std::vector<std::unique_ptr<IKvImageFormat>> CreateBuiltInFormats() {
  return {};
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
