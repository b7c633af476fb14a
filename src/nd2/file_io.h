#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The file layer: free functions over C streams and POSIX calls with wide
// path names. Paths are encoded as UTF-8 without regard to the process locale;
// a path that cannot be encoded is refused rather than opened under another
// name.

// Result codes of the file layer.
constexpr int KV_ERR_FILE_OPEN = -1000;
constexpr int KV_ERR_FILE_CLOSE = -1001;
constexpr int KV_ERR_FILE_READ = -1002;   // short read, failed access test, failed deletion
constexpr int KV_ERR_FILE_WRITE = -1003;  // short write
constexpr int KV_ERR_FILE_SEEK = -1004;   // seek or position query failed
constexpr int KV_ERR_FILE_TRUNCATE = -1009;
constexpr int KV_ERR_FILE_SIZE = -1012;
constexpr int KV_ERR_FILE_DIRECTORY = -1014;  // directory not created
constexpr int KV_ERR_FILE_NOT_REGULAR = -1015;  // a FIFO, device or socket where a file was meant
constexpr int KV_ERR_FILE_NO_LOCK = -1016;      // the file system holds no lock on the file
constexpr int KV_ERR_FILE_TEMP_NAME = -1023;  // no temporary file could be made

// Open flags of KV_OpenFile. Bits 0x02 and 0x08 only tell whether writing is
// wanted; the file must exist unless one of the creating bits is set.
enum : uint32_t {
  KV_FILE_READ = 0x01,
  KV_FILE_WRITE = 0x02,
  KV_FILE_OPEN_ALWAYS = 0x04,  // open an existing file or create it, keep the contents
  KV_FILE_EXISTING = 0x08,
  KV_FILE_CREATE_ALWAYS = 0x10,  // create or truncate
  // With any of the above: a symbolic link at the path itself is not
  // followed but refused (-10).
  KV_FILE_NO_FOLLOW = 0x20,
  // Read and write a new file made by this open; anything at the path
  // (a symbolic link included) is refused (-10) and left as it is.
  KV_FILE_CREATE_NEW = 0x40,
};

// Seek origins of KV_SeekFile.
enum : uint32_t { KV_SEEK_BEGIN = 0, KV_SEEK_CURRENT = 1, KV_SEEK_END = 2 };

// Access modes of KV_FileAccess; 0 only tests existence.
enum : uint32_t { KV_ACCESS_READ = 0x01, KV_ACCESS_WRITE = 0x02, KV_ACCESS_EXECUTE = 0x04 };

// Opens a binary stream. CREATE_ALWAYS creates or truncates (read and write
// with READ, write only without); OPEN_ALWAYS opens for reading and writing,
// creating a missing file; otherwise the file must exist and is opened for
// reading and writing when WRITE or EXISTING is set, read-only when not.
// share and reserved are accepted and not used. *out is null on failure.
// Opening never waits for another process: a read-only open takes regular
// files only and refuses anything else (a FIFO, a device, a socket) with
// -1015; an open for writing refuses FIFOs and sockets the same way. A
// directory is -1000 like a missing file.
int KV_OpenFile(const wchar_t* path, uint32_t flags, int32_t share, int32_t reserved, FILE** out);
// Whether path names a regular file that opens for reading: 0; -1015 for
// anything else that exists there (a FIFO, device, socket or directory,
// reached directly or through symbolic links); -1000 when nothing is there
// or a regular file does not open.
int KV_CheckRegularFile(const wchar_t* path);
// 0 when the open stream is a regular file; -1015 for anything else (a
// device an open for writing took), -1000 when it cannot be examined.
int KV_CheckRegularStream(FILE* file);
int KV_CloseFile(FILE* file);

// Which file a stream or a name leads to: its device and inode, the same
// through every symbolic link, hard link and bind mount to it.
struct SKvFileIdentity {
  uint64_t uiDevice = 0;
  uint64_t uiInode = 0;
  bool operator==(const SKvFileIdentity&) const = default;
};
// Of an open stream: 0, or -1000 when it cannot be examined.
int KV_GetFileIdentity(FILE* file, SKvFileIdentity* out);
// Whether the open stream is a file of exactly one name: no hard link
// gives it another, and it was not removed.
bool KV_HasOneName(FILE* file);
// Whether the open stream's file has no name left: every one removed, or
// another file renamed over it.
bool KV_HasNoName(FILE* file);
// Advisory holds on a file between its streams, of any process: two streams
// of one process exclude each other as two processes' streams do. Each
// waits while another stream holds what it asks.
//
// The writer's hold: the file for this stream alone among the streams that
// ask the same, until the stream is closed, when the process that took it
// gives it back (copies of the descriptor that a fork left keep nothing).
// 0; -10 at once when this thread holds it already through another stream
// (waiting would never end); -1016 when the file system holds no lock on
// the file; -1000 for a stream that is not open.
int KV_LockFile(FILE* file);
// Whether this process holds the file as a writer through this stream; a
// forked child holds nothing through the streams it inherited.
bool KV_HoldsFile(FILE* file);
// The change hold, apart from the writer's: exclusive while a writer changes
// what readers find at the end of the file, shared while a reader reads that
// end and what it points to. Codes as KV_LockFile (never -10).
int KV_LockFileChanges(FILE* file, bool exclusive);
int KV_UnlockFileChanges(FILE* file);

