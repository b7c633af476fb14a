/*
 * Checks CKvImageFormatManagerImpl with formats that answer only an ID and a list of extensions,
 * each answer returning a code the test chooses. Registration gives formats indices in the order
 * they arrive and refuses a repeated ID, a null format, or a format whose ID query fails. Lookups
 * go by index, by exact ID, or by the extension at the end of a path, and the format registered
 * first wins a shared extension. The manager borrows its formats, has no class object of its own,
 * and registers its built-in formats once unless forced.
 */
#include "nd2/image_format_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/image_format.h"

namespace {

// A format that answers only its identifier and extensions.
class FakeFormat : public IKvImageFormat {
 public:
  // The ID and extension strings are written out even when the chosen result code reports failure.
  // This is how "broken" fails its ID query and "unreadable" fails its extension query.
  FakeFormat(const char* id, const wchar_t* extensions, int idResult = KV_OK,
             int extensionsResult = KV_OK)
      : IKvImageFormat(true),
        m_id(id),
        m_extensions(extensions),
        m_idResult(idResult),
        m_extensionsResult(extensionsResult) {}

  int GetFormatID(CKvStringA* out) override {
    *out = m_id;
    return m_idResult;
  }
  int GetFormatName(CKvStringW* out) override {
    *out = L"Fake";
    return KV_OK;
  }
  int GetFileExtensions(CKvStringW* out) override {
    *out = m_extensions;
    return m_extensionsResult;
  }
  int IsPixelTypeSupported(int32_t) override { return KV_ERR_UNSUPPORTED_ID; }
  int IsImageFormatSupported(uint32_t, uint32_t, uint8_t, uint32_t) override {
    return KV_ERR_UNSUPPORTED_ID;
  }
  int AdjustImageFormat(uint32_t*, uint32_t*, uint8_t*, uint32_t*) override { return KV_OK; }
  int IsAttributesSupported(const SKvImageAttributes*) override { return KV_ERR_UNSUPPORTED_ID; }
  int AdjustAttributes(SKvImageAttributes*) override { return KV_OK; }
  int CreateOutputFile(const CKvStringW&, IKvOutputImageFile**) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int OpenInputFile(const CKvStringW&, IKvInputImageFile**) override {
    return KV_ERR_NOT_SUPPORTED;
  }

