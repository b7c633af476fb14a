#pragma once

#include <cstdint>

class CKvByteArray;
class CKvVariant;

// The custom-data operations of the image-file interfaces that the metadata
// codecs use, seen through small adapters so that those codecs depend on
// nothing else of a file. Any class with these member functions (the output
// and input image files, a test's fake) fits:
//   output: SetCustomDataVar (const wchar_t* name, const CKvVariant* variant)
//           SetCustomData (const wchar_t* name, const void* data, uint64_t size)
//   input:  GetCustomDataVar (const wchar_t* name, CKvVariant* out)
//           GetCustomData (const wchar_t* name, CKvByteArray* out)
//           GetCustomDataSeq (const wchar_t* name, uint32_t sequence, CKvByteArray* out)
// Each returns 0 or a negative result code.
namespace kv::detail {

class CustomDataSink {
 public:
  virtual int StoreVariant(const wchar_t* name, const CKvVariant* variant) = 0;
  virtual int StoreBlock(const wchar_t* name, const void* data, uint64_t size) = 0;

 protected:
  ~CustomDataSink() = default;
};

class CustomDataSource {
 public:
  virtual int ReadVariant(const wchar_t* name, CKvVariant* out) = 0;
  virtual int ReadBlock(const wchar_t* name, CKvByteArray* out) = 0;
  virtual int ReadSequenceBlock(const wchar_t* name, uint32_t sequence, CKvByteArray* out) = 0;

 protected:
  ~CustomDataSource() = default;
};

template <class OutputFile>
class CustomDataSinkOf final : public CustomDataSink {
 public:
  explicit CustomDataSinkOf(OutputFile& file) : m_file(file) {}
  int StoreVariant(const wchar_t* name, const CKvVariant* variant) override {
    return m_file.SetCustomDataVar(name, variant);
  }
  int StoreBlock(const wchar_t* name, const void* data, uint64_t size) override {
    return m_file.SetCustomData(name, data, size);
  }

 private:
  OutputFile& m_file;
};

template <class InputFile>
class CustomDataSourceOf final : public CustomDataSource {
 public:
  explicit CustomDataSourceOf(InputFile& file) : m_file(file) {}
  int ReadVariant(const wchar_t* name, CKvVariant* out) override {
    return m_file.GetCustomDataVar(name, out);
  }
  int ReadBlock(const wchar_t* name, CKvByteArray* out) override {
    return m_file.GetCustomData(name, out);
  }
  int ReadSequenceBlock(const wchar_t* name, uint32_t sequence, CKvByteArray* out) override {
    return m_file.GetCustomDataSeq(name, sequence, out);
  }

 private:
  InputFile& m_file;
};

}  // namespace kv::detail
