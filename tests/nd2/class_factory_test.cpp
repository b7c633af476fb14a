/*
 * Checks the class factory and its reference helpers: a named class comes back as one shared
 * object, names must match exactly, and an object without a class object gets zero or null from
 * every reference function.
 */
#include <gtest/gtest.h>

#include "base/serializer_xml.h"
#include "nd2/class_factory.h"

TEST(ClassFactory, SerializerIsOneProcessWideObject) {
  void* first = KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", "no file", -1);
  ASSERT_NE(first, nullptr);
  // The interface name, file and line do not change which object comes back; the same pointer is
  // returned again.
  EXPECT_EQ(KV_CreateInstance("CKvSerializerXMLString", "anything", __FILE__, __LINE__), first);
  auto* serializer = static_cast<IKvSerializer*>(first);
  EXPECT_EQ(serializer->GetClass(), nullptr);
  // No class object: the reference functions answer 0 and do nothing.
  EXPECT_EQ(KV_AddRef(serializer), 0);
  EXPECT_EQ(KV_Release(serializer), 0);
  EXPECT_EQ(KV_GetClassInfo(serializer), nullptr);
  EXPECT_EQ(KV_QueryInterface(serializer, "IKvSerializer"), nullptr);
}

TEST(ClassFactory, ClassNamesAreComparedExactly) {
  for (const char* name : {"ckvimageformatmanagerimpl", "CKvSerializerXmlString",
                           "CKvSerializerXMLString ", "", "CKvClass"}) {
    // Case, trailing spaces and the empty name all miss, as does the bare class name CKvClass.
    EXPECT_EQ(KV_CreateInstance(name, "IKvInterface", "no file", -1), nullptr) << name;
  }
  EXPECT_EQ(KV_CreateInstance(nullptr, nullptr, nullptr, 0), nullptr);
  // Two requests for the same class give one pointer, not a new instance per call.
  EXPECT_EQ(KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1),
            KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1));
}

TEST(ClassFactory, ClassObjectsAnswerForThemselves) {
  // Construction starts m_refCount at 1 and takes the flag from the argument.
  CKvClass object(true);
  EXPECT_EQ(object.m_refCount, 1u);
  EXPECT_TRUE(object.m_bFlag);
  EXPECT_EQ(object.GetClass(), &object);
  EXPECT_EQ(KV_QueryInterface(&object, "IKvImageFormat"), &object);
  EXPECT_EQ(KV_GetClassInfo(&object), nullptr);
  // Even on a real class object, KV_AddRef and KV_Release answer 0 and leave m_refCount as it is.
  EXPECT_EQ(KV_AddRef(&object), 0);
  EXPECT_EQ(KV_Release(&object), 0);
  EXPECT_EQ(KV_Release(&object), 0);
  EXPECT_EQ(object.m_refCount, 1u);  // released twice and still alive
  EXPECT_EQ(KV_AddRef(nullptr), 0);
  EXPECT_EQ(KV_Release(nullptr), 0);
  EXPECT_EQ(KV_GetClassInfo(nullptr), nullptr);
}
