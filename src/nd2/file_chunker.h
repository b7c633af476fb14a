#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "nd2/chunk_format.h"
#include "nd2/byte_digest.h"
#include "nd2/chunk_map.h"
#include "nd2/file_memo_wrapper.h"
#include "nd2/listed_offsets.h"

namespace kv::detail {
class KvReadRecord;
}

// Callbacks of CKvFileChunker::CreateMissingChunkMap.
// Shown every chunk found, and then offered new chunks under the names
// "##ADD_NEW_CHUNKS##0", "##ADD_NEW_CHUNKS##1", ...: 0 writes the chunk under
// name with data, -8 stops the offers, anything else passes.
using KvAddChunksCallback = int (*)(SKvChunkHeader* header, CKvStringA* name, CKvByteArray* data,
                                    void* userData);
// Fraction done (0 to 1) and an integer that is always 0; true cancels.
using KvChunkProgressCallback = bool (*)(double fraction, int reserved);

// The ND2 chunked container: a signature chunk with a version text at the
// start, named chunks, and a chunk map at the end that locates every chunk.
// Chunk names end in '!'; every operation that takes a name appends it when
// it is missing. One thread at a time uses a container and its copies.
class CKvFileChunker {
 public:
  CKvFileChunker();
  // The copy shares the open stream (same file, same position) and copies the
  // map and the flags; it starts with nothing staged or streamed.
  CKvFileChunker(const CKvFileChunker& other);
  CKvFileChunker& operator=(const CKvFileChunker&) = delete;
  // Writes no map: only Finalize completes a file. The stream is closed when
  // no copy uses it any more.
  virtual ~CKvFileChunker();

  // Reading: version receives the file's version text; -9 when the file
  // cannot be opened or has no valid signature; -13 with IsMapMissing() when
  // the signature is good but no map can be read (the container stays open):
  // the map is the one the trailer at the end of the file points to, and a
  // file that does not end with a trailer has none. The end and the map are
  // read under the file's shared change hold (KV_LockFileChanges), waiting
  // while a writer changes the end; a file system that holds no locks is
  // read without. A map already held (copied from another container) is
  // kept.
  // Writing: keepExisting continues a container (version receives its text)
  // and gives -9 for an existing file without a readable signature and map,
  // which is never written over. The container then holds the file against
  // every other container continuing it until it is closed (KV_LockFile:
  // -10 at once when a container of this thread holds it; -9 when no lock
  // can be had), and takes the map the file holds once it has it; new
  // chunks follow everything the file holds (also after chunks were read),
  // and until the new map is whole the file ends with a copy of its old
  // trailer, so that it reads as before between its writes; each write that
  // changes the end holds the change hold exclusively. A write finding the
  // file no longer ending where the container left it (cut or grown from
  // outside) writes nothing and fails. An empty file has nothing to keep:
  // it is started anew, without a lock where none can be had. Otherwise the
  // file is started anew with a signature carrying version.
  int OpenFile(const wchar_t* path, bool readOnly, bool keepExisting, CKvStringA* version);
  // Continues an existing file as OpenFile with keepExisting does, but an
  // empty file is refused (-9) as well, left as it is: a file that exists
  // is continued or left alone, never started anew.
  int ContinueFile(const wchar_t* path, CKvStringA* version);
  // The same over a byte array that stays the caller's; -9 for null.
  int OpenMemory(CKvByteArray* memory, bool readOnly, bool keepExisting, CKvStringA* version);

  // The whole data of a chunk into out. -13 when the map has no such name;
  // -9 when the chunk cannot be read completely, the map leads to a chunk of
  // another name, or the chunk's header claims bytes that reach into the map
  // or into another chunk the map lists.
  int GetChunk(CKvByteArray* out, const char* name);
  // length bytes of a chunk's data from offset. cache must be zero before the
  // first call for a chunk; later calls use it to skip the header and name.
  // -13 for an unknown name; -9 when the part lies beyond the data or cannot
  // be read.
  int GetChunkPart(SKvChunkHeader* cache, CKvByteArray* out, uint64_t offset, uint32_t length,
                   const char* name);
  // The same straight into dst, which holds length bytes: a plane is read
  // without a staging copy. A length of 0 only fills cache, so that the
  // chunk's data length can be checked before anything is read.
  int ReadChunkPart(SKvChunkHeader* cache, void* dst, uint64_t offset, uint64_t length,
                    const char* name);
  // The first name of the map (after null or empty) or the one following
  // after in byte-wise order; -13 at the end or when after is not in the map.
  int GetNextChunkName(CKvStringA* out, const char* after) const;
  // Whether the map holds exactly this name (no '!' added).
  bool HasChunk(const char* name) const;
  int CopyChunkMap(const CKvFileChunker* other);

