// Reading ahead along playback: the read-ahead alone over a reader that
// fills planes with their sequence index, and a document playing a
// compressed or a raw file, whose images must be those of a document that
// reads every plane itself.

#include "app/document/plane_read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/input/input_file_protocol.h"
#include "metadata/experiment.h"
#include "support/open_document.h"

namespace {

constexpr uint64_t kBytes = 64;

// Fills a plane with its sequence index; sequences from `failFrom` on
// cannot be read. While `gate` is closed, reads wait for it; `entered`
// counts the reads begun, `buffers` the buffers read into.
struct Shared {
  std::mutex lock;
  std::condition_variable opened;
  bool gate = true;
  int32_t failFrom = 1000;
  std::atomic<int> entered{0};
  std::set<const void*> buffers;
};

class PatternFile final : public InputFileProtocol {
 public:
  explicit PatternFile(Shared& shared) : m_shared(shared) {}
  const SKvImageAttributes* imageAttributes() const override { return nullptr; }
  const NDExperimentSummary* experiment() const override { return nullptr; }
  const SKvPictureMetadata* pictureMetadata() const override { return nullptr; }
  IKvInputImageFile* inputFileCore() const override { return nullptr; }
  CKvBinaryMetadata* binaryMetadata() override { return nullptr; }
  const CKvByteArray* fileAttachment() const override { return nullptr; }
  void* dataAtSeqenceIndex(int32_t seq, void* buffer) override {
    ++m_shared.entered;
    {
      std::unique_lock<std::mutex> hold(m_shared.lock);
      m_shared.buffers.insert(buffer);
      m_shared.opened.wait(hold, [&] { return m_shared.gate; });
    }
    std::memset(buffer, seq < m_shared.failFrom ? seq : 0, kBytes);
    return seq < m_shared.failFrom ? buffer : nullptr;
  }
  int32_t CheckAcqTimes() override { return 0; }
  double GetLocalAcqTime(uint32_t) override { return 0.0; }
  const std::optional<FileIdentity>& fileIdentity() const override { return m_identity; }

 private:
  Shared& m_shared;
  std::optional<FileIdentity> m_identity;
};

PlaneReadAhead::Opener Opener(Shared& shared) {
  return [&shared]() -> std::unique_ptr<InputFileProtocol> {
    return std::make_unique<PatternFile>(shared);
  };
}

bool Holds(const std::unique_ptr<uint8_t[]>& plane, int32_t seq) {
  for (uint64_t i = 0; i < kBytes; ++i)
    if (plane[i] != uint8_t(seq)) return false;
  return true;
}

}  // namespace

// Planes wanted are handed over (waiting for those being read); planes no
// longer wanted after a jump, planes never asked for and planes that could
// not be read are not, and the caller reads them itself.
TEST(PlaneReadAhead, HandsOverWantedPlanesOnly) {
  Shared shared;
  shared.failFrom = 9;
  PlaneReadAhead ahead(Opener(shared), kBytes, 2, 3);
  EXPECT_EQ(ahead.depth(), 3u);
  EXPECT_EQ(ahead.workers(), 2u);
  std::unique_ptr<uint8_t[]> plane(new uint8_t[kBytes]);
  const auto started = [&](int reads) {
    while (shared.entered.load() < reads) std::this_thread::yield();
  };
  ahead.want({3, 4, 5, 6});  // the fourth is beyond the depth
  started(3);
  ASSERT_TRUE(ahead.take(3, plane));
  EXPECT_TRUE(Holds(plane, 3));
  ASSERT_TRUE(ahead.take(5, plane));
  EXPECT_TRUE(Holds(plane, 5));
  EXPECT_FALSE(ahead.take(6, plane));
  EXPECT_FALSE(ahead.take(5, plane));  // handed over once
  // A jump: 4 is dropped, 7 and 9 are read (9 fails).
  ahead.want({7, 9});
  EXPECT_FALSE(ahead.take(4, plane));
  started(5);
  ASSERT_TRUE(ahead.take(7, plane));
  EXPECT_TRUE(Holds(plane, 7));
  EXPECT_FALSE(ahead.take(9, plane));
}

// A plane still being read when it is asked for is waited for; planes
// dropped by a jump are not handed over, whether queued, being read or
// read.
TEST(PlaneReadAhead, WaitsForReadsUnderWay) {
  Shared shared;
  shared.gate = false;
  PlaneReadAhead ahead(Opener(shared), kBytes, 1, 2);
  std::unique_ptr<uint8_t[]> plane;
  ahead.want({10, 11});
  // The one worker has taken 10 and waits at the gate.
  while (shared.entered.load() == 0) std::this_thread::yield();
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.gate = true;
    }
    shared.opened.notify_all();
  });
  EXPECT_TRUE(ahead.take(10, plane));
  opener.join();
  ASSERT_NE(plane, nullptr);
  EXPECT_TRUE(Holds(plane, 10));
  ahead.want({});
  EXPECT_FALSE(ahead.take(11, plane));
}

