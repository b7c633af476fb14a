/*
 * Exercises the wide-path file layer against real temporary folders: opening under flag
 * combinations, reading, writing, seeking, sizing and truncating streams, and the checks that tell
 * a writable or regular target from FIFOs, sockets, devices, folders and links. Sibling, scratch,
 * temporary and new files are checked for where they are made, with which permissions, and that
 * they never replace or write through what already stands at a path. Each test builds its own
 * TempDir, so cases never see each other's files. Results are compared with the KV_ result codes
 * and with what std::filesystem and stat report afterwards.
 */
#include "nd2/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "lut/row_bands.h"
#include "nd2/file_memo_wrapper.h"
#include "support/child_process.h"
#include "support/chunk_file_builder.h"
#include "support/fifo_release.h"
#include "support/test_paths.h"
#include "support/unix_socket.h"
#include "support/unprivileged_user.h"

namespace {

using kvtest::Wide;

// Returns the O_ACCMODE bits of the descriptor behind the stream, so a test can tell a read-only,
// write-only or read-write open apart.
int AccessMode(FILE* f) {
  return fcntl(fileno(f), F_GETFL) & O_ACCMODE;
}

void MakeFile(const std::string& path, const std::string& text) {
  kvtest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// One row of the open-flag matrix: the flags, whether the file is made first, the result code, the
// access mode on success, and whether an existing file's five bytes are gone afterwards.
struct OpenCase {
  uint32_t flags;
  bool exists;
  int expected;    // result
  int accessMode;  // O_RDONLY / O_WRONLY / O_RDWR when opened
  bool truncates;  // an existing file loses its contents
};

TEST(FileIo, OpenFlagMatrix) {
  // The rows pin down each raw flag value by outcome only: 0x0B needs an existing file, 0x0F opens
  // or makes one, and 0x12 and 0x13 empty an existing file, 0x12 opening it write-only.
  const OpenCase cases[] = {
      {KV_FILE_READ, true, KV_OK, O_RDONLY, false},
      {KV_FILE_READ, false, KV_ERR_FILE_OPEN, 0, false},
      {KV_FILE_WRITE, true, KV_OK, O_RDWR, false},
      {KV_FILE_READ | KV_FILE_WRITE, true, KV_OK, O_RDWR, false},
      {KV_FILE_OPEN_ALWAYS, false, KV_OK, O_RDWR, false},
      {0x0B, true, KV_OK, O_RDWR, false},
      {0x0B, false, KV_ERR_FILE_OPEN, 0, false},
      {0x0F, false, KV_OK, O_RDWR, false},
      {0x0F, true, KV_OK, O_RDWR, false},
      {0x13, true, KV_OK, O_RDWR, true},
      {0x12, true, KV_OK, O_WRONLY, true},
      {0x13, false, KV_OK, O_RDWR, false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " exists " << c.exists);
    // A fresh folder per row, so a file left by one row is never taken as existing by the next.
    kvtest::TempDir dir;
    const std::string path = dir.file("f.bin");
    if (c.exists) MakeFile(path, "hello");
    // A non-null sentinel, so the check below proves that a failed open writes nullptr back rather
    // than leaving the pointer alone.
    FILE* f = reinterpret_cast<FILE*>(1);
    ASSERT_EQ(KV_OpenFile(Wide(path).c_str(), c.flags, 0, -1, &f), c.expected);
    if (c.expected != KV_OK) {
      EXPECT_EQ(f, nullptr);
      // A failed open must not create the file as a side effect.
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(AccessMode(f), c.accessMode);
    EXPECT_EQ(KV_CloseFile(f), KV_OK);
    if (c.exists) {
      // MakeFile wrote the five bytes of "hello", so a kept file has 5 bytes and a truncated one
      // 0.
      EXPECT_EQ(std::filesystem::file_size(path), c.truncates ? 0u : 5u);
    }
  }
}

TEST(FileIo, RefusesDirectoriesAndUnencodablePaths) {
  kvtest::TempDir dir;
  FILE* f = nullptr;
  // A folder is refused with the same open error as a missing file.
  EXPECT_EQ(KV_OpenFile(Wide(dir.path()).c_str(), KV_FILE_READ, 0, -1, &f), KV_ERR_FILE_OPEN);
  // A code point beyond Unicode has no UTF-8 form; it must not open a file
  // under a substituted name.
  std::wstring bad = Wide(dir.file("x"));
  bad.push_back(static_cast<wchar_t>(0x110000));
  // 0x0F made a missing file in the matrix, so this refusal comes from the name, not from the
  // flags.
  EXPECT_EQ(KV_OpenFile(bad.c_str(), 0x0F, 0, -1, &f), KV_ERR_FILE_OPEN);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileIo, ShortReadReportsCount) {
  kvtest::TempDir dir;
  const std::string path = dir.file("f.bin");
  MakeFile(path, std::string(40, 'a'));
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(Wide(path).c_str(), KV_FILE_READ, 0, -1, &f), KV_OK);
  char buffer[100];
  uint64_t got = 99;
  // Asking for 100 bytes from a 40-byte file fails, yet got still reports the 40 that were read;
  // it starts at 99 so that an untouched count would show.
  EXPECT_EQ(KV_ReadFile(f, buffer, 100, &got), KV_ERR_FILE_READ);
  EXPECT_EQ(got, 40u);
  // Seeking back 40 from the end lands on offset 0 again for the full read.
  EXPECT_EQ(KV_SeekFile(f, -40, KV_SEEK_END), KV_OK);
  EXPECT_EQ(KV_ReadFile(f, buffer, 40, &got), KV_OK);
  EXPECT_EQ(got, 40u);
  // An unknown origin value and a position before the start both fail with the seek error.
  EXPECT_EQ(KV_SeekFile(f, 0, 7), KV_ERR_FILE_SEEK);
  EXPECT_EQ(KV_SeekFile(f, -1, KV_SEEK_BEGIN), KV_ERR_FILE_SEEK);
  KV_CloseFile(f);
}

TEST(FileIo, WriteReportsZeroOnlyForFullWrite) {
  kvtest::TempDir dir;
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(Wide(dir.file("w.bin")).c_str(), 0x13, 0, -1, &f), KV_OK);
  uint64_t put = 7;
  // A zero-length write succeeds and sets the count to 0, overwriting the 7 stored there before.
  EXPECT_EQ(KV_WriteFile(f, "x", 0, &put, 0), KV_OK);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(KV_WriteFile(f, "abc", 3, &put, 0), KV_OK);
  EXPECT_EQ(put, 3u);
  KV_CloseFile(f);

  // A device that is always full: the write comes back short.
  FILE* full = fopen("/dev/full", "wb");
  // Skips rather than fails where there is no /dev/full.
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  // Writes to /dev/full fail for lack of space, so the call returns the write error and a count
  // below 6.
  EXPECT_EQ(KV_WriteFile(full, "abcdef", 6, &put, 0), KV_ERR_FILE_WRITE);
  EXPECT_LT(put, 6u);
  fclose(full);
}

TEST(FileIo, PositionSizeAndTruncation) {
  kvtest::TempDir dir;
  const std::string path = dir.file("t.bin");
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(Wide(path).c_str(), 0x13, 0, -1, &f), KV_OK);
  // A null count pointer is accepted when the caller does not need the number written.
  ASSERT_EQ(KV_WriteFile(f, "0123456789", 10, nullptr, 0), KV_OK);
  uint64_t value = 0;
  EXPECT_EQ(KV_GetFilePos(f, &value), KV_OK);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(KV_SeekFile(f, 4, KV_SEEK_BEGIN), KV_OK);
  // Truncates at the current position, so the size drops from 10 to 4.
  EXPECT_EQ(KV_SetEndOfFile(f), KV_OK);
  EXPECT_EQ(KV_GetFileSize(f, &value), KV_OK);
  EXPECT_EQ(value, 4u);
  // Setting the end past the data extends the file: after seeking to 8192 it grows to that size,
  // read back here by path rather than through the stream.
  EXPECT_EQ(KV_SeekFile(f, 8192, KV_SEEK_BEGIN), KV_OK);
  EXPECT_EQ(KV_SetEndOfFile(f), KV_OK);
  EXPECT_EQ(KV_GetFileSizeByPath(Wide(path).c_str(), &value), KV_OK);
  EXPECT_EQ(value, 8192u);
  KV_CloseFile(f);
  EXPECT_EQ(KV_GetFileSizeByPath(Wide(dir.file("missing")).c_str(), &value), KV_ERR_FILE_SIZE);
}