  // Writing. Names are refused (-4) when empty, holding another '!', longer
  // than a map entry can hold, or equal to the map's trailer text; -10 for a
  // container open for reading. A chunk starts at the current position and
  // fills whole 4096-byte blocks; a prefix ends on a block boundary so that a
  // body starts on one. Rewriting a name points the map at the new chunk.
  int WriteChunk(const CKvByteArray* data, const char* name);
  int WriteChunk(const uint8_t* prefix, uint32_t prefixLength, const uint8_t* body,
                 uint32_t bodyLength, const char* name);
  int WriteChunk(const uint8_t* data, uint32_t length, const char* name);
  // Writes one chunk of totalDataLength bytes (after the prefix) in pieces; a
  // new name starts a new chunk. The chunk is complete once all its bytes are
  // handed over; one still incomplete when another chunk is written or the
  // container is finalized is completed with zero bytes. -4 for more bytes
  // than announced. flush is accepted for the last piece; it adds nothing.
  int WriteChunkStream(const uint8_t* prefix, uint32_t prefixLength, const uint8_t* data,
                       uint32_t dataLength, uint64_t totalDataLength, bool flush, const char* name);
  // Makes the file at least size bytes long (a continued file still ending
  // with its trailer); the position stays.
  int ReserveSize(uint64_t size);
  // Completes the file (a container open for writing writes its map and ends
  // the file there) and closes it. Every step is attempted; the first error
  // is returned. A continued file is read back once its map is written: it
  // must end there and hold every byte added and the end it had, else (a
  // process that ignores the holds cut it meanwhile) -9. A continued file
  // that did not take every chunk whole, or its map, is cut back to the
  // exact length it had and keeps its map, so that it is as before; a file
  // cut shorter than that from outside is left as it is, never made longer.
  // A file that another process opened, or a continued one whose hold
  // this process does not have (a forked child's copy of its parent's
  // writer, new or continued) is neither written nor cut: -9, as every
  // write of such a copy answers. Later calls do nothing and return 0.
  int Finalize();
  // Closes the file without completing it: a continued file is cut back to
  // the exact length it had, as by Finalize (0, or the failure of cutting
  // it); a new file is left as written, without a map. Later calls, and
  // Finalize, do nothing.
  int Discard();
  // Closes a new file without completing it, and takes its name away
  // where the path it was opened by still names this very file: a link
  // there, or anything put there since, stays. 0 when the name went; -9
  // when it stays, as do continued files and a forked child's copy
  // (Discard); or the failure of closing it. Later calls, and Finalize,
  // do nothing.
  int RemoveNewFile();
  // Rebuilds the map of a file by walking its chunks, offers new chunks to
  // addChunks, writes a new map and leaves the container open for reading.
  // -8 when progress cancels (nothing written); -9 when no chunk at all is
  // found (nothing written).
  int CreateMissingChunkMap(KvAddChunksCallback addChunks, void* userData,
                            KvChunkProgressCallback progress);

  // Whether a continued file still holds every byte range the record noted
  // as it was then: 0, else -9.
  int HoldsWhatWasRead(const kv::detail::KvReadRecord& record);

  bool IsMapMissing() const { return m_bMapMissing; }
  bool IsFinalized() const { return m_bFinalized; }
  const wchar_t* GetFileName() const { return m_file.GetFileName(); }

 private:
  struct ChunkLocation {
    uint64_t position;  // of the header
    SKvChunkHeader header;
    std::string name;
  };
  // A search for a chunk header from some position: how far it looked and
  // where it found one (kNoPosition: nowhere before limit).
  struct MagicSearch {
    uint64_t limit;
    uint64_t found;
  };
  // What a listed chunk is found and checked against: the offsets the map
  // lists, where the map chunk lies, where the chunks a writer added to the
  // map start, and the size of the file.
  struct ListedBounds {
    const kv::detail::KvListedOffsets* offsets;
    uint64_t mapPosition;
    uint64_t addedFrom;
    uint64_t fileSize;
  };