 private:
  // The pointers are kept rather than copied, so the literals passed in must outlive the format.
  const char* m_id;
  const wchar_t* m_extensions;
  int m_idResult;
  int m_extensionsResult;
};

TEST(ImageFormatManager, Registration) {
  // The manager borrows its formats, so they outlive it.
  FakeFormat a("AAA", L".a"), b("BBB", L".b"), again("AAA", L".c"), broken("X", L".x", KV_ERR_FAIL);
  CKvImageFormatManagerImpl manager;
  uint32_t index = 99;
  // Indices follow the order of registration: a gets 0, b gets 1.
  ASSERT_EQ(manager.RegisterFormat(&a, &index), KV_OK);
  EXPECT_EQ(index, 0u);
  ASSERT_EQ(manager.RegisterFormat(&b, &index), KV_OK);
  EXPECT_EQ(index, 1u);
  // "again" has a's ID "AAA", so it is refused, and the index is left at 1, not overwritten.
  EXPECT_EQ(manager.RegisterFormat(&again, &index), KV_ERR_DUPLICATE_FORMAT);
  EXPECT_EQ(index, 1u);
  // The failing code from broken's GetFormatID is passed through. A null index pointer is
  // accepted.
  EXPECT_EQ(manager.RegisterFormat(&broken, nullptr), KV_ERR_FAIL);
  EXPECT_EQ(manager.RegisterFormat(nullptr, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(manager.GetFormatCount(), 2u);

  // Preset to a non-null value, so the test can see a failed lookup write null.
  IKvImageFormat* found = &a;
  ASSERT_EQ(manager.GetFormatByIndex(1, &found), KV_OK);
  EXPECT_EQ(found, &b);
  // Index 2 equals the count and is out of range. The output is set to null.
  EXPECT_EQ(manager.GetFormatByIndex(2, &found), KV_ERR_ARGUMENT);
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(manager.GetFormatByID(CKvStringA("AAA"), &found), KV_OK);
  EXPECT_EQ(found, &a);
  // IDs match only exactly: "aaa" does not find "AAA".
  EXPECT_EQ(manager.GetFormatByID(CKvStringA("aaa"), &found), KV_ERR_ARGUMENT);
  EXPECT_EQ(found, nullptr);

  // Formats are borrowed: releasing one leaves it usable.
  EXPECT_EQ(KV_Release(&a), 0);
  CKvStringA id;
  EXPECT_EQ(a.GetFormatID(&id), KV_OK);
  EXPECT_EQ(KV_QueryInterface(&a, "anything"), &a);

  // After clearing, "AAA" is gone, so "again" now registers and takes index 0. The duplicate check
  // looks only at the current list.
  manager.RemoveAllFormats();
  EXPECT_EQ(manager.GetFormatCount(), 0u);
  EXPECT_EQ(manager.GetFormatByID(CKvStringA("AAA"), &found), KV_ERR_ARGUMENT);
  ASSERT_EQ(manager.RegisterFormat(&again, &index), KV_OK);
  EXPECT_EQ(index, 0u);
}

TEST(ImageFormatManager, FormatForFile) {
  // Registered first, but its extension query fails, so lookups pass over it: "x.ABC" still finds
  // abc.
  FakeFormat unreadable("U", L".abc", KV_OK, KV_ERR_FAIL);
  FakeFormat abc("ABC", L".abc;.def"), second("SECOND", L".def;.nd2"), nd2("ND2", L".nd2");
  CKvImageFormatManagerImpl manager;
  // The order here settles ties: abc comes before second for ".def", and second before nd2 for
  // ".nd2".
  for (IKvImageFormat* f :
       {static_cast<IKvImageFormat*>(&unreadable), static_cast<IKvImageFormat*>(&abc),
        static_cast<IKvImageFormat*>(&second), static_cast<IKvImageFormat*>(&nd2)})
    ASSERT_EQ(manager.RegisterFormat(f, nullptr), KV_OK);

  const struct {
    const wchar_t* path;
    IKvImageFormat* format;  // null: -5
  } cases[] = {
      {L"/data/x.ABC", &abc},
      {L"y.def", &abc},  // the first registered of two wins
      {L"/data/z.ND2", &second},
      {L"z.ab", nullptr},
      {L"z.abcd", nullptr},
      {L"/data/folder.abc/file", nullptr},  // the folder's dot starts ".abc/file"
      {L"/data/noext", nullptr},
      {L"trailing.", nullptr},
      {L"", nullptr},
  };
  // The extension is compared without regard to case and must match whole: ".ab" and ".abcd" miss.
  // It runs from the path's last dot, even when that dot sits in a folder name. A trailing dot, no
  // dot and an empty path all miss.
  for (const auto& c : cases) {
    // Preset so a miss shows that the output is reset to null.
    IKvImageFormat* found = &nd2;
    const int rc = manager.GetFormatForFile(CKvStringW(c.path), &found);
    EXPECT_EQ(rc, c.format != nullptr ? KV_OK : KV_ERR_NOT_FOUND)
        << static_cast<const void*>(c.path);
    EXPECT_EQ(found, c.format);
  }
  // These queries answer KV_ERR_NOT_FOUND for every input, including null and an extension that is
  // registered.
  EXPECT_EQ(manager.ReservedFileQuery1(L"x.abc"), KV_ERR_NOT_FOUND);
  EXPECT_EQ(manager.ReservedFileQuery2(L"x.abc"), KV_ERR_NOT_FOUND);
  EXPECT_EQ(manager.ReservedFileQuery3(nullptr), KV_ERR_NOT_FOUND);
  EXPECT_EQ(manager.ReservedFileQuery4(L"x.zzz"), KV_ERR_NOT_FOUND);
}

// GetClass is null, AddRef and Release return 0, there is no class info, and QueryInterface
// refuses even the manager's own interface name.
TEST(ImageFormatManager, ManagerHasNoClassObject) {
  CKvImageFormatManagerImpl manager;
  EXPECT_EQ(manager.GetClass(), nullptr);
  EXPECT_EQ(KV_AddRef(&manager), 0);
  EXPECT_EQ(KV_Release(&manager), 0);
  EXPECT_EQ(KV_GetClassInfo(&manager), nullptr);
  EXPECT_EQ(KV_QueryInterface(&manager, "IKvImageFormatManager"), nullptr);
}

TEST(ImageFormatManager, BuiltInRegistrationHappensOnce) {
  FakeFormat extra("EXTRA-ONCE", L".once");
  CKvImageFormatManagerImpl manager;
  // The first call is forced, so the count read next is the built-in count alone.
  EXPECT_EQ(manager.RegisterBuiltInFormats(true), KV_OK);
  const uint32_t builtIn = manager.GetFormatCount();
  ASSERT_EQ(manager.RegisterFormat(&extra, nullptr), KV_OK);
  // Without force a second call changes nothing.
  EXPECT_EQ(manager.RegisterBuiltInFormats(false), KV_OK);
  // The unforced call kept the extra format and added nothing.
  EXPECT_EQ(manager.GetFormatCount(), builtIn + 1);
  // Forced, the formats are registered anew.
  EXPECT_EQ(manager.RegisterBuiltInFormats(true), KV_OK);
  // The forced call leaves exactly the built-in count, so the extra format is not kept.
  EXPECT_EQ(manager.GetFormatCount(), builtIn);
}

}  // namespace