TEST(FileIo, FailedTellIsReported) {
  // A pipe has no position, so the tell underneath fails and the wrapper must report the seek
  // error rather than an offset.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* f = fdopen(fds[0], "rb");
  ASSERT_NE(f, nullptr);
  uint64_t pos = 0;
  EXPECT_EQ(KV_GetFilePos(f, &pos), KV_ERR_FILE_SEEK);
  fclose(f);
  // Closes the write end, which fdopen did not take over.
  close(fds[1]);
}

TEST(FileIo, AccessAndDelete) {
  kvtest::TempDir dir;
  const std::string path = dir.file("d.bin");
  MakeFile(path, "x");
  // Mode 0 checks only that the path exists; once the file is deleted it fails with the read
  // error.
  EXPECT_EQ(KV_FileAccess(Wide(path).c_str(), 0), KV_OK);
  EXPECT_EQ(KV_FileAccess(Wide(path).c_str(), KV_ACCESS_READ | KV_ACCESS_WRITE), KV_OK);
  EXPECT_EQ(KV_DeleteFile(Wide(path).c_str(), true), KV_OK);
  EXPECT_EQ(KV_FileAccess(Wide(path).c_str(), 0), KV_ERR_FILE_READ);
  // The second argument decides whether a missing file is an error: with false the delete
  // succeeds, with true it fails with the read error.
  EXPECT_EQ(KV_DeleteFile(Wide(path).c_str(), false), KV_OK);
  EXPECT_EQ(KV_DeleteFile(Wide(path).c_str(), true), KV_ERR_FILE_READ);
}

