// The shared contract of the file interfaces: default answers and the one
// reference-counting rule.

#include "nd2/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/picture_metadata.h"

namespace {

// A reader that implements nothing but the interface's pure operations.
class BareReader : public CKvRefCountedFile<IKvND2InputFile> {
 public:
  explicit BareReader(bool* destroyed) : m_destroyed(destroyed) {}
  ~BareReader() override { *m_destroyed = true; }

  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int GetImage(uint32_t, void*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetImageAttributes(SKvImageAttributes*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetExperiment(SKvExperiment*) override { return KV_ERR_NOT_SUPPORTED; }
  // Sequence seq was taken at 10 x seq ms.
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) override {
    out->dTimeMSec = 10.0 * seq;
    return KV_OK;
  }
  int GetCustomData(const wchar_t*, CKvByteArray*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetCustomDataSeq(const wchar_t*, uint32_t, CKvByteArray*) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetImageToBuffer(uint32_t, uint32_t, void*, uint32_t, uint32_t) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  // Every variant is a list of five numbers.
  int GetCustomDataVar(const wchar_t*, CKvVariant* out) override {
    for (int i = 0; i < 5; ++i) out->AddItem(CKvVariant(i));
    return KV_OK;
  }
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetTextInfo(SKvImageTextInfo*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetBinaryImage(void*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetScaledImage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                     uint32_t, int32_t, KvScaledImageProgress, void*) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetEvents(SKvExperimentRecord*) override { return KV_ERR_NOT_SUPPORTED; }

 private:
  bool* m_destroyed;
};

class BareWriter : public CKvRefCountedFile<IKvOutputImageFile> {
 public:
  int Finalize() override { return KV_OK; }
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int SetImageAttributes(const SKvImageAttributes*) override { return KV_OK; }
  int SetExperiment(const SKvExperiment*) override { return KV_OK; }
  int SetPictureMetadata(uint32_t, const SKvPictureMetadata*, intptr_t) override { return KV_OK; }
  int SetCustomData(const wchar_t*, const void*, uint64_t) override { return KV_OK; }
  int FlushData(uint32_t, const void*) override { return KV_OK; }
  int SetCustomDataSeq(const wchar_t*, uint32_t, const void*, uint64_t) override { return KV_OK; }
  int CreateInputFile(int32_t, IKvInputImageFile**, void*) override { return KV_ERR_NOT_SUPPORTED; }
  int SetCustomDataVar(const wchar_t*, const CKvVariant*) override { return KV_OK; }
  int SetTextInfo(const SKvImageTextInfo*) override { return KV_OK; }
  int SetAcqTime(double) override { return KV_OK; }
  int SetEvents(const SKvExperimentRecord*) override { return KV_OK; }
};

TEST(ImageFile, DefaultAnswers) {
  bool destroyed = false;
  IKvInputImageFile* reader = new BareReader(&destroyed);
  reader->AddRef();
  EXPECT_EQ(reader->ReservedOperation(), KV_ERR_NOT_SUPPORTED);
  double time = 5.0;
  EXPECT_EQ(reader->GetAcqTime(&time), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(time, 0.0);
  reader->Release();

  IKvOutputImageFile* writer = new BareWriter();
  writer->AddRef();
  EXPECT_EQ(writer->SetBinaryImage(nullptr), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(writer->SetCalibration(0, true, CKvStringW(), 1.0, 1.0), KV_ERR_NOT_SUPPORTED);
  writer->Release();
}

TEST(ImageFile, FilesWithoutFurtherInterfacesAnswerFromTheirOperations) {
  bool destroyed = false;
  IKvInputImageFile* reader = new BareReader(&destroyed);
  reader->AddRef();
  double time = -1.0;
  EXPECT_EQ(KV_GetSequenceAcqTime(reader, 3, &time), KV_OK);
  EXPECT_EQ(time, 30.0);
  EXPECT_EQ(KV_GetSequenceAcqTime(reader, 3, nullptr), KV_ERR_ARGUMENT);
  for (const uint32_t limit : {0u, 2u, 5u, 9u}) {
    CKvVariant tree;
    EXPECT_EQ(KV_GetCustomDataVarLimited(reader, L"list", limit, &tree), KV_OK);
    EXPECT_EQ(tree.GetItemCount(), int(std::min(limit, 5u))) << limit;
  }
  KV_ReleaseReadBuffers(reader);
  KV_ReleaseReadBuffers(nullptr);
  reader->Release();

  IKvOutputImageFile* writer = new BareWriter();
  writer->AddRef();
  EXPECT_FALSE(KV_KeepsCustomDataName(writer, L"name"));
  EXPECT_EQ(KV_GetPlaneRowBytes(writer), 0u);
  writer->Release();
}

TEST(ImageFile, OneReferenceRule) {
  bool destroyed = false;
  IKvInputImageFile* reader = new BareReader(&destroyed);
  // What a creator does before handing the object out.
  EXPECT_EQ(reader->AddRef(), 1u);
  // A holder that keeps it longer takes its own reference.
  EXPECT_EQ(reader->AddRef(), 2u);
  EXPECT_EQ(reader->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(reader->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

}  // namespace
