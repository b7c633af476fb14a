/*
 * Two adapters let a fake image file stand behind the library's input and output file interfaces.
 * They forward only the custom-data calls; every other call answers -2, a null format or, for
 * Finalize, 0. AddRef and Release return 1 and release nothing. The test saves a one-tag set
 * through the output interface and loads it through the input interface over the same storage.
 * Stream data loaded through that input fails with -13.
 */
#include <gtest/gtest.h>

#include "base/byte_array.h"
#include "base/variant.h"
#include "metadata/custom_data.h"
#include "metadata/stream_data.h"
#include "nd2/image_file.h"
#include "support/fake_image_file.h"

// The custom data and stream loaders take the library's own file interfaces:
// through a pointer to the interface they reach only the custom-data slots.

namespace {

// Holds the fake by reference, so the fake must outlive the adapter.
class InputFile final : public IKvInputImageFile {
 public:
  explicit InputFile(kvtest::FakeImageFile& file) : m_file(file) {}
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int GetImage(uint32_t, void*) override { return -2; }
  int GetImageAttributes(SKvImageAttributes*) override { return -2; }
  int GetExperiment(SKvExperiment*) override { return -2; }
  int GetPictureMetadata(uint32_t, SKvPictureMetadata*) override { return -2; }
  int GetCustomData(const wchar_t* name, CKvByteArray* out) override {
    return m_file.GetCustomData(name, out);
  }
  int GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) override {
    return m_file.GetCustomDataSeq(name, seq, out);
  }
  int GetImageToBuffer(uint32_t, uint32_t, void*, uint32_t, uint32_t) override { return -2; }
  int GetCustomDataVar(const wchar_t* name, CKvVariant* out) override {
    return m_file.GetCustomDataVar(name, out);
  }
  // The sequenced variant getter is not forwarded; any loader that calls it gets -2.
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override { return -2; }
  int GetTextInfo(SKvImageTextInfo*) override { return -2; }
  int GetBinaryImage(void*) override { return -2; }
  int GetScaledImage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                     uint32_t, int32_t, KvScaledImageProgress, void*) override {
    return -2;
  }
  int GetEvents(SKvExperimentRecord*) override { return -2; }

 private:
  kvtest::FakeImageFile& m_file;
};

// Writes land in the same fake the input adapter reads, which is how the saved set reaches Load.
class OutputFile final : public IKvOutputImageFile {
 public:
  explicit OutputFile(kvtest::FakeImageFile& file) : m_file(file) {}
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  int Finalize() override { return 0; }
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int SetImageAttributes(const SKvImageAttributes*) override { return -2; }
  int SetExperiment(const SKvExperiment*) override { return -2; }
  int SetPictureMetadata(uint32_t, const SKvPictureMetadata*, intptr_t) override { return -2; }
  int SetCustomData(const wchar_t* name, const void* data, uint64_t size) override {
    return m_file.SetCustomData(name, data, size);
  }
  int FlushData(uint32_t, const void*) override { return -2; }
  // Only the named and variant setters are forwarded; sequenced blocks are refused with -2.
  int SetCustomDataSeq(const wchar_t*, uint32_t, const void*, uint64_t) override { return -2; }
  int CreateInputFile(int32_t, IKvInputImageFile**, void*) override { return -2; }
  int SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) override {
    return m_file.SetCustomDataVar(name, variant);
  }
  int SetTextInfo(const SKvImageTextInfo*) override { return -2; }
  int SetAcqTime(double) override { return -2; }
  int SetEvents(const SKvExperimentRecord*) override { return -2; }

 private:
  kvtest::FakeImageFile& m_file;
};

TEST(CustomDataFileInterface, SaveAndLoadThroughTheInterfaces) {
  CKvCustomData set;
  set.AddIntTag(L"Camera_Gain", L"gain", L"", true);
  // Index 2 of a vector tag, so the loaded value also shows that the element position survived.
  set.SetIntAt(L"Camera_Gain", 2, 16);
  kvtest::FakeImageFile storage;
  OutputFile output(storage);
  // Calls go through the base pointer, so Save and Load see only the interface.
  IKvOutputImageFile* out = &output;
  ASSERT_EQ(set.Save(out, 0), 0);

  InputFile input(storage);
  IKvInputImageFile* in = &input;
  CKvCustomData loaded;
  ASSERT_EQ(loaded.Load(in, true), 0);
  int32_t gain = 0;
  loaded.GetIntAt(L"Camera_Gain", 2, &gain);
  EXPECT_EQ(gain, 16);

  SKvStreamData streams;
  EXPECT_EQ(KV_StreamDataLoad(streams, in), -13);  // the file has none
}

}  // namespace
