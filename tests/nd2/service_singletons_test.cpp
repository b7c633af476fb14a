// The factory's two process-wide services under concurrent first use.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/serializer_xml.h"
#include "nd2/class_factory.h"
#include "nd2/image_format_manager.h"

namespace {

// Eight threads race to create both services, half in each order. All must end with the same
// manager pointer and the same serializer pointer, and the two must differ.
TEST(ServiceSingletons, SamePointersForConcurrentCallers) {
  constexpr int kThreads = 8;
  std::vector<void*> managers(kThreads), serializers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Half the callers ask for the serializer first.
      if (i % 2 == 0) {
        serializers[i] =
            KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", "no file", -1);
        // The file and line arguments differ between calls without changing which instance comes
        // back.
        managers[i] = KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager",
                                        __FILE__, __LINE__);
      } else {
        managers[i] =
            KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1);
        serializers[i] =
            KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", __FILE__, __LINE__);
      }
    });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(managers[0], nullptr);
  ASSERT_NE(serializers[0], nullptr);
  EXPECT_NE(managers[0], serializers[0]);
  for (int i = 1; i < kThreads; ++i) {
    EXPECT_EQ(managers[i], managers[0]);
    EXPECT_EQ(serializers[i], serializers[0]);
  }
}

// The manager is the concrete implementation. Releasing it reports a count of 0, yet a later
// request still returns the same pointer.
TEST(ServiceSingletons, ManagerIsAUsableManager) {
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1));
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(dynamic_cast<CKvImageFormatManagerImpl*>(manager), nullptr);
  EXPECT_EQ(KV_Release(manager), 0);
  // A null interface name and a null file are accepted for this request.
  EXPECT_EQ(KV_CreateInstance("CKvImageFormatManagerImpl", nullptr, nullptr, 0), manager);
}

}  // namespace
