/*
 * Counts the process's threads before and after an encoder is created with four encode threads
 * set, and checks that threads appear only for a picture coded as a single 1024 x 1024 tile, not
 * for one split into 128 x 128 tiles. The thread setting is global, so it is set once before the
 * cases and reset after them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "support/j2k_test_streams.h"

namespace {

// On Linux each thread of the process has one entry under /proc/self/task, so the entries are
// counted and their contents never read.
size_t ThreadsOfThisProcess() {
  size_t threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++threads;
  return threads;
}

// OpenJPEG starts its threads when it is told how many: an encoder's
// threads are there from its creation to its end.
TEST(OpjEncoderThreads, TilesTooSmallToShareAreCodedOnTheCallersThread) {
  struct Case {
    const char* name;
    int32_t side, tile;
    bool threaded;
  } cases[] = {
      {"tiles of 128 x 128", 1024, 128, false},
      {"one tile of 1024 x 1024", 1024, 0, true},
  };
  KV_SetJ2kEncodeThreads(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    siz_params siz;
    siz.components = 1;
    siz.set_dims({c.side, c.side});
    siz.precision = {8};
    if (c.tile != 0) siz.tile_size = {c.tile, c.tile};
    ASSERT_TRUE(siz.finalize_all());
    kvtest::VectorTarget target;
    const size_t before = ThreadsOfThisProcess();
    auto encoder = KV_GetJ2kCodec()->create_encoder();
    ASSERT_EQ(encoder->create(siz, &target), KV_OK);
    // Only the count taken just before this encoder's creation is compared, so threads kept by an
    // earlier case's encoder do not make a later case look threaded.
    EXPECT_EQ(ThreadsOfThisProcess() > before, c.threaded);
  }
  // Setting the count back to 0 keeps the four threads from carrying into tests run after this
  // one.
  KV_SetJ2kEncodeThreads(0);
}

}  // namespace