  // startEmpty: an empty file kept is started anew rather than refused.
  int Open(bool readOnly, bool keepExisting, CKvStringA* version, bool startEmpty = true);
  int ReadSignature(CKvStringA* version);
  int WriteSignature(const CKvStringA* version);
  // The map the trailer at the end of the file points to.
  int LoadChunkMap();
  // The same under the shared change hold, where the file system has one.
  int LoadChunkMapHeld();
  int ContinueExisting(CKvStringA* version, bool startEmpty);

  // Reads the header and name of the chunk at the current position, finding
  // the next header when the magic is not there; leaves the position at the
  // start of the data, whose length is checked against the file.
  int ReadChunkHead(ChunkLocation* chunk);
  // The same from position in a file of fileSize bytes, the search for a
  // header ending before limit.
  int ReadChunkHeadFrom(uint64_t position, uint64_t limit, uint64_t fileSize, ChunkLocation* chunk);
  // The first magic at or after from that starts before limit. Searches are
  // remembered until the container writes or takes another map.
  int FindNextMagic(uint64_t from, uint64_t limit, uint64_t fileSize, uint64_t* found);
  ListedBounds CurrentBounds(uint64_t fileSize) const;
  // The head of the chunk a map places at from: there, or found by a search
  // that ends at the next listed chunk, the map itself, or the end of the
  // file. -9 when there is none, or when the chunk reaches into the map or
  // into a chunk the map lists (a chunk that starts there). The name is not
  // compared.
  int FindListedChunk(uint64_t from, const ListedBounds& bounds, ChunkLocation* chunk);
  static uint64_t SearchLimit(uint64_t from, const ListedBounds& bounds);
  int CheckChunkExtent(const ChunkLocation& chunk, const ListedBounds& bounds);
  // Points key at entry; in a continued file, the chunk it pointed at
  // before is remembered as no longer listed.
  void ListChunk(std::string_view key, const SKvChunkMapEntry& entry);
  // Once a continued file's new map is written, its old map and the chunks
  // written again are no longer listed, and a chunk that reached into one of
  // them (damaged) would read their bytes: the entries that do not read
  // through the file's own map are dropped where that could happen, and in
  // turn where one dropped could make another read.
  void DropChunksReachingUnlisted();
  int ReadChunkData(uint64_t length, CKvByteArray* out);
  int ReadChunk(ChunkLocation* chunk, CKvByteArray* data);
  // Reads the head of the chunk the map entry points to; -9 unless it
  // carries the name key. Where resynchronisation found it is remembered
  // beside the map (m_foundAt), which keeps the listed offset.
  int LocateChunk(std::string_view key, const SKvChunkMapEntry& entry, ChunkLocation* chunk);
  // The file position of offset within the data of a chunk, checked against
  // the chunk's length (cache as for GetChunkPart).
  int LocateChunkPart(SKvChunkHeader* cache, uint64_t offset, uint64_t length, const char* name,
                      uint64_t* start);
  const SKvChunkMapEntry* Find(std::string_view key) const;
  void ClearChunkMap();

