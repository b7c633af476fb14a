// Path operations of the file layer: access tests, deletion, copying,
// directories and temporary files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/result_codes.h"
#include "nd2/file_io.h"
#include "nd2/file_path.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes all of size bytes, repeating after partial writes and interrupts.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool CopyContents(int from, int to) {
  char block[4096];
  for (;;) {
    const ssize_t got = read(from, block, sizeof block);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, block, static_cast<size_t>(got))) return false;
  }
}

bool MakeDirectory(const std::string& path, uint16_t permissions, bool acceptExisting) {
  if (mkdir(path.c_str(), permissions) == 0) return true;
  return acceptExisting && errno == EEXIST && IsDirectory(path);
}

// The folder for temporary files: the caller's when it is a directory, else
// the environment's TMPDIR, else /tmp.
std::string TempFolder(const wchar_t* directory) {
  std::string folder;
  if (directory != nullptr && directory[0] != 0 && kv::detail::PathToUtf8(directory, &folder) &&
      IsDirectory(folder))
    return folder;
  const char* env = getenv("TMPDIR");
  if (env != nullptr && env[0] != 0 && IsDirectory(env)) return env;
  return "/tmp";
}

}  // namespace

int KV_FileAccess(const wchar_t* path, uint32_t mode) {
  std::string utf8;
  if (!kv::detail::PathToUtf8(path, &utf8)) return KV_ERR_FILE_READ;
  int how = F_OK;
  if (mode & KV_ACCESS_READ) how |= R_OK;
  if (mode & KV_ACCESS_WRITE) how |= W_OK;
  if (mode & KV_ACCESS_EXECUTE) how |= X_OK;
  // The effective ids are the ones the process opens files with.
  return faccessat(AT_FDCWD, utf8.c_str(), how, AT_EACCESS) == 0 ? KV_OK : KV_ERR_FILE_READ;
}

int KV_CheckWritableTarget(const wchar_t* path, bool* taken) {
  if (taken != nullptr) *taken = false;
  std::string utf8;
  if (!kv::detail::PathToUtf8(path, &utf8) || utf8.empty()) return KV_ERR_FILE_OPEN;
  struct stat st;
  if (lstat(utf8.c_str(), &st) != 0) return errno == ENOENT ? KV_OK : KV_ERR_FILE_OPEN;
  if (taken != nullptr) *taken = true;
  // A link is judged by the file it leads to; one that leads nowhere would
  // be replaced, or have its target made, by a write.
  if (S_ISLNK(st.st_mode) && stat(utf8.c_str(), &st) != 0) return KV_ERR_NOT_WRITABLE;
  if (S_ISDIR(st.st_mode)) return KV_ERR_FILE_OPEN;
  if (!S_ISREG(st.st_mode)) return KV_ERR_FILE_NOT_REGULAR;
  return faccessat(AT_FDCWD, utf8.c_str(), W_OK, AT_EACCESS) == 0 ? KV_OK : KV_ERR_NOT_WRITABLE;
}

int KV_GetFileIdentityByPath(const wchar_t* path, SKvFileIdentity* out) {
  std::string utf8;
  struct stat st;
  if (out == nullptr || !kv::detail::PathToUtf8(path, &utf8) || stat(utf8.c_str(), &st) != 0)
    return KV_ERR_FILE_OPEN;
  *out = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return KV_OK;
}