TEST(FileIo, CopyRefusesExistingDestination) {
  kvtest::TempDir dir;
  const std::string source = dir.file("s.bin");
  std::string content(10000, 'q');
  // One different byte in the middle, so a copy that drops or repeats a block would not compare
  // equal.
  content[5000] = 'z';
  MakeFile(source, content);
  EXPECT_EQ(KV_CopyFile(Wide(source).c_str(), Wide(dir.file("c.bin")).c_str()), KV_OK);
  EXPECT_TRUE(kvtest::ReadFileBytes(dir.file("c.bin")) == kvtest::ReadFileBytes(source));

  MakeFile(dir.file("e.bin"), "keep");
  // An existing destination is refused with errno set to EEXIST, and its four bytes stay.
  EXPECT_EQ(KV_CopyFile(Wide(source).c_str(), Wide(dir.file("e.bin")).c_str()), KV_ERR_FAIL);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(std::filesystem::file_size(dir.file("e.bin")), 4u);
  // A missing source fails too, and no empty destination is left behind.
  EXPECT_EQ(KV_CopyFile(Wide(dir.file("none")).c_str(), Wide(dir.file("n2")).c_str()), KV_ERR_FAIL);
  EXPECT_FALSE(std::filesystem::exists(dir.file("n2")));
}