// A borrower waiting for a queued plane gives up as soon as a jump drops
// it, without waiting for the read under way.
TEST(PlaneReadAhead, ABorrowerGivesUpAPlaneDroppedWhileQueued) {
  Shared shared;
  shared.gate = false;
  PlaneReadAhead ahead(Opener(shared), kBytes, 1, 2);
  ahead.want({3, 4});
  while (shared.entered.load() == 0) std::this_thread::yield();  // 3 read, 4 queued
  std::thread borrower([&] { EXPECT_EQ(ahead.lend(4), nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ahead.want({});
  borrower.join();
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.gate = true;
  }
  shared.opened.notify_all();
}

// Workers without a reader leave every plane to the caller; a borrower,
// which cannot read, gets none rather than waiting.
TEST(PlaneReadAhead, WithoutReadersTheCallerReads) {
  PlaneReadAhead ahead([] { return std::unique_ptr<InputFileProtocol>(); }, kBytes, 1, 2);
  std::unique_ptr<uint8_t[]> plane(new uint8_t[kBytes]);
  ahead.want({1, 2});
  EXPECT_EQ(ahead.lend(2), nullptr);
  EXPECT_FALSE(ahead.take(1, plane));
  EXPECT_FALSE(ahead.take(2, plane));
}

// A plane lent off the main thread is waited for while it is read, stays
// held for take() (which waits for it to come back, then hands over the
// very buffer lent), and once dropped by a jump is gone when it is back.
TEST(PlaneReadAhead, LentPlanesComeBack) {
  Shared shared;
  shared.gate = false;
  PlaneReadAhead ahead(Opener(shared), kBytes, 1, 2);
  ahead.want({3, 4});
  std::thread opener([&] {
    while (shared.entered.load() == 0) std::this_thread::yield();
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.gate = true;
    }
    shared.opened.notify_all();
  });
  const uint8_t* three = ahead.lend(3);
  opener.join();
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three[0], 3);
  EXPECT_EQ(three[kBytes - 1], 3);
  std::unique_ptr<uint8_t[]> plane;
  std::atomic<bool> taken{false};
  std::thread taker([&] { taken = ahead.take(3, plane); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load());  // still lent
  ahead.giveBack(3);
  taker.join();
  ASSERT_TRUE(taken.load());
  EXPECT_EQ(plane.get(), three);

  const uint8_t* four = ahead.lend(4);
  ASSERT_NE(four, nullptr);
  ahead.want({5});
  EXPECT_EQ(four[0], 4);  // kept while lent
  ahead.giveBack(4);
  EXPECT_FALSE(ahead.take(4, plane));
  EXPECT_EQ(ahead.lend(6), nullptr);  // never wanted
  const uint8_t* five = ahead.lend(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five[0], 5);
  ahead.giveBack(5);
}

// A few planes at most: one per worker and one more, up to 8 and the byte
// budget (112 MiB).
TEST(PlaneReadAhead, DepthIsBounded) {
  struct Case {
    uint64_t bytes;
    uint32_t workers, depth;
  };
  for (const Case& c :
       {Case{1 << 20, 1, 2}, Case{1 << 20, 5, 6}, Case{1 << 20, 31, 8},
        Case{uint64_t{32} << 20, 7, 3}, Case{uint64_t{32} << 20, 1, 2},
        Case{uint64_t{100} << 20, 7, 1}, Case{uint64_t{1} << 30, 7, 1}, Case{0, 3, 4}})
    EXPECT_EQ(PlaneReadAhead::DepthFor(c.bytes, c.workers), c.depth) << c.bytes << " " << c.workers;
}

// Workers whose readers keep a chunk of their own share the budget with
// the plane buffers: buffers and readers together stay within it whenever
// one worker and one buffer do, small planes get every spare core, and
// there is always a worker and a buffer.
TEST(PlaneReadAhead, WorkersAndBuffersStayWithinTheBudget) {
  constexpr uint64_t MiB = uint64_t{1} << 20;
  struct Case {
    uint64_t plane, reader;
    uint32_t spare, workers, depth;
  };
  // 23 MiB: the playback benchmark's zlib file, 32 MiB planes stored in
  // about 23 MiB each.
  for (const Case& c :
       {Case{32 * MiB, 32 * MiB, 7, 1, 2}, Case{32 * MiB, 0, 7, 3, 3},
        Case{32 * MiB, 23 * MiB, 7, 2, 2}, Case{1 * MiB, 1 * MiB, 7, 7, 8},
        Case{16 * MiB, 16 * MiB, 7, 3, 4}, Case{32 * MiB, 32 * MiB, 1, 1, 2},
        Case{100 * MiB, 100 * MiB, 7, 1, 1}, Case{1024 * MiB, 1024 * MiB, 7, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.plane / MiB << " MiB planes, " << c.reader / MiB
                                    << " MiB readers, " << c.spare << " spare");
    const uint32_t workers = PlaneReadAhead::WorkersFor(c.plane, c.spare, c.reader);
    const uint32_t depth = PlaneReadAhead::DepthFor(c.plane, workers, c.reader);
    EXPECT_EQ(workers, c.workers);
    EXPECT_EQ(depth, c.depth);
    if (c.plane + c.reader <= PlaneReadAhead::kBudgetBytes) {
      EXPECT_LE(depth * c.plane + workers * c.reader, PlaneReadAhead::kBudgetBytes);
    }
  }
}

// A worker's reader keeps about the file's bytes a plane, never more than
// a plane, whatever the file claims.
TEST(PlaneReadAhead, ReaderBytesAreTheFilesBytesAPlane) {
  constexpr uint64_t MiB = uint64_t{1} << 20;
  struct Case {
    uint64_t plane, file;
    uint32_t planes;
    uint64_t reader;
  };
  for (const Case& c :
       {Case{32 * MiB, 460 * MiB, 20, 23 * MiB}, Case{32 * MiB, 900 * MiB, 20, 32 * MiB},
        Case{32 * MiB, 10 * MiB, 0, 10 * MiB}, Case{32 * MiB, 0, 20, 0},
        Case{32 * MiB, UINT64_MAX, 1, 32 * MiB}, Case{0, 460 * MiB, 20, 0}}) {
    EXPECT_EQ(PlaneReadAhead::ReaderBytesFor(c.plane, c.file, c.planes), c.reader)
        << c.plane << " " << c.file << " " << c.planes;
  }
}

// However planes are wanted, taken and dropped, the read-ahead fills no
// more buffers than its depth: its readers only ever see that many (the
// caller's own buffer, exchanged for a full one, is one more).
TEST(PlaneReadAhead, HoldsNoMoreBuffersThanItsDepth) {
  Shared shared;
  PlaneReadAhead ahead(Opener(shared), kBytes, 4, 3);
  std::unique_ptr<uint8_t[]> plane(new uint8_t[kBytes]);
  for (int32_t t = 0; t < 40; ++t) {
    // Playback, with a jump now and then.
    const int32_t at = t % 7 == 6 ? t + 20 : t;
    ahead.want({at + 1, at + 2, at + 3, at + 4});
    if (ahead.take(at + 1, plane)) {
      EXPECT_TRUE(Holds(plane, at + 1)) << t;
    }
  }
  // On a loaded machine the workers may not have started one read yet: one
  // plane is waited for, so that the count below is never of nothing.
  bool taken = false;
  for (int tries = 0; tries < 10000 && !taken; ++tries) {
    ahead.want({100});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    taken = ahead.take(100, plane);
  }
  EXPECT_TRUE(taken);
  ahead.want({});
  std::lock_guard<std::mutex> hold(shared.lock);
  EXPECT_LE(shared.buffers.size(), size_t{ahead.depth()} + 1);
  EXPECT_FALSE(shared.buffers.empty());
}

// A document playing its time loop reads ahead, from compressed files
// (several workers) and raw ones (one); every image, at every tick, after a
// wrap and after a jump, is the image of a document that reads every plane
// itself. Stopping playback drops what was read ahead.
TEST(PlaneReadAhead, PlayingDocumentShowsThePlanesOfItsPositions) {
  for (const int32_t compression : {0, 2}) {
    SCOPED_TRACE(compression);
    kvtest::TempDir dir;
    kvtest::DocFileDesc desc;
    desc.width = 40;
    desc.height = 30;
    desc.channels = {1, 1, 1};
    desc.compression = compression;
    desc.loops = {{KV_EXP_TIME, 7}, {KV_EXP_ZSTACK, 2}};
    PlaneReadAhead::SetWorkerCount(3);
    auto played = kvtest::OpenDocument(dir, desc, {}, "played.nd2");
    auto still = kvtest::OpenDocument(dir, desc, {}, "still.nd2");
    ASSERT_TRUE(played && still);
    played->ndControlData().playingLoopIdx = 0;
    const auto same = [&](int32_t t) {
      played->moveOnExperimentAxis(0, t);
      still->moveOnExperimentAxis(0, t);
      const RgbaImage a = played->imageAtSequenceIndex(played->sequenceIndex());
      const RgbaImage b = still->imageAtSequenceIndex(still->sequenceIndex());
      ASSERT_FALSE(a.isNull());
      ASSERT_EQ(a.bytesPerRow * a.height, b.bytesPerRow * b.height);
      EXPECT_EQ(std::memcmp(a.pixels.get(), b.pixels.get(), a.bytesPerRow * a.height), 0) << t;
    };
    for (int32_t t : {1, 2, 3, 4, 5, 6, 0, 1, 5, 6, 0, 3, 3, 4}) same(t);
    played->ndControlData().playingLoopIdx = -1;
    played->NDControlHasChangedPlayingState();
    same(2);
    PlaneReadAhead::SetWorkerCount(-1);
  }
}
