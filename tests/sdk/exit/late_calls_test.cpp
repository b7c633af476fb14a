// A client's calls into the file SDK made after main has returned, from its
// global object's destructor or an atexit handler made before any object of
// the library, read and write as they do in main: the library's
// process-wide objects (the row pool, the handle table, the formats, ...)
// are never destroyed. Each case runs a client program
// (late_call_child.cpp) that copies a zlib-compressed ND2 file of 2048 x
// 2048 pixels, whose planes are inflated in bands on the shared row pool,
// once in main and once at exit; the two copies must be byte for byte alike.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/test_paths.h"

namespace {

struct Client {
  const char* name;
  const char* program;
  const char* when;  // destructor or atexit
};

std::ostream& operator<<(std::ostream& out, const Client& client) {
  return out << client.name;
}

const Client kClients[] = {
    {"SharedLibraryLoadedInMainGlobalDestructor", KV_LATE_CALL_SHARED, "destructor"},
    {"SharedLibraryLoadedInMainAtexitHandler", KV_LATE_CALL_SHARED, "atexit"},
    {"StaticLibraryGlobalDestructor", KV_LATE_CALL_STATIC, "destructor"},
    {"StaticLibraryAtexitHandler", KV_LATE_CALL_STATIC, "atexit"},
};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr auto kDeadline = std::chrono::minutes(2);

class FileSdkLateCalls : public testing::TestWithParam<Client> {
 protected:
  // Two frames of two channels: each plane is 16 MiB, 16 zlib bands.
  static void SetUpTestSuite() {
    s_sources = std::make_unique<kvtest::TempDir>();
    s_sample = kvtest::RunProgram({KV_ND2_SAMPLE, Source(), "--width", "2048", "--height", "2048",
                                   "--channels", "2", "--time", "2", "--z", "1"},
                                  {}, kDeadline);
  }
  static void TearDownTestSuite() { s_sources.reset(); }
  static std::string Source() { return s_sources->file("source.nd2"); }

  static inline std::unique_ptr<kvtest::TempDir> s_sources;
  static inline int s_sample = -1;
};

TEST_P(FileSdkLateCalls, ACopyMadeAtExitIsTheCopyMadeInMain) {
  ASSERT_EQ(s_sample, 0) << "the sample file was not written";
  const Client& client = GetParam();
  kvtest::TempDir dir;
  ASSERT_EQ(kvtest::RunProgram({client.program, client.when, Source(), dir.path()}, {}, kDeadline),
            0);
  const std::string inMain = Bytes(dir.file("in-main.nd2"));
  ASSERT_FALSE(inMain.empty());
  EXPECT_TRUE(Bytes(dir.file("at-exit.nd2")) == inMain) << "the copies differ";
}

INSTANTIATE_TEST_SUITE_P(Clients, FileSdkLateCalls, testing::ValuesIn(kClients),
                         [](const testing::TestParamInfo<Client>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
