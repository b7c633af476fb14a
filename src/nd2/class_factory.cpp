#include "nd2/class_factory.h"

#include <cstring>

#include "base/serializer_xml.h"
#include "nd2/image_format_manager.h"

CKvClass::CKvClass(bool flag) : m_refCount(1), m_bFlag(flag) {}

CKvClass::~CKvClass() = default;

CKvClass* CKvClass::GetClass() {
  return this;
}

const void* CKvClass::GetClassInfo() {
  return nullptr;
}

CKvClass* CKvClass::QueryInterface(const char* /*interfaceName*/) {
  return this;
}

void CKvClass::AddRef() {}

void CKvClass::Release() {}

int KV_AddRef(IKvInterface* object) {
  if (CKvClass* cls = object ? object->GetClass() : nullptr) cls->AddRef();
  return 0;
}

int KV_Release(IKvInterface* object) {
  if (CKvClass* cls = object ? object->GetClass() : nullptr) cls->Release();
  return 0;
}

const void* KV_GetClassInfo(IKvInterface* object) {
  CKvClass* cls = object ? object->GetClass() : nullptr;
  return cls ? cls->GetClassInfo() : nullptr;
}

CKvClass* KV_QueryInterface(IKvInterface* object, const char* interfaceName) {
  CKvClass* cls = object->GetClass();
  return cls ? cls->QueryInterface(interfaceName) : nullptr;
}

namespace {

// The process-wide image-format manager, built empty on the factory's first
// call; registering the built-in formats is the caller's step.
void* ImageFormatManager() {
  static IKvImageFormatManager* const manager = new CKvImageFormatManagerImpl();
  return manager;
}

// The process-wide serializer. Both singletons are built once, thread-safely,
// and never destroyed.
void* XmlSerializer() {
  static IKvSerializer* const serializer = new CKvSerializerXMLString();
  return serializer;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kFactoryObjectsMade = (ImageFormatManager(), XmlSerializer(), true);

}  // namespace

void* KV_CreateInstance(const char* className, const char* /*interfaceName*/,
                        const char* /*sourceFile*/, int32_t /*sourceLine*/) {
  void* manager = ImageFormatManager();
  if (className && std::strcmp(className, "CKvImageFormatManagerImpl") == 0) return manager;
  void* serializer = XmlSerializer();
  if (className && std::strcmp(className, "CKvSerializerXMLString") == 0) return serializer;
  return nullptr;
}
