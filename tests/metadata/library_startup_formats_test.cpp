// The library start-up gives the process's format manager the formats built
// into the library, once.

#include <gtest/gtest.h>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "metadata/library_startup.h"
#include "nd2/class_factory.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"

namespace {

// Starts the library, fetches the process's image format manager through the class factory by its
// implementation and interface names, and checks that it holds exactly three formats whose IDs
// come in a fixed order. A second start-up must leave the count at three and hand back the very
// same object at index 0, so registration adds no duplicates and replaces no entries.
TEST(LibraryStartupFormats, BuiltInFormatsAreRegisteredOnce) {
  InitLibraryAndRecordTemplates();
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->GetFormatCount(), 3u);
  IKvImageFormat* first = nullptr;
  ASSERT_EQ(manager->GetFormatByIndex(0, &first), KV_OK);
  const char* ids[] = {"NDIMX", "JPEG2000", "NDIM"};
  for (uint32_t i = 0; i < 3; ++i) {
    IKvImageFormat* format = nullptr;
    ASSERT_EQ(manager->GetFormatByIndex(i, &format), KV_OK);
    CKvStringA id;
    format->GetFormatID(&id);
    EXPECT_STREQ(id.GetString(), ids[i]);
  }
  // A second start-up changes nothing.
  InitLibraryAndRecordTemplates();
  IKvImageFormat* again = nullptr;
  ASSERT_EQ(manager->GetFormatByIndex(0, &again), KV_OK);
  EXPECT_EQ(again, first);
  EXPECT_EQ(manager->GetFormatCount(), 3u);
}

}  // namespace
