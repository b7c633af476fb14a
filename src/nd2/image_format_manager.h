#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/kv_interface.h"

class CKvStringA;
class CKvStringW;
class IKvImageFormat;

// The process's image formats in registration order, found by index, by
// identifier or by the extension of a file name. Formats handed out are
// borrowed from the manager: no reference is added and callers release
// nothing (KV_Release of a format does no harm).
class IKvImageFormatManager : public IKvInterface {
 public:
  // -4 for a null format; the format's GetFormatID error; -1513 when the
  // identifier is registered already (nothing changes). outIndex may be null.
  virtual int RegisterFormat(IKvImageFormat* format, uint32_t* outIndex) = 0;
  // Registers the library's built-in formats once per process (again, as
  // new objects, when forced). Always 0.
  virtual int RegisterBuiltInFormats(bool force) = 0;
  virtual uint32_t GetFormatCount() = 0;
  // -4 when index is not below the count.
  virtual int GetFormatByIndex(uint32_t index, IKvImageFormat** out) = 0;
  // -4 when the identifier (compared exactly) is not registered.
  virtual int GetFormatByID(const CKvStringA& id, IKvImageFormat** out) = 0;
  // The first format listing the path's extension (the text from the path's
  // last '.', compared without regard to letter case); -5 when none does.
  virtual int GetFormatForFile(const CKvStringW& path, IKvImageFormat** out) = 0;
  // Reserved queries: each looks the path's format up and answers -5.
  virtual int ReservedFileQuery1(const wchar_t* path) = 0;
  virtual int ReservedFileQuery2(const wchar_t* path) = 0;
  virtual int ReservedFileQuery3(const wchar_t* path) = 0;
  virtual int ReservedFileQuery4(const wchar_t* path) = 0;
  virtual ~IKvImageFormatManager() = default;
};

// The manager that the class factory hands out as the process-wide
// "CKvImageFormatManagerImpl". It does not own the formats it holds.
class CKvImageFormatManagerImpl : public IKvImageFormatManager {
 public:
  CKvImageFormatManagerImpl() = default;
  CKvImageFormatManagerImpl(const CKvImageFormatManagerImpl&) = delete;
  CKvImageFormatManagerImpl& operator=(const CKvImageFormatManagerImpl&) = delete;
  ~CKvImageFormatManagerImpl() override;

  int RegisterFormat(IKvImageFormat* format, uint32_t* outIndex) override;
  int RegisterBuiltInFormats(bool force) override;
  uint32_t GetFormatCount() override;
  int GetFormatByIndex(uint32_t index, IKvImageFormat** out) override;
  int GetFormatByID(const CKvStringA& id, IKvImageFormat** out) override;
  int GetFormatForFile(const CKvStringW& path, IKvImageFormat** out) override;
  int ReservedFileQuery1(const wchar_t* path) override;
  int ReservedFileQuery2(const wchar_t* path) override;
  int ReservedFileQuery3(const wchar_t* path) override;
  int ReservedFileQuery4(const wchar_t* path) override;

  // Drops every registered format; the built-in registration stays done.
  void RemoveAllFormats();

 private:
  int ReservedFileQuery(const wchar_t* path);

  std::vector<IKvImageFormat*> m_formats;  // borrowed, in registration order
  std::map<std::string, uint32_t> m_ids;   // identifier to index, byte-wise order
};