int KV_CreateNewFile(const wchar_t* path) {
  std::string utf8;
  if (!kv::detail::PathToUtf8(path, &utf8) || utf8.empty()) return KV_ERR_FILE_OPEN;
  // O_EXCL refuses whatever is at the path, a symbolic link included.
  const int fd = open(utf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? KV_ERR_NOT_WRITABLE : KV_ERR_FILE_OPEN;
  return close(fd) == 0 ? KV_OK : KV_ERR_FILE_OPEN;
}

int KV_DeleteFile(const wchar_t* path, bool reportError) {
  std::string utf8;
  const bool removed = kv::detail::PathToUtf8(path, &utf8) && unlink(utf8.c_str()) == 0;
  return (removed || !reportError) ? KV_OK : KV_ERR_FILE_READ;
}

namespace {

SKvFileIdentity IdentityOf(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// Whether path itself, a link not followed, names the file of identity.
bool NamesFile(const std::string& path, const SKvFileIdentity& identity) {
  struct stat named;
  return lstat(path.c_str(), &named) == 0 && !S_ISLNK(named.st_mode) &&
         IdentityOf(named) == identity;
}

bool NamesOpenFile(const std::string& path, FILE* file) {
  SKvFileIdentity opened;
  return file != nullptr && KV_GetFileIdentity(file, &opened) == KV_OK && NamesFile(path, opened);
}

}  // namespace

bool KV_PathNamesFile(const wchar_t* path, const SKvFileIdentity& identity) {
  std::string utf8;
  return kv::detail::PathToUtf8(path, &utf8) && NamesFile(utf8, identity);
}

int KV_DeleteIdentifiedFile(const wchar_t* path, const SKvFileIdentity& identity) {
  std::string utf8;
  if (!kv::detail::PathToUtf8(path, &utf8) || !NamesFile(utf8, identity))
    return KV_ERR_NOT_WRITABLE;
  return unlink(utf8.c_str()) == 0 ? KV_OK : KV_ERR_FILE_READ;
}

int KV_DeleteOpenFile(const wchar_t* path, FILE* file) {
  SKvFileIdentity opened;
  if (file == nullptr || KV_GetFileIdentity(file, &opened) != KV_OK) return KV_ERR_NOT_WRITABLE;
  return KV_DeleteIdentifiedFile(path, opened);
}

int KV_ReplaceOpenFile(const wchar_t* source, const wchar_t* path, FILE* file) {
  std::string from;
  std::string to;
  if (!kv::detail::PathToUtf8(source, &from) || !kv::detail::PathToUtf8(path, &to) ||
      !NamesOpenFile(to, file))
    return KV_ERR_NOT_WRITABLE;
  // rename replaces the name itself, never what a link there leads to.
  return rename(from.c_str(), to.c_str()) == 0 ? KV_OK : KV_ERR_FILE_WRITE;
}

int KV_CopyFile(const wchar_t* source, const wchar_t* destination) {
  std::string from;
  std::string to;
  if (!kv::detail::PathToUtf8(source, &from) || !kv::detail::PathToUtf8(destination, &to)) {
    errno = EINVAL;
    return KV_ERR_FAIL;
  }
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return KV_ERR_FAIL;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int saved = errno;
    close(in);
    errno = saved;
    return KV_ERR_FAIL;
  }
  bool ok = CopyContents(in, out);
  int saved = errno;
  if (close(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  close(in);
  errno = saved;
  return ok ? KV_OK : KV_ERR_FAIL;
}

namespace {

// The file a path names, through a symbolic link at the path; the path
// itself when nothing is there.
std::string ResolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string name(resolved);
  free(resolved);
  return name;
}

}  // namespace

int KV_CreateSiblingFile(const wchar_t* path, bool copy, std::wstring* sibling,
                         const SKvFileIdentity* original) {
  static std::atomic<uint32_t> counter{0};
  std::string target;
  if (sibling == nullptr || !kv::detail::PathToUtf8(path, &target) || target.empty())
    return KV_ERR_FILE_OPEN;
  target = ResolvedPath(target);
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // O_NONBLOCK keeps a FIFO at the path from holding the open until a
  // writer comes; a FIFO, device or socket there is refused at once, as
  // opening for reading refuses it.
  const int in = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  const bool found = in >= 0 ? fstat(in, &st) == 0 : stat(target.c_str(), &st) == 0;
  if (found && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    if (in >= 0) close(in);
    return KV_ERR_FILE_NOT_REGULAR;
  }
  // Judged on the file opened, so that what is copied is that file even
  // where another takes the path meanwhile.
  if (original != nullptr && (in < 0 || !found || !(IdentityOf(st) == *original))) {
    if (in >= 0) close(in);
    return KV_ERR_NOT_WRITABLE;
  }
  const bool existing = in >= 0 && found && S_ISREG(st.st_mode);
  if (copy && !existing) {
    if (in >= 0) close(in);
    return KV_ERR_FILE_OPEN;
  }
  std::string name;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    name = folder + "." + base + "-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + ".part";
    out = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    if (in >= 0) close(in);
    return KV_ERR_FILE_OPEN;
  }
  bool ok = !existing || fchmod(out, st.st_mode & 07777) == 0;
  if (ok && copy) ok = CopyContents(in, out);
  ok = close(out) == 0 && ok;
  if (in >= 0) close(in);
  if (!ok) {
    unlink(name.c_str());
    return copy ? KV_ERR_FILE_WRITE : KV_ERR_FILE_OPEN;
  }
  *sibling = kv::detail::PathFromUtf8(name);
  return KV_OK;
}

int KV_ReplaceFile(const wchar_t* source, const wchar_t* destination,
                   const SKvFileIdentity* replaced) {
  std::string from;
  std::string to;
  if (!kv::detail::PathToUtf8(source, &from) || !kv::detail::PathToUtf8(destination, &to))
    return KV_ERR_FILE_WRITE;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file the link leads to is replaced and the link stays; a link
    // that leads nowhere is neither replaced nor given a target.
    char* resolved = realpath(to.c_str(), nullptr);
    if (resolved == nullptr) return KV_ERR_NOT_WRITABLE;
    to = resolved;
    free(resolved);
  }
  // Checked as late as the rename allows: rename itself replaces whatever
  // is there.
  if (replaced != nullptr && !NamesFile(to, *replaced)) return KV_ERR_NOT_WRITABLE;
  return rename(from.c_str(), to.c_str()) == 0 ? KV_OK : KV_ERR_FILE_WRITE;
}

