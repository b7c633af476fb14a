#pragma once

class CKvClass;

// Root interface of the library's object model. GetClass yields the class
// object that implements the interface; the default, null, means there is
// none (the service objects keep it, so reference counting does not touch
// them). The object model itself lives in nd2/class_factory.h; the interface
// sits here so that base services such as the XML serializer can derive
// from it.
class IKvInterface {
 public:
  virtual CKvClass* GetClass() { return nullptr; }

 protected:
  // Objects are never deleted through the root interface.
  ~IKvInterface() = default;
};