// 0 only when exactly size bytes moved; the count moved goes to *outCount
// (when given) in every case.
int KV_ReadFile(FILE* file, void* buffer, uint64_t size, uint64_t* outRead);
int KV_WriteFile(FILE* file, const void* data, uint64_t size, uint64_t* outWritten,
                 int32_t reserved);

int KV_SeekFile(FILE* file, int64_t offset, uint32_t origin);
int KV_GetFilePos(FILE* file, uint64_t* out);
// Sets the file length to the current position (truncating or extending).
int KV_SetEndOfFile(FILE* file);
int KV_GetFileSize(FILE* file, uint64_t* out);
int KV_GetFileSizeByPath(const wchar_t* path, uint64_t* out);

// Access as the process's effective ids have it: 0, or -1002.
int KV_FileAccess(const wchar_t* path, uint32_t mode);
// Whether a writer may write at path: 0 when nothing is there (a new file
// can be made) or when it is a regular file, reached directly or through
// symbolic links, that the effective ids may write; -10 for a file they may
// not write and for a symbolic link that leads to no file (dangling or
// looping); -1015 for a FIFO, device or socket; -1000 for a directory or a
// path that cannot be examined. *taken (when given): something is at path,
// a link included. Nothing is opened, so nothing waits.
int KV_CheckWritableTarget(const wchar_t* path, bool* taken = nullptr);
// Of the file path leads to, symbolic links followed, without opening it:
// 0, or -1000 when nothing is there or it cannot be examined.
int KV_GetFileIdentityByPath(const wchar_t* path, SKvFileIdentity* out);
// Makes a new, empty file at path; whatever is there already, a symbolic
// link included, is neither opened nor replaced. 0; -10 when something is
// at path; -1000 when no file can be made.
int KV_CreateNewFile(const wchar_t* path);
// A failed removal is reported only when reportError is true.
int KV_DeleteFile(const wchar_t* path, bool reportError);
// Removes path, and renames source over path, only where path itself still
// names the open file (the same device and inode; a symbolic link there is
// never followed, nor removed or replaced in its place). 0; -10 when
// anything else is at path, left as it is; -1002 (removal) or -1003
// (rename) when the call fails.
int KV_DeleteOpenFile(const wchar_t* path, FILE* file);
int KV_ReplaceOpenFile(const wchar_t* source, const wchar_t* path, FILE* file);
// Whether path itself (a symbolic link there not followed) names the file
// of identity.
bool KV_PathNamesFile(const wchar_t* path, const SKvFileIdentity& identity);
// KV_DeleteOpenFile for the file of identity, open or not.
int KV_DeleteIdentifiedFile(const wchar_t* path, const SKvFileIdentity& identity);
// Copies into a new file; an existing destination is never replaced. 0 or -1,
// with errno of the failing call kept.
int KV_CopyFile(const wchar_t* source, const wchar_t* destination);
// Makes a new file in the folder of path (of the file a symbolic link at
// path names), with the permissions of the file at path when there is one
// and, when copy is set, its contents; its name goes to *sibling.
// KV_ReplaceFile later puts it in the place of path in one step, so that
// the file at path is never seen half written. With original, the file at
// path must be that very file (-10 otherwise, and nothing is made): a copy
// is then taken from that file only. 0; -1015 when a FIFO, device or socket
// is at path (refused without waiting on it); -1000 when no file can be
// made; -1003 when the copy fails (the new file is removed again).
int KV_CreateSiblingFile(const wchar_t* path, bool copy, std::wstring* sibling,
                         const SKvFileIdentity* original = nullptr);
// Renames source over destination (over the file a symbolic link at
// destination names, keeping the link) in one step. With replaced, only
// while destination still leads to that very file: -10 when another file or
// nothing is there. 0; -10 when a link at destination leads to no file
// (dangling or looping); -1003 otherwise; both unchanged on failure.
int KV_ReplaceFile(const wchar_t* source, const wchar_t* destination,
                   const SKvFileIdentity* replaced = nullptr);
// Gives source the name destination in one step while nothing is there: a
// file or link put at destination meanwhile is never replaced. 0; -10 when
// something is at destination; -1003 otherwise; both unchanged on failure.
int KV_PlaceNewFile(const wchar_t* source, const wchar_t* destination);
int KV_CreateDirectory(const wchar_t* path, bool recursive, uint16_t permissions);

// "/tmp/" into out; -4 when it does not fit in outLen characters.
int KV_GetTempDir(wchar_t* out, uint32_t outLen);
// Makes a new, empty temporary file (mode 0600) named from directory (or the
// system's temporary folder when that is null or unusable) and prefix, and
// copies its name into out. The file is always created, so that no other
// process can take the name between naming and opening; create only says
// that the caller wants the file. -1023 when no file can be made or the name
// does not fit in outLen characters (the file is then removed again).
int KV_GetTempFileName(const wchar_t* directory, const wchar_t* prefix, bool create, wchar_t* out,
                       uint32_t outLen);
