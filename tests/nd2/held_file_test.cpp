#include "nd2/held_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::Wide;

// A held file is found again after its folder is renamed, counts the names
// a hard link gives it, and has no name once every one is removed; a stream
// opened on it writes only where the hold was taken from a writable one.
TEST(HeldFile, FollowsItsFileThroughRenamesAndRemovals) {
  kvtest::TempDir dir;
  std::filesystem::create_directory(dir.file("a"));
  const std::string path = dir.file("a/f");
  kvtest::WriteFileBytes(path, {'a', 'b', 'c'});
  CKvHeldFile writable;
  CKvHeldFile readOnly;
  for (const auto& [held, flags] : {std::pair{&writable, KV_FILE_READ | KV_FILE_WRITE},
                                    std::pair{&readOnly, uint32_t(KV_FILE_READ)}}) {
    FILE* file = nullptr;
    ASSERT_EQ(KV_OpenFile(Wide(path).c_str(), flags, 0, 0, &file), KV_OK);
    EXPECT_EQ(held->Hold(file), KV_OK);
    KV_CloseFile(file);
  }
  std::filesystem::rename(dir.file("a"), dir.file("b"));
  const std::string moved = dir.file("b/f");
  std::wstring name;
  ASSERT_TRUE(writable.CurrentName(&name));
  EXPECT_EQ(name, Wide(moved));
  EXPECT_EQ(writable.NameCount(), 1);

  for (const auto& [held, writes] : {std::pair{&writable, true}, std::pair{&readOnly, false}}) {
    FILE* file = nullptr;
    ASSERT_EQ(held->Open(&file), KV_OK);
    uint8_t first = 0;
    EXPECT_EQ(KV_ReadFile(file, &first, 1, nullptr), KV_OK);
    EXPECT_EQ(first, writes ? 'a' : 'x');
    const uint8_t x = 'x';
    EXPECT_EQ(KV_SeekFile(file, 0, KV_SEEK_BEGIN), KV_OK);
    EXPECT_EQ(KV_WriteFile(file, &x, 1, nullptr, 0) == KV_OK, writes);
    KV_CloseFile(file);
  }
  EXPECT_EQ(kvtest::ReadFileBytes(moved), (std::vector<uint8_t>{'x', 'b', 'c'}));
  // A stream starts at the beginning, wherever the last one left the
  // offset it shares with the hold.
  FILE* again = nullptr;
  ASSERT_EQ(writable.Open(&again), KV_OK);
  std::vector<uint8_t> all(3);
  EXPECT_EQ(KV_ReadFile(again, all.data(), all.size(), nullptr), KV_OK);
  EXPECT_EQ(all, (std::vector<uint8_t>{'x', 'b', 'c'}));
  KV_CloseFile(again);

  std::filesystem::create_hard_link(moved, dir.file("link"));
  EXPECT_EQ(writable.NameCount(), 2);
  std::filesystem::remove(moved);
  std::filesystem::remove(dir.file("link"));
  EXPECT_EQ(writable.NameCount(), 0);
  EXPECT_FALSE(writable.CurrentName(&name));
  writable.Release();
  EXPECT_FALSE(writable.IsHeld());
  EXPECT_EQ(writable.NameCount(), -1);
}

}  // namespace
