#pragma once

#include <cstdint>

#include "base/kv_interface.h"

// The library's object model: interfaces derive from IKvInterface, objects
// that implement them from CKvClass, and the class factory hands out the
// process-wide service objects by class name. Reference counting is part of
// the model's shape only: AddRef and Release do nothing and no object is
// deleted through them.

class CKvClass : public IKvInterface {
 public:
  explicit CKvClass(bool flag = false);

  // The object itself.
  CKvClass* GetClass() override;
  // Class information (starting with the class name as a narrow C string),
  // or null where a class provides none.
  virtual const void* GetClassInfo();
  // The object itself, whatever the name.
  virtual CKvClass* QueryInterface(const char* interfaceName);
  virtual void AddRef();
  virtual void Release();
  virtual ~CKvClass();

  uint32_t m_refCount;  // 1, never changed
  bool m_bFlag;         // the constructor's flag; nothing reads it
};

// These go through the interface's class object: with a null pointer or no
// class object they answer 0 (null) and do nothing.
int KV_AddRef(IKvInterface* object);
int KV_Release(IKvInterface* object);
const void* KV_GetClassInfo(IKvInterface* object);
// object must not be null.
CKvClass* KV_QueryInterface(IKvInterface* object, const char* interfaceName);

// The class factory. "CKvImageFormatManagerImpl" yields the process-wide
// image-format manager, "CKvSerializerXMLString" the process-wide XML
// serializer (an IKvSerializer); any other name null. The class name is
// compared exactly; the interface name, file and line are not examined. The
// objects live until the process ends: callers do not release them.
void* KV_CreateInstance(const char* className, const char* interfaceName, const char* sourceFile,
                        int32_t sourceLine);
