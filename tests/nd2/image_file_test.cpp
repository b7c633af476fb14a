// The shared contract of the file interfaces: default answers, the one
// reference-counting rule and the fixed order of their operations.

#include "nd2/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/picture_metadata.h"
#include "nd2/nd2_input_file_v01.h"
#include "nd2/nd2_input_file_v03.h"
#include "nd2/nd2_output_file_v03.h"
#include "support/vtable_slot.h"

namespace {

// A reader that implements nothing but the interface's pure operations.
class BareReader : public CKvRefCountedFile<IKvND2InputFile> {
 public:
  // The flag lets OneReferenceRule see the object deleted at the moment the last Release drops the
  // count to zero.
  explicit BareReader(bool* destroyed) : m_destroyed(destroyed) {}
  // Writes through the borrowed pointer, so the flag must outlive the reader.
  ~BareReader() override { *m_destroyed = true; }

  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int GetImage(uint32_t, void*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetImageAttributes(SKvImageAttributes*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetExperiment(SKvExperiment*) override { return KV_ERR_NOT_SUPPORTED; }
  // Sequence seq was taken at 10 x seq ms.
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) override {
    // KV_GetSequenceAcqTime answers from this when the file offers nothing more: for seq 3 it
    // reports 30.0.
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
    // KV_GetCustomDataVarLimited trims this list to its limit: limit 0 gives 0 items, 2 gives 2,
    // and 5 or 9 give all 5.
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

// A writer whose every pure operation succeeds, except CreateInputFile. Unlike BareReader, it has
// no flag to report its destruction.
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

// The operations the interface gives a body of its own answer KV_ERR_NOT_SUPPORTED when a class
// does not override them.
TEST(ImageFile, DefaultAnswers) {
  bool destroyed = false;
  IKvInputImageFile* reader = new BareReader(&destroyed);
  // The creator's reference. The Release at the end of the block brings the count back to zero and
  // deletes the reader.
  reader->AddRef();
  EXPECT_EQ(reader->ReservedOperation(), KV_ERR_NOT_SUPPORTED);
  double time = 5.0;
  EXPECT_EQ(reader->GetAcqTime(&time), KV_ERR_NOT_SUPPORTED);
  // The default GetAcqTime also clears its output: 5.0 becomes 0.0, so a caller never reads a
  // stale time.
  EXPECT_EQ(time, 0.0);
  reader->Release();

  IKvOutputImageFile* writer = new BareWriter();
  writer->AddRef();
  EXPECT_EQ(writer->SetBinaryImage(nullptr), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(writer->SetCalibration(0, true, CKvStringW(), 1.0, 1.0), KV_ERR_NOT_SUPPORTED);
  writer->Release();
}

// With no further interface, the free helpers answer from the file's own pure operations.
TEST(ImageFile, FilesWithoutFurtherInterfacesAnswerFromTheirOperations) {
  bool destroyed = false;
  IKvInputImageFile* reader = new BareReader(&destroyed);
  reader->AddRef();
  double time = -1.0;
  EXPECT_EQ(KV_GetSequenceAcqTime(reader, 3, &time), KV_OK);
  EXPECT_EQ(time, 30.0);
  // A null output is an argument error, even though the file could answer.
  EXPECT_EQ(KV_GetSequenceAcqTime(reader, 3, nullptr), KV_ERR_ARGUMENT);
  for (const uint32_t limit : {0u, 2u, 5u, 9u}) {
    CKvVariant tree;
    EXPECT_EQ(KV_GetCustomDataVarLimited(reader, L"list", limit, &tree), KV_OK);
    EXPECT_EQ(tree.GetItemCount(), int(std::min(limit, 5u))) << limit;
  }
  // Releasing read buffers is a no-op here. With a null file it must return without touching
  // anything.
  KV_ReleaseReadBuffers(reader);
  KV_ReleaseReadBuffers(nullptr);
  reader->Release();

  IKvOutputImageFile* writer = new BareWriter();
  writer->AddRef();
  // Writer defaults: no custom data name is kept, and a plane has 0 row bytes.
  EXPECT_FALSE(KV_KeepsCustomDataName(writer, L"name"));
  EXPECT_EQ(KV_GetPlaneRowBytes(writer), 0u);
  writer->Release();
}

// The count starts at zero, each call returns the new count, and the object deletes itself only
// when Release returns 0.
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

using kvtest::NamedSlot;

// The operation at position i of the list must sit in vtable slot i, so the list order is the
// required slot order. A failure names the operation.
void ExpectSlotsInOrder(const std::vector<NamedSlot>& slots) {
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].slot, long(i)) << slots[i].name;
}

// The first operation a class adds takes the slot after every slot it
// inherits: its slot is the count of those.
template <class Base>
struct WithOneMore : Base {
  // A pure virtual appended to Base, so it takes the first free slot.
  virtual void OneMore() = 0;
};
template <class Base>
long InheritedSlots() {
  // The slot of OneMore equals the number of slots Base already fills. For IKvInputImageFile that
  // is 18.
  return kvtest::VtableSlot(&WithOneMore<Base>::OneMore);
}

// These match the 18 reader and 17 writer operations listed below, from AddRef through GetAcqTime
// and from AddRef through SetEvents.
constexpr long kReaderSlots = 18;
constexpr long kWriterSlots = 17;
// A virtual destructor takes two slots: the complete and the deleting one.
constexpr long kDestructorSlots = 2;

TEST(ImageFileSlots, ReaderOperationsHoldTheirFixedSlots) {
  // Slot numbers are read from member pointers, so the test runs only where their layout is known.
  if (!kvtest::kVtableSlotsKnown) GTEST_SKIP() << "member pointers of an unknown ABI";
  using I = IKvInputImageFile;
  ExpectSlotsInOrder({KVTEST_SLOT(I, AddRef), KVTEST_SLOT(I, Release),
                      KVTEST_SLOT(I, GetImageFormat), KVTEST_SLOT(I, GetImage),
                      KVTEST_SLOT(I, GetImageAttributes), KVTEST_SLOT(I, GetExperiment),
                      KVTEST_SLOT(I, GetPictureMetadata), KVTEST_SLOT(I, GetCustomData),
                      KVTEST_SLOT(I, GetCustomDataSeq), KVTEST_SLOT(I, GetImageToBuffer),
                      KVTEST_SLOT(I, ReservedOperation), KVTEST_SLOT(I, GetCustomDataVar),
                      KVTEST_SLOT(I, GetCustomDataVarSeq), KVTEST_SLOT(I, GetTextInfo),
                      KVTEST_SLOT(I, GetBinaryImage), KVTEST_SLOT(I, GetScaledImage),
                      KVTEST_SLOT(I, GetEvents), KVTEST_SLOT(I, GetAcqTime)});
  // Nothing more: the implementations' destructors come next.
  EXPECT_EQ(InheritedSlots<IKvInputImageFile>(), kReaderSlots);
  // The ND2 input interface adds no slot of its own to the reader interface.
  EXPECT_EQ(InheritedSlots<IKvND2InputFile>(), kReaderSlots);
}

TEST(ImageFileSlots, WriterOperationsHoldTheirFixedSlots) {
  if (!kvtest::kVtableSlotsKnown) GTEST_SKIP() << "member pointers of an unknown ABI";
  using O = IKvOutputImageFile;
  ExpectSlotsInOrder({KVTEST_SLOT(O, AddRef), KVTEST_SLOT(O, Release), KVTEST_SLOT(O, Finalize),
                      KVTEST_SLOT(O, GetImageFormat), KVTEST_SLOT(O, SetBinaryImage),
                      KVTEST_SLOT(O, SetCalibration), KVTEST_SLOT(O, SetImageAttributes),
                      KVTEST_SLOT(O, SetExperiment), KVTEST_SLOT(O, SetPictureMetadata),
                      KVTEST_SLOT(O, SetCustomData), KVTEST_SLOT(O, FlushData),
                      KVTEST_SLOT(O, SetCustomDataSeq), KVTEST_SLOT(O, CreateInputFile),
                      KVTEST_SLOT(O, SetCustomDataVar), KVTEST_SLOT(O, SetTextInfo),
                      KVTEST_SLOT(O, SetAcqTime), KVTEST_SLOT(O, SetEvents)});
  // SetEvents, at slot 16, is the writer interface's last slot.
  EXPECT_EQ(InheritedSlots<IKvOutputImageFile>(), kWriterSlots);
}

// Each reference-counting base adds only its virtual destructor. That gives 18 + 2 = 20 slots for
// readers and 17 + 2 = 19 for writers.
TEST(ImageFileSlots, TheDestructorFollowsTheOperations) {
  if (!kvtest::kVtableSlotsKnown) GTEST_SKIP() << "member pointers of an unknown ABI";
  // The reference count's destructor is its only operation of its own.
  EXPECT_TRUE(std::has_virtual_destructor_v<CKvRefCountedFile<IKvInputImageFile>>);
  // Both instantiations have to be checked, because each one builds its own table.
  EXPECT_TRUE(std::has_virtual_destructor_v<CKvRefCountedFile<IKvOutputImageFile>>);
  EXPECT_EQ(InheritedSlots<CKvRefCountedFile<IKvInputImageFile>>(),
            kReaderSlots + kDestructorSlots);
  EXPECT_EQ(InheritedSlots<CKvRefCountedFile<IKvND2InputFile>>(), kReaderSlots + kDestructorSlots);
  EXPECT_EQ(InheritedSlots<CKvRefCountedFile<IKvOutputImageFile>>(),
            kWriterSlots + kDestructorSlots);
}

TEST(ImageFileSlots, ND2FilesAddTheirOperationsAfterTheDestructor) {
  if (!kvtest::kVtableSlotsKnown) GTEST_SKIP() << "member pointers of an unknown ABI";
  // The interface starts each one's table.
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2InputFile_V01::GetImage), 3);
  // GetAcqTime stays in the interface's last slot, 17, in the V03 reader.
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2InputFile_V03::GetAcqTime), kReaderSlots - 1);
  // SetEvents keeps slot 16 in the V03 writer.
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2OutputFile_V03::SetEvents), kWriterSlots - 1);
  // The first slot after the destructor pair: 20 for readers, 19 for writers.
  const long readerOwn = kReaderSlots + kDestructorSlots;
  const long writerOwn = kWriterSlots + kDestructorSlots;
  // The readers' own operations only have to follow the destructor. Their order among themselves
  // is not fixed, hence the greater-or-equal check.
  for (const NamedSlot& own : {KVTEST_SLOT(CKvND2InputFile_V02, GetSequenceAcqTime),
                               KVTEST_SLOT(CKvND2InputFile_V02, GetCustomDataVarLimited),
                               KVTEST_SLOT(CKvND2InputFile_V02, ReleaseReadBuffers),
                               KVTEST_SLOT(CKvND2InputFile_V03, GetSequenceAcqTime)})
    EXPECT_GE(own.slot, readerOwn) << own.name;
  // The writers' own two operations come right after the destructor, the
  // operations of the other interfaces they implement after those.
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2OutputFile_V02::WriteImageAttributes), writerOwn);
  // ReadImageAttributes comes right after WriteImageAttributes, at slot 20.
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2OutputFile_V02::ReadImageAttributes), writerOwn + 1);
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2OutputFile_V03::WriteImageAttributes), writerOwn);
  EXPECT_EQ(kvtest::VtableSlot(&CKvND2OutputFile_V03::ReadImageAttributes), writerOwn + 1);
  // These come from the writers' other interfaces, so each sits past slot 20.
  for (const NamedSlot& other : {KVTEST_SLOT(CKvND2OutputFile_V02, Discard),
                                 KVTEST_SLOT(CKvND2OutputFile_V02, HoldsWhatWasRead),
                                 KVTEST_SLOT(CKvND2OutputFile_V02, KeepsCustomDataName),
                                 KVTEST_SLOT(CKvND2OutputFile_V02, GetPlaneRowBytes)})
    EXPECT_GT(other.slot, writerOwn + 1) << other.name;
}

}  // namespace