TEST(FileIo, ASiblingFileTakesThePlaceOfTheFileThroughItsLink) {
  kvtest::TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  // The file sits in a subfolder and is reached through a link in the parent, so where the
  // siblings land shows whether the link was followed.
  const std::string file = dir.file("real/scan.jp2"), link = dir.file("link.jp2");
  MakeFile(file, "old contents");
  // An explicit 0640, which both siblings must match.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  std::filesystem::create_symlink(file, link);

  // Beside the file the link names, with its permissions; a copy has its
  // bytes.
  std::wstring copy, fresh;
  ASSERT_EQ(KV_CreateSiblingFile(Wide(link).c_str(), true, &copy), KV_OK);
  ASSERT_EQ(KV_CreateSiblingFile(Wide(link).c_str(), false, &fresh), KV_OK);
  // Each call makes a file of its own.
  EXPECT_NE(copy, fresh);
  for (const std::wstring& made : {copy, fresh}) {
    const std::filesystem::path path(made);
    EXPECT_EQ(path.parent_path(), std::filesystem::path(dir.file("real")));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::status(file).permissions());
  }
  // Without copying, the sibling starts empty.
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(fresh)), 0u);
  // Gives the copy twelve bytes, the length checked after the replace.
  MakeFile(std::filesystem::path(copy).string(), "new contents");

  // The replacement goes through the link, which stays.
  EXPECT_EQ(KV_ReplaceFile(copy.c_str(), Wide(link).c_str()), KV_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(kvtest::ReadFileBytes(file), kvtest::ReadFileBytes(link));
  EXPECT_EQ(kvtest::ReadFileBytes(file).size(), 12u);
  // The source name is gone after the replace, so replacing from it again fails with the write
  // error.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy)));
  EXPECT_EQ(KV_ReplaceFile(copy.c_str(), Wide(link).c_str()), KV_ERR_FILE_WRITE);

  // A new file where none is; a copy of nothing is refused.
  std::wstring lone;
  // With nothing at the path, the sibling goes in the path's own folder; a copy of nothing fails,
  // and so does a path whose folder does not exist.
  EXPECT_EQ(KV_CreateSiblingFile(Wide(dir.file("none.jp2")).c_str(), false, &lone), KV_OK);
  EXPECT_EQ(std::filesystem::path(lone).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_EQ(KV_CreateSiblingFile(Wide(dir.file("none.jp2")).c_str(), true, &lone),
            KV_ERR_FILE_OPEN);
  EXPECT_EQ(KV_CreateSiblingFile(Wide(dir.file("no/such/folder.jp2")).c_str(), false, &lone),
            KV_ERR_FILE_OPEN);
}

// What a writer finds at a path, judged without opening it: nothing, a
// file (directly or through links), a link that leads nowhere, a FIFO or a
// device, a folder.
TEST(FileIo, AWritableTargetIsAFileOrNothing) {
  kvtest::TempDir dir;
  MakeFile(dir.file("file"), "x");
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  // The links are relative to the folder: to-link reaches the file through two links, and looping
  // names itself.
  std::filesystem::create_symlink("file", dir.file("to-file"));
  std::filesystem::create_symlink("to-file", dir.file("to-link"));
  std::filesystem::create_symlink("missing", dir.file("dangling"));
  std::filesystem::create_symlink("looping", dir.file("looping"));
  std::filesystem::create_symlink("/dev/null", dir.file("to-device"));
  struct Case {
    std::string path;
    int expected;
    bool taken;
  };
  // taken tells whether something stands at the path; only a missing name and the empty path
  // report false, and the empty path still fails.
  const Case cases[] = {
      {dir.file("none"), KV_OK, false},
      {dir.file("file"), KV_OK, true},
      {dir.file("to-file"), KV_OK, true},
      {dir.file("to-link"), KV_OK, true},
      {dir.file("dangling"), KV_ERR_NOT_WRITABLE, true},
      {dir.file("looping"), KV_ERR_NOT_WRITABLE, true},
      {dir.file("pipe"), KV_ERR_FILE_NOT_REGULAR, true},
      {dir.file("to-device"), KV_ERR_FILE_NOT_REGULAR, true},
      {"/dev/zero", KV_ERR_FILE_NOT_REGULAR, true},
      {dir.file("folder"), KV_ERR_FILE_OPEN, true},
      {"", KV_ERR_FILE_OPEN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as the opposite of the expected value, so a call that never sets it is caught.
    bool taken = !c.taken;
    EXPECT_EQ(KV_CheckWritableTarget(Wide(c.path).c_str(), &taken), c.expected);
    EXPECT_EQ(taken, c.taken);
  }

  // Access is the effective user's, the one files are opened with.
  ASSERT_EQ(chmod(dir.file("file").c_str(), 0444), 0);
  kvtest::UnprivilegedUser::OpenToEveryone(dir.path());
  kvtest::UnprivilegedUser user;
  // Root's rights would let the write check pass, so without another user the test skips.
  if (!user.Holds()) GTEST_SKIP() << "root's ids cannot be given up here";
  EXPECT_EQ(KV_FileAccess(Wide(dir.file("file")).c_str(), KV_ACCESS_READ), KV_OK);
  EXPECT_EQ(KV_FileAccess(Wide(dir.file("file")).c_str(), KV_ACCESS_WRITE), KV_ERR_FILE_READ);
  for (const char* name : {"file", "to-link"})
    EXPECT_EQ(KV_CheckWritableTarget(Wide(dir.file(name)).c_str()), KV_ERR_NOT_WRITABLE) << name;
}

// What a reader finds at a path: a regular file (directly or through a
// link), or something else that is there (a FIFO, a socket, a device, a
// folder, or a link to one), refused with its own code without being read
// or waited on; nothing at all is no file to open. An open stream is judged
// the same way.
TEST(FileIo, ARegularFileIsToldFromEverythingElse) {
  kvtest::TempDir dir;
  MakeFile(dir.file("file"), "x");
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_symlink("file", dir.file("to-file"));
  std::filesystem::create_symlink("folder", dir.file("to-folder"));
  std::filesystem::create_symlink("/dev/zero", dir.file("to-device"));
  std::filesystem::create_symlink("missing", dir.file("dangling"));
  const std::string socketPath = dir.file("socket");
  // The test stops if no socket can be put at the path.
  ASSERT_TRUE(kvtest::MakeUnixSocket(socketPath));
  const struct {
    std::string path;
    int expected;
  } cases[] = {
      {dir.file("file"), KV_OK},
      {dir.file("to-file"), KV_OK},
      {dir.file("pipe"), KV_ERR_FILE_NOT_REGULAR},
      {socketPath, KV_ERR_FILE_NOT_REGULAR},
      {dir.file("folder"), KV_ERR_FILE_NOT_REGULAR},
      {dir.file("to-folder"), KV_ERR_FILE_NOT_REGULAR},
      {dir.file("to-device"), KV_ERR_FILE_NOT_REGULAR},
      {dir.file("dangling"), KV_ERR_FILE_OPEN},
      {dir.file("none"), KV_ERR_FILE_OPEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KV_CheckRegularFile(Wide(c.path).c_str()), c.expected);
  }
  FILE* f = nullptr;
  // KV_OpenFile itself refuses a socket with the not-regular code, while a device reached through
  // a link opens and is caught only by KV_CheckRegularStream on the open stream.
  EXPECT_EQ(KV_OpenFile(Wide(socketPath).c_str(), KV_FILE_READ | KV_FILE_WRITE, 0, 0, &f),
            KV_ERR_FILE_NOT_REGULAR);
  for (const char* name : {"to-file", "to-device"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(KV_OpenFile(Wide(dir.file(name)).c_str(), KV_FILE_READ | KV_FILE_WRITE, 0, 0, &f),
              KV_OK);
    EXPECT_EQ(KV_CheckRegularStream(f),
              std::string(name) == "to-file" ? KV_OK : KV_ERR_FILE_NOT_REGULAR);
    KV_CloseFile(f);
  }
}

// New files are made, and named, only where nothing is: neither a file nor
// a link (one that leads nowhere included) is replaced or written through.
TEST(FileIo, NewFilesNeverReplaceAnything) {
  kvtest::TempDir dir;
  MakeFile(dir.file("file"), "kept");
  // A link to a name that does not exist, through which an open that follows links would make a
  // file.
  std::filesystem::create_symlink("missing", dir.file("dangling"));
  for (const char* name : {"file", "dangling"}) {
    SCOPED_TRACE(name);
    // An existing file and a dangling link both count as taken; placing a file there is refused,
    // and the file to be placed stays where it was.
    EXPECT_EQ(KV_CreateNewFile(Wide(dir.file(name)).c_str()), KV_ERR_NOT_WRITABLE);
    MakeFile(dir.file("new"), "new");
    EXPECT_EQ(KV_PlaceNewFile(Wide(dir.file("new")).c_str(), Wide(dir.file(name)).c_str()),
              KV_ERR_NOT_WRITABLE);
    EXPECT_TRUE(std::filesystem::exists(dir.file("new")));
  }
  EXPECT_EQ(kvtest::ReadFileBytes(dir.file("file")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("dangling")), "missing");
  // Nothing was made at the dangling link's target.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

  EXPECT_EQ(KV_CreateNewFile(Wide(dir.file("made")).c_str()), KV_OK);
  EXPECT_EQ(std::filesystem::file_size(dir.file("made")), 0u);
  // Placing moves the file: the old name is gone and the new name holds its bytes.
  EXPECT_EQ(KV_PlaceNewFile(Wide(dir.file("new")).c_str(), Wide(dir.file("placed")).c_str()),
            KV_OK);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
  EXPECT_EQ(kvtest::ReadFileBytes(dir.file("placed")), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(KV_CreateNewFile(Wide(dir.file("no/such/folder")).c_str()), KV_ERR_FILE_OPEN);

  // A replacement goes through a link to a file, never over a link that
  // leads nowhere.
  MakeFile(dir.file("new"), "new");
  // Unlike a link to a file, a dangling link is not replaced through.
  EXPECT_EQ(KV_ReplaceFile(Wide(dir.file("new")).c_str(), Wide(dir.file("dangling")).c_str()),
            KV_ERR_NOT_WRITABLE);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("new")));
}

// A scratch file is opened and made without following a link at its path,
// and removed or replaced only under the name that still leads to what was
// opened: a link or another file put there meanwhile, and what a link
// leads to, stay as they are.
TEST(FileIo, AScratchFileIsTakenOnlyUnderItsOwnName) {
  kvtest::TempDir dir;
  const std::string path = dir.file("scratch");
  const std::string other = dir.file("other");
  const std::wstring wide = Wide(path);
  const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
  FILE* f = nullptr;
  MakeFile(other, "kept");
  // The scratch path starts as a link to another file whose contents must survive every step.
  std::filesystem::create_symlink("other", path);
  // With the no-follow flag even a read open of the link is refused, and so is creating a new file
  // over it, leaving f null.
  EXPECT_EQ(KV_OpenFile(wide.c_str(), KV_FILE_READ | KV_FILE_NO_FOLLOW, 0, 0, &f),
            KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(KV_OpenFile(wide.c_str(), KV_FILE_CREATE_NEW, 0, 0, &f), KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(f, nullptr);
  std::filesystem::remove(path);
  std::filesystem::create_symlink("missing", path);
  // A dangling link is refused too, and nothing is made at its target.
  EXPECT_EQ(KV_OpenFile(wide.c_str(), KV_FILE_CREATE_NEW, 0, 0, &f), KV_ERR_NOT_WRITABLE);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  std::filesystem::remove(path);

  // What stands at the path when the scratch file would go.
  const struct {
    const char* name;
    void (*put)(const std::string& path);
    bool taken;
  } cases[] = {
      {"the file", [](const std::string&) {}, true},
      {"a link to it",
       [](const std::string& p) {
         std::filesystem::rename(p, p + ".moved");
         std::filesystem::create_symlink("scratch.moved", p);
       },
       false},
      {"another file renamed over it",
       [](const std::string& p) {
         MakeFile(p + ".moved", "kept");
         std::filesystem::rename(p + ".moved", p);
       },
       false},
  };
  for (const bool replace : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (replace ? ", replaced" : ", removed"));
      // Each round opens a newly created scratch file, since the round before removed everything
      // at the path.
      ASSERT_EQ(KV_OpenFile(wide.c_str(), KV_FILE_CREATE_NEW, 0, 0, &f), KV_OK);
      c.put(path);
      // Recorded so a refused call can be shown to leave the same kind of node at the path.
      const auto type = std::filesystem::symlink_status(path).type();
      MakeFile(dir.file("new"), "new");
      // The open stream is passed so the call can check that the path still names what was opened.
      const int rc = replace ? KV_ReplaceOpenFile(Wide(dir.file("new")).c_str(), wide.c_str(), f)
                             : KV_DeleteOpenFile(wide.c_str(), f);
      EXPECT_EQ(rc, c.taken ? KV_OK : KV_ERR_NOT_WRITABLE);
      EXPECT_EQ(KV_CloseFile(f), KV_OK);
      if (c.taken) {
        // After a delete nothing is at the path; after a replace the new file is.
        EXPECT_EQ(std::filesystem::exists(path), replace);
      } else {
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
        EXPECT_TRUE(std::filesystem::exists(dir.file("new")));
      }
      // In every case the file the first link led to keeps its bytes.
      EXPECT_EQ(kvtest::ReadFileBytes(other), kept);
      std::filesystem::remove(path);
      std::filesystem::remove(path + ".moved");
      std::filesystem::remove(dir.file("new"));
    }
}

// A FIFO, device or socket where the file would be is refused at once: no
// open waits for a writer, and no new file is left beside it.
TEST(FileIo, NoSiblingFileIsMadeForAFifoOrADevice) {
  kvtest::TempDir dir;
  // The FIFO is real; the device path is a link to /dev/null.
  const std::string fifo = dir.file("pipe.jp2"), device = dir.file("null.jp2");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", device);
  for (const std::string& path : {fifo, device})
    for (bool copy : {false, true}) {
      SCOPED_TRACE(path + (copy ? " copied" : ""));
      std::wstring sibling;
      const auto create = [&] { return KV_CreateSiblingFile(Wide(path).c_str(), copy, &sibling); };
      // Refused with the not-regular code, and the name out-parameter stays empty.
      EXPECT_EQ(kvtest::CallBesideFifo(fifo, create), KV_ERR_FILE_NOT_REGULAR);
      EXPECT_TRUE(sibling.empty());
    }
  // Only the FIFO and the link remain in the folder, so no sibling was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(FileIo, CreateDirectory) {
  kvtest::TempDir dir;
  // A trailing slash and a folder name with a dot, both taken by the recursive create.
  const std::string nested = dir.file("a/b.d/c/");
  EXPECT_EQ(KV_CreateDirectory(Wide(dir.file("a")).c_str(), false, 0755), KV_OK);
  // A non-recursive create of an existing folder fails, while the recursive one below accepts an
  // existing path.
  EXPECT_EQ(KV_CreateDirectory(Wide(dir.file("a")).c_str(), false, 0755), KV_ERR_FILE_DIRECTORY);
  EXPECT_EQ(KV_CreateDirectory(Wide(nested).c_str(), true, 0755), KV_OK);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b.d/c")));
  EXPECT_EQ(KV_CreateDirectory(Wide(nested).c_str(), true, 0755), KV_OK);
  // A file in the way is not a directory, even though mkdir says "exists".
  MakeFile(dir.file("plain"), "x");
  // A regular file where a folder should be is an error, whether it stands in the middle of the
  // path or is the path itself; an empty path also fails.
  EXPECT_EQ(KV_CreateDirectory(Wide(dir.file("plain/sub")).c_str(), true, 0755),
            KV_ERR_FILE_DIRECTORY);
  EXPECT_EQ(KV_CreateDirectory(Wide(dir.file("plain")).c_str(), true, 0755), KV_ERR_FILE_DIRECTORY);
  EXPECT_EQ(KV_CreateDirectory(L"", true, 0755), KV_ERR_FILE_DIRECTORY);
}

TEST(FileIo, LongPathsAreNotCut) {
  // Beyond 255 bytes a cut path would name another folder.
  kvtest::TempDir dir;
  std::string path = dir.path();
  // 30 segments of 10 or 11 bytes each add 320 bytes to the folder's path.
  for (int i = 0; i < 30; ++i) path += "/segment_" + std::to_string(i);
  ASSERT_GT(path.size(), 300u);
  EXPECT_EQ(KV_CreateDirectory(Wide(path).c_str(), true, 0755), KV_OK);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(FileIo, TempFilesAreCreatedPrivately) {
  kvtest::TempDir dir;
  wchar_t name[1024];
  // The made name starts with the folder and keeps the template's jp2_unknown prefix; the file
  // exists at once, empty, readable and writable by its owner only.
  ASSERT_EQ(KV_GetTempFileName(Wide(dir.path()).c_str(), L"jp2_unknown$$$$.tmp", true, name, 1024),
            KV_OK);
  const std::wstring made(name);
  EXPECT_EQ(made.rfind(Wide(dir.path()), 0), 0u);
  EXPECT_NE(made.find(L"jp2_unknown"), std::wstring::npos);
  struct stat st;
  std::string utf8(made.begin(), made.end());
  ASSERT_EQ(stat(utf8.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  wchar_t second[1024];
  // With false as the third argument a file is still there afterwards, under a different name from
  // the first.
  ASSERT_EQ(
      KV_GetTempFileName(Wide(dir.path()).c_str(), L"jp2_unknown$$$$.tmp", false, second, 1024),
      KV_OK);
  EXPECT_NE(std::wstring(second), made);
  EXPECT_TRUE(std::filesystem::exists(std::string(second, second + wcslen(second))));

  // Too small a buffer: refused, and no file is left behind.
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  wchar_t tiny[8];
  // An 8-character buffer cannot hold the full path, so the call fails and leaves no file; a
  // prefix containing a slash is refused as well.
  EXPECT_EQ(KV_GetTempFileName(Wide(dir.path()).c_str(), L"p", true, tiny, 8),
            KV_ERR_FILE_TEMP_NAME);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
  EXPECT_EQ(KV_GetTempFileName(Wide(dir.path()).c_str(), L"a/b", true, name, 1024),
            KV_ERR_FILE_TEMP_NAME);

  // An unusable folder falls back to the system's.
  ASSERT_EQ(KV_GetTempFileName(Wide(dir.file("missing")).c_str(), L"kvt", true, name, 1024), KV_OK);
  // The name made in the fallback folder is a real file, removed here.
  EXPECT_EQ(KV_DeleteFile(name, true), KV_OK);

  wchar_t tmp[6];
  // "/tmp/" and its terminator need six wide characters, so a five-character buffer fails with the
  // argument error.
  EXPECT_EQ(KV_GetTempDir(tmp, 6), KV_OK);
  EXPECT_EQ(std::wstring(tmp), L"/tmp/");
  EXPECT_EQ(KV_GetTempDir(tmp, 5), KV_ERR_ARGUMENT);
}

// Reads at an offset: the bytes there whatever the position (which stays),
// from a file (large reads in bands on several threads) and from memory;
// reads past the end or beyond a seekable offset fail.
TEST(FileIo, ReadAtTakesTheBytesThereAndKeepsThePosition) {
  kvtest::TempDir dir;
  const std::string path = dir.file("at.bin");
  // 9 MiB, so the read below is large enough to be split into bands.
  std::vector<uint8_t> bytes(uint64_t{9} << 20);
  // Adding i >> 13 keeps the pattern from repeating every 256 bytes, so a band read from the wrong
  // offset would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 13));
  {
    FILE* f = nullptr;
    ASSERT_EQ(KV_OpenFile(Wide(path).c_str(), 0x13, 0, -1, &f), KV_OK);
    ASSERT_EQ(KV_WriteFile(f, bytes.data(), bytes.size(), nullptr, 0), KV_OK);
    KV_CloseFile(f);
  }
  CKvByteArray memory(4096);
  memory.PutData(bytes.data(), bytes.size(), 0, 0);
  CKvFileMemoWrapper file, inMemory;
  ASSERT_EQ(file.OpenFile(Wide(path).c_str(), KV_FILE_READ | KV_FILE_EXISTING, true), KV_OK);
  inMemory.OpenMemory(&memory, true);
  for (CKvFileMemoWrapper* w : {&file, &inMemory}) {
    SCOPED_TRACE(w->IsFile());
    ASSERT_EQ(w->Seek(100, KV_SEEK_BEGIN), KV_OK);
    std::vector<uint8_t> got(bytes.size() - 5);
    // Allows up to four threads for the big read, then sets the limit back to 0.
    kv::detail::SetMixThreadLimit(4);
    EXPECT_EQ(w->ReadAt(got.data(), 5, got.size()), KV_OK);
    kv::detail::SetMixThreadLimit(0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 5));
    EXPECT_EQ(w->ReadAt(got.data(), 1000, 24), KV_OK);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 24, bytes.begin() + 1000));
    uint64_t pos = 0;
    ASSERT_EQ(w->GetPos(&pos), KV_OK);
    // ReadAt left the position that Seek set, and the next plain Read returns the byte at offset
    // 100.
    EXPECT_EQ(pos, 100u);
    uint8_t one = 0;
    ASSERT_EQ(w->Read(&one, 1, nullptr), KV_OK);
    EXPECT_EQ(one, bytes[100]);
    // A read running 4 bytes past the end and an offset of 2^63 both fail as invalid data; a null
    // buffer is an argument error.
    EXPECT_EQ(w->ReadAt(got.data(), bytes.size() - 4, 8), KV_ERR_INVALID_DATA);
    EXPECT_EQ(w->ReadAt(got.data(), uint64_t{1} << 63, 8), KV_ERR_INVALID_DATA);
    EXPECT_EQ(w->ReadAt(nullptr, 0, 8), KV_ERR_ARGUMENT);
  }
}

// A forked child shares the offset of its parent's open files: closing its
// copy of a stream that read ahead leaves the parent reading (or writing)
// where it was.
TEST(FileIo, ClosingAForkedCopyLeavesTheParentWhereItWas) {
  kvtest::TempDir dir;
  const std::string path = dir.file("shared.bin");
  std::vector<uint8_t> bytes(8192);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  kvtest::WriteFileBytes(path, bytes);
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(Wide(path).c_str(), KV_FILE_READ | KV_FILE_WRITE, 0, 0, &f), KV_OK);
  uint8_t got[16] = {};
  // After a 10-byte read the stream may have buffered further, so the descriptor's own offset is
  // recorded.
  ASSERT_EQ(KV_ReadFile(f, got, 10, nullptr), KV_OK);
  const off_t offset = lseek(fileno(f), 0, SEEK_CUR);
  const pid_t child = fork();
  // The child closes its copy of the stream and exits with 0 only if that succeeded; _exit skips
  // the child's atexit handlers and stdio flushing.
  if (child == 0) _exit(KV_CloseFile(f) == KV_OK ? 0 : 1);
  ASSERT_GT(child, 0);
  EXPECT_EQ(kvtest::WaitForChild(child, std::chrono::seconds(20)), 0);
  // The offset is shared with the child, so a close that moved the descriptor back to where the
  // stream stood would show here.
  EXPECT_EQ(lseek(fileno(f), 0, SEEK_CUR), offset);
  ASSERT_EQ(KV_ReadFile(f, got, 16, nullptr), KV_OK);
  // The parent still reads the 16 bytes that follow the first 10.
  EXPECT_TRUE(std::equal(got, got + 16, bytes.begin() + 10));
  EXPECT_EQ(KV_CloseFile(f), KV_OK);
}

}  // namespace
