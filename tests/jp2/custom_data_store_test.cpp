// The whole-file custom-data store: which boxes give a name, how the pieces
// of one name gather, and lookups by wide names that UTF-8 cannot spell.

#include "jp2/custom_data_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts one box's payload through the store as the reader does.
bool Put(CKvJP2CustomDataStore& store, const std::string& payload, uint64_t maxNameBytes = 1024) {
  uint8_t* room = store.Claim(payload.size());
  if (room == nullptr) return false;
  memcpy(room, payload.data(), payload.size());
  return store.Commit(payload.size(), maxNameBytes);
}

Bytes Got(CKvJP2CustomDataStore& store, const wchar_t* name, int* result) {
  CKvByteArray out;
  const uint8_t stale[] = {9, 9};
  out.PutData(stale, 2, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT);
  *result = store.Get(name, &out);
  const auto* data = static_cast<const uint8_t*>(out.GetData());
  return data != nullptr ? Bytes(data, data + out.GetSize()) : Bytes();
}

TEST(CustomDataStore, BoxesGiveNamesAndGatherTheirPiecesInOrder) {
  using namespace std::string_literals;
  CKvJP2CustomDataStore store;
  EXPECT_TRUE(Put(store, "a\0" "12"s));
  EXPECT_TRUE(Put(store, "only name\0"s));
  EXPECT_TRUE(Put(store, "\0" "empty name"s));
  EXPECT_TRUE(Put(store, "a\0" "345"s));
  EXPECT_TRUE(Put(store, "bad \xC3\x28\0" "x"s));        // not UTF-8: passed over
  EXPECT_TRUE(Put(store, "caf\xC3\xA9\0" "e"s));
  EXPECT_FALSE(Put(store, "no end"s));                     // the name never ends
  EXPECT_FALSE(Put(store, "long name\0" "x"s, 4));          // ends past the bound
  EXPECT_TRUE(Put(store, "after\0" "z"s));

  struct Case {
    const wchar_t* name;
    int result;
    Bytes data;
  };
  const wchar_t surrogate[] = {L'a', wchar_t(0xD800), 0};
  const Case cases[] = {
      {L"a", KV_OK, {'1', '2', '3', '4', '5'}},
      {L"only name", KV_OK, {}},
      {L"", KV_OK, {'e', 'm', 'p', 't', 'y', ' ', 'n', 'a', 'm', 'e'}},
      {L"caf\u00E9", KV_OK, {'e'}},
      {L"after", KV_OK, {'z'}},
      {L"bad \u00C3(", KV_ERR_NOT_PRESENT, {}},
      {L"no end", KV_ERR_NOT_PRESENT, {}},
      {L"long name", KV_ERR_NOT_PRESENT, {}},
      {surrogate, KV_ERR_NOT_PRESENT, {}},
  };
  for (const Case& c : cases) {
    int result = 0;
    const Bytes data = Got(store, c.name, &result);
    EXPECT_EQ(result, c.result) << std::wstring(c.name).size();
    if (result == KV_OK) {
      EXPECT_EQ(data, c.data);
    }
    EXPECT_EQ(store.Has(c.name), c.result == KV_OK);
  }
  // Boxes taken after the first lookup join the index too.
  EXPECT_TRUE(Put(store, "a\0" "6"s));
  EXPECT_TRUE(Put(store, "late\0" "7"s));
  int result = 0;
  EXPECT_EQ(Got(store, L"a", &result), (Bytes{'1', '2', '3', '4', '5', '6'}));
  EXPECT_EQ(Got(store, L"late", &result), Bytes{'7'});
}

TEST(CustomDataStore, AnEmptyStoreHasNoNames) {
  CKvJP2CustomDataStore store;
  CKvByteArray out;
  EXPECT_EQ(store.Get(L"a", &out), KV_ERR_NOT_PRESENT);
  EXPECT_FALSE(store.Has(L""));
}

}  // namespace