  int CheckWritable() const;
  // Whether this container may change the file: one this process opened,
  // new or continued and held by this process.
  bool MayChange() const;
  // A continued file's change of its end begins: the change hold is taken,
  // and a file that no longer ends where this container left it is not
  // written (the failure is kept). Nothing for a new file.
  int BeginChange();
  void EndChange();
  // Keeps the first failure of a write; rc is handed back.
  int NoteWriteResult(int rc);
  // The map (unless a continued file already failed to take a chunk), and a
  // continued file that failed cut back to m_uiKeptSize.
  int CompleteFile();
  // Searches and what is known of the headers at listed offsets go: the
  // file is about to change.
  void ForgetWhatWasRead();
  int WriteBytes(const void* data, uint64_t size);
  // Whether the continued file, as read back, ends where this container
  // ended it and holds its old trailer and every byte added as written.
  bool HoldsWhatWasAdded();
  // Reads of the file as it is now, wherever the shared position stands.
  kv::detail::KvRangeReader ReadBack();
  // Writes at the end of what the container holds (m_uiWriteEnd), wherever
  // a read of a chunk left the shared position, and moves that end on:
  // nothing appended ever lands on a chunk already in the file. In a
  // continued file, the bytes go into the digest of what was added, unless
  // noted is false (the caller added them as they will end up).
  int AppendBytes(const void* data, uint64_t size, bool noted = true);
  // Header (magic still zero), name, padding and prefix of a chunk of
  // dataLength bytes, written up to a block boundary of the file; its
  // position goes to position. In a continued file the old trailer is first
  // kept beyond the whole chunk.
  int WriteChunkHead(std::string_view key, const uint8_t* prefix, uint32_t prefixLength,
                     uint64_t dataLength, uint64_t* position);
  // In a continued file, makes sure that the copy of its old trailer that
  // ends the file lies past end, writing a new copy further on when it does
  // not; nothing for a new file.
  int KeepTrailerBeyond(uint64_t end);
  // Cuts a continued file back to the exact length it had; a file found
  // shorter is left as it is (-9).
  int CutBack();
  // Writes the magic of the chunk at position once all its bytes are in the
  // file, so that a writer stopped halfway never leaves a chunk that looks
  // complete; the position returns to the end.
  int CommitChunk(uint64_t position);
  // A body in whole blocks, its last partial block completed with zeros.
  int WriteBody(const uint8_t* body, uint64_t length);
  // The name and the container checked, then the chunk written as one
  // change.
  int WriteChunkChecked(const char* name, const uint8_t* prefix, uint32_t prefixLength,
                        const uint8_t* body, uint64_t bodyLength);
  // The piece of WriteChunkStream once checked; starts: a new chunk.
  int StreamChunk(const std::string& key, bool starts, const uint8_t* prefix,
                  uint32_t prefixLength, const uint8_t* data, uint32_t dataLength,
                  uint64_t totalDataLength);
  int WriteChunkUnchecked(std::string_view key, const uint8_t* prefix, uint32_t prefixLength,
                          const uint8_t* body, uint64_t bodyLength);
  int StreamBytes(const uint8_t* data, uint64_t length);
  int EndStream();
  int WriteChunkMap();
  int ScanChunks(KvAddChunksCallback addChunks, void* userData, KvChunkProgressCallback progress,
                 uint64_t* resume);
  int OfferNewChunks(KvAddChunksCallback addChunks, void* userData);
  int ReopenFile(bool readOnly);

  kv::detail::KvChunkMap m_mapChunks;
  // Listed offsets whose chunk header was found further on, and where.
  std::unordered_map<uint64_t, uint64_t> m_foundAt;
  CKvFileMemoWrapper m_file;
  bool m_bFinalized = false;
  CKvByteArray m_buffer;  // staging of headers and of the streamed block
  bool m_bMapMissing = false;
  uint32_t m_uiBuffered = 0;
  std::string m_sLastChunk;          // the chunk being streamed, empty when none
  uint64_t m_uiStreamRemaining = 0;  // bytes the streamed chunk still awaits
  uint64_t m_uiStreamPosition = 0;   // of the streamed chunk's header
  // Where the next chunk starts: past the signature, the chunks written and,
  // in a continued file, everything the file held.
  uint64_t m_uiWriteEnd = 0;
  // Where the map chunk lies that the map was read from; kNoPosition when
  // the map came from a new writer or a scan. A writer continuing the file
  // adds chunks from m_uiAddedFrom on (kNoPosition: none added).
  uint64_t m_uiMapPosition = kv::detail::kNoPosition;
  uint64_t m_uiAddedFrom = kv::detail::kNoPosition;
  // A continued file's listed offsets as it was opened, and the positions
  // of the chunks it no longer lists.
  kv::detail::KvListedOffsets m_keptOffsets;
  std::vector<uint64_t> m_unlisted;
  // The length of a continued file when it was opened, which is what it
  // keeps when its new chunks fail; kNoPosition for a new file.
  uint64_t m_uiKeptSize = kv::detail::kNoPosition;
  // A continued file's trailer as it was opened, and where the copy of it
  // ends that ends the file while it is continued.
  std::array<uint8_t, kv::detail::kMapTrailerSize> m_keptTrailer{};
  uint64_t m_uiTrailerEnd = kv::detail::kNoPosition;
  // The bytes a continued file takes from m_uiAddedFrom on, as they end up
  // (chunk heads with their magic).
  kv::detail::KvByteDigest m_added;
  int m_iWriteFailure = 0;  // the first failed write, 0 while none failed
  bool m_bHoldsChanges = false;  // within BeginChange and EndChange
  // Searches for chunk headers by where they started.
  std::unordered_map<uint64_t, MagicSearch> m_searches;
};
