#pragma once

#include <openjpeg.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "jp2/j2k_codec.h"

namespace kv::detail {

// What OpenJPEG reports through its message handlers, and an exception that
// a source or target threw inside one of its callbacks (it must not unwind
// through the C library, so it is kept and rethrown after the call).
struct OpjCallState {
  std::string error;
  std::exception_ptr exception;
  void install(opj_codec_t* codec);
  // The exception, if one is kept; otherwise code.
  int fail(int code);
  // What a callback's body f returns; failed, with the exception kept, when
  // it throws.
  template <typename R, typename F>
  R guard(R failed, F f) noexcept {
    try {
      return f();
    } catch (...) {
      exception = std::current_exception();
      return failed;
    }
  }
};

// An input stream over a compressed source whose first bytes were already
// read (the checked main header): they are replayed, then the source follows.
// OpenJPEG seeks while it decodes; the bytes of a source that cannot seek
// are kept as they are read so that it can go back in them.
class OpjSourceStream {
 public:
  OpjSourceStream(kdu_compressed_source* source, std::vector<uint8_t> prefix, OpjCallState* calls);
  ~OpjSourceStream();
  OpjSourceStream(const OpjSourceStream&) = delete;
  OpjSourceStream& operator=(const OpjSourceStream&) = delete;
  opj_stream_t* get() const { return stream; }
  // Whether streams of other codecs may read the code-stream beside this
  // one (OpjSharedSource): the source can seek.
  bool shareable() const { return !sequential; }

 private:
  friend class OpjSharedSource;
  static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user);
  static OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user);
  static OPJ_BOOL Seek(OPJ_OFF_T position, void* user);
  int64_t read(uint8_t* buffer, int64_t bytes);
  bool seek(int64_t position);

  kdu_compressed_source* source;
  std::vector<uint8_t> prefix;
  OpjCallState* calls;
  int64_t position = 0;
  int64_t length = -1;  // prefix and source together; -1 when not known
  bool sequential = false;
  // Set by shared reads, which leave the source elsewhere.
  bool moved = false;
  opj_stream_t* stream = nullptr;
};

// The code-stream of a shareable OpjSourceStream read at any position by
// the streams of codecs on several threads: a read seeks the source and
// reads it under a lock; the first stream seeks it back before it reads
// again. Borrows the stream.
class OpjSharedSource {
 public:
  explicit OpjSharedSource(OpjSourceStream& first) : first(first) {}
  // Up to bytes bytes from position on; 0 at the end. Throws what the
  // source throws.
  int64_t read_at(int64_t position, uint8_t* buffer, int64_t bytes);
  // Bytes of the code-stream; -1 when the source does not know.
  int64_t length() const { return first.length; }

 private:
  OpjSourceStream& first;
  std::mutex lock;
};

// An input stream of its own over a shared source, for one codec.
class OpjSharedStream {
 public:
  OpjSharedStream(OpjSharedSource* shared, OpjCallState* calls);
  ~OpjSharedStream();
  OpjSharedStream(const OpjSharedStream&) = delete;
  OpjSharedStream& operator=(const OpjSharedStream&) = delete;
  opj_stream_t* get() const { return stream; }

 private:
  static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user);
  static OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user);
  static OPJ_BOOL Seek(OPJ_OFF_T position, void* user);

  OpjSharedSource* shared;
  OpjCallState* calls;
  int64_t position = 0;
  opj_stream_t* stream = nullptr;
};

// An output stream into a compressed target.
class OpjTargetStream {
 public:
  OpjTargetStream(kdu_compressed_target* target, OpjCallState* calls);
  ~OpjTargetStream();
  OpjTargetStream(const OpjTargetStream&) = delete;
  OpjTargetStream& operator=(const OpjTargetStream&) = delete;
  opj_stream_t* get() const { return stream; }

 private:
  static OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T bytes, void* user);
  static OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user);
  static OPJ_BOOL Seek(OPJ_OFF_T position, void* user);

  kdu_compressed_target* target;
  OpjCallState* calls;
  opj_stream_t* stream = nullptr;
};

}  // namespace kv::detail
