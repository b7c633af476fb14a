/*
 * Tests a named list of items whose bytes are kept in a spool file in /tmp rather than in memory.
 * AddItem starts an item with a kind and its first bytes, Append grows it, and Read copies from an
 * offset within one item, stopping at that item's end. The kind accessors and SetKind reject an
 * index past the last item. OpenFilesUnder looks through /proc/self/fd to show that the spool is
 * created only with the first item and has been unlinked while still held open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_unknown_data.h"

namespace {

// Keeps the list alive for one test: the reference taken right after construction is dropped by
// the destructor.
struct ListPtr {
  CKvJP2UnknownData* list;
  explicit ListPtr(const char* name) : list(new CKvJP2UnknownData(name)) { list->AddRef(); }
  ~ListPtr() { list->Release(); }
  CKvJP2UnknownData* operator->() const { return list; }
};

// The names of the files this process holds open below the folder.
std::vector<std::string> OpenFilesUnder(const std::string& folder) {
  std::vector<std::string> names;
  // Only descriptors 0 to 1023 are looked at. readlink does not end the text with a zero byte, so
  // the name is built from the returned length. A closed descriptor makes readlink fail with -1
  // and is skipped.
  for (int fd = 0; fd < 1024; ++fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) continue;
    const std::string name(target, size_t(n));
    // rfind(folder, 0) == 0 is a prefix test; the second test keeps only the spool's own files.
    if (name.rfind(folder, 0) == 0 && name.find("jp2_unknown") != std::string::npos)
      names.push_back(name);
  }
  return names;
}

TEST(Jp2UnknownData, ItemsAreRunsOfTheSpool) {
  ListPtr items("NDIM");
  CKvStringA name;
  EXPECT_EQ(items->GetName(name), KV_OK);
  EXPECT_EQ(name, "NDIM");
  EXPECT_EQ(items->GetCount(), 0u);
  EXPECT_TRUE(OpenFilesUnder("/tmp/").empty());  // no spool before the first item

  uint8_t uuid[16];
  for (int i = 0; i < 16; ++i) uuid[i] = uint8_t(i);
  std::vector<uint8_t> block(10240);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 3);
  ASSERT_EQ(items->AddItem(CKvJP2UnknownData::KIND_UUID, uuid, 16), KV_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(items->Append(0, block.data(), 10240), KV_OK);
  std::vector<uint8_t> hundred(100, 0x77);
  ASSERT_EQ(items->AddItem(CKvJP2UnknownData::KIND_XML, hundred.data(), 100), KV_OK);
  // Only the newest item can grow.
  EXPECT_EQ(items->Append(0, block.data(), 1), KV_ERR_ARGUMENT);

  std::vector<uint8_t> out(1000);
  uint32_t n = 1000;
  ASSERT_EQ(items->Read(1, 0, out.data(), &n), KV_OK);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 100), hundred);
  n = 1000;
  EXPECT_EQ(items->Read(1, 100, out.data(), &n), KV_OK);
  EXPECT_EQ(n, 0u);
  n = 20;
  // The offset 16 + 2 x 10240 skips the uuid and two blocks, so the first 20 bytes read are the
  // start of the third block.
  ASSERT_EQ(items->Read(0, 16 + 10240 * 2, out.data(), &n), KV_OK);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 20),
            std::vector<uint8_t>(block.begin(), block.begin() + 20));
  n = 1000;
  // 30736 is 16 + 3 x 10240, so asking for 1000 bytes from 6 before the end gives 6.
  ASSERT_EQ(items->Read(0, 30736 - 6, out.data(), &n), KV_OK);
  EXPECT_EQ(n, 6u);  // the first item holds 16 + 3 x 10240 bytes

  EXPECT_EQ(items->GetKind(0), int(CKvJP2UnknownData::KIND_UUID));
  // Only items 0 and 1 exist at this point, so index 2 is refused.
  EXPECT_EQ(items->GetKind(2), KV_ERR_ARGUMENT);
  EXPECT_EQ(items->SetKind(2, 0), KV_ERR_ARGUMENT);
  EXPECT_EQ(items->ClearItemData(1), KV_OK);
  n = 1000;
  EXPECT_EQ(items->Read(1, 0, out.data(), &n), KV_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(items->RemoveItem(0), KV_OK);
  EXPECT_EQ(items->GetCount(), 1u);
  EXPECT_EQ(items->GetKind(0), int(CKvJP2UnknownData::KIND_XML));

  // The spool is open, but has no name any more: nothing is left behind.
  const std::vector<std::string> open = OpenFilesUnder("/tmp/");
  ASSERT_EQ(open.size(), 1u);
  // Linux adds "(deleted)" to the link text of a file that has been unlinked.
  EXPECT_NE(open[0].find("(deleted)"), std::string::npos) << open[0];
}

TEST(Jp2UnknownData, AnEmptyBlockStartsAnItemAtTheEnd) {
  ListPtr items("JPEG2000");
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(items->AddItem(0, five, 5), KV_OK);
  ASSERT_EQ(items->AddItem(1, nullptr, 0), KV_OK);
  ASSERT_EQ(items->Append(1, five, 2), KV_OK);
  uint8_t out[8] = {};
  uint32_t n = 8;
  ASSERT_EQ(items->Read(1, 0, out, &n), KV_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[1], 2);
}

}  // namespace