int KV_PlaceNewFile(const wchar_t* source, const wchar_t* destination) {
  std::string from;
  std::string to;
  if (!kv::detail::PathToUtf8(source, &from) || !kv::detail::PathToUtf8(destination, &to))
    return KV_ERR_FILE_WRITE;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return KV_OK;
  if (errno == EEXIST) return KV_ERR_NOT_WRITABLE;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return KV_ERR_FILE_WRITE;
  // A file system without that rename: a new name is linked, which never
  // replaces anything either, and the old one goes.
  if (link(from.c_str(), to.c_str()) != 0)
    return errno == EEXIST ? KV_ERR_NOT_WRITABLE : KV_ERR_FILE_WRITE;
  unlink(from.c_str());
  return KV_OK;
}

int KV_CreateDirectory(const wchar_t* path, bool recursive, uint16_t permissions) {
  std::string utf8;
  if (!kv::detail::PathToUtf8(path, &utf8) || utf8.empty()) return KV_ERR_FILE_DIRECTORY;
  if (!recursive) return MakeDirectory(utf8, permissions, false) ? KV_OK : KV_ERR_FILE_DIRECTORY;

  if (utf8.size() > 1 && utf8.back() == '/') utf8.pop_back();
  for (size_t slash = utf8.find('/', 1); slash != std::string::npos;
       slash = utf8.find('/', slash + 1)) {
    if (utf8[slash - 1] == '/') continue;  // "a//b" names no empty folder
    if (!MakeDirectory(utf8.substr(0, slash), permissions, true)) return KV_ERR_FILE_DIRECTORY;
  }
  return MakeDirectory(utf8, permissions, true) ? KV_OK : KV_ERR_FILE_DIRECTORY;
}

int KV_GetTempDir(wchar_t* out, uint32_t outLen) {
  static const wchar_t kTemp[] = L"/tmp/";
  constexpr uint32_t kUnits = sizeof kTemp / sizeof kTemp[0];
  if (out == nullptr || outLen < kUnits) return KV_ERR_ARGUMENT;
  wmemcpy(out, kTemp, kUnits);
  return KV_OK;
}

int KV_GetTempFileName(const wchar_t* directory, const wchar_t* prefix, bool, wchar_t* out,
                       uint32_t outLen) {
  if (out == nullptr || outLen == 0) return KV_ERR_FILE_TEMP_NAME;
  std::string start;
  if (prefix != nullptr && !kv::detail::PathToUtf8(prefix, &start)) return KV_ERR_FILE_TEMP_NAME;
  if (start.find('/') != std::string::npos) return KV_ERR_FILE_TEMP_NAME;

  std::string name = TempFolder(directory);
  if (name.back() != '/') name += '/';
  name += start;
  name += "XXXXXX";
  // mkstemp makes the name and the file (mode 0600) in one step.
  const int fd = mkstemp(name.data());
  if (fd < 0) return KV_ERR_FILE_TEMP_NAME;
  close(fd);

  const std::wstring wide = kv::detail::PathFromUtf8(name);
  if (wide.size() >= outLen) {
    unlink(name.c_str());
    return KV_ERR_FILE_TEMP_NAME;
  }
  wmemcpy(out, wide.c_str(), wide.size() + 1);
  return KV_OK;
}
