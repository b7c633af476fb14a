/*
 * Adapts compressed sources and targets to OpenJPEG's callback streams. OpjSourceStream replays
 * the bytes already read and then reads the source; for a source that cannot seek, it keeps every
 * byte so OpenJPEG can seek back into them. OpjSharedSource lets several OpjSharedStreams, each
 * with its own position, read one seekable source under a mutex, and flags the first stream so it
 * seeks the source back before its next read. Each callback runs its body through
 * OpjCallState::guard, so an exception is kept rather than unwinding through C, and fail rethrows
 * it after the call. OpjTargetStream only writes forward.
 */
#include "jp2/opj_streams.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kv::detail {

namespace {

// The size of OpenJPEG's own stream buffer (its default); a source of known
// length gets no more than it holds, so a small code-stream does not cost a
// megabyte each time it is opened.
constexpr OPJ_SIZE_T kStreamBuffer = 1 << 20;
// The floor for a known length: a 100-byte code-stream still gets a 4096-byte buffer.
constexpr OPJ_SIZE_T kSmallestStreamBuffer = 4096;
// A shared stream's codec decodes some of the tiles and skips the others:
// a buffer that takes a skipped tile's bytes along is read for nothing.
constexpr OPJ_SIZE_T kSharedStreamBuffer = 1 << 16;
// OpenJPEG takes (OPJ_SIZE_T)-1 from a read or write callback as end of stream or failure.
constexpr OPJ_SIZE_T kStreamEnd = OPJ_SIZE_T(-1);

void KeepError(const char* message, void* user) {
  OpjCallState* calls = static_cast<OpjCallState*>(user);
  // Only the first error is kept; the messages that follow it are dropped.
  if (calls->error.empty() && message != nullptr) calls->error = message;
}

void Ignore(const char*, void*) {}

// An OpenJPEG stream reading through the three calls, which get user; its
// buffer no larger than most nor, where the length is known (not below 0),
// than that. Null when none can be made.
opj_stream_t* NewReadStream(void* user, int64_t length, OPJ_SIZE_T most, opj_stream_read_fn read,
                            opj_stream_skip_fn skip, opj_stream_seek_fn seek) {
  // A known length of 100 gives 4096, 3 MB with most at 1 MB gives 1 MB, and an unknown length
  // (-1) gives most.
  const OPJ_SIZE_T buffer =
      length >= 0
          ? OPJ_SIZE_T(std::clamp<uint64_t>(uint64_t(length), kSmallestStreamBuffer, most))
          : most;
  opj_stream_t* stream = opj_stream_create(buffer, OPJ_TRUE);
  if (stream == nullptr) return nullptr;
  opj_stream_set_user_data(stream, user, nullptr);
  opj_stream_set_read_function(stream, read);
  opj_stream_set_skip_function(stream, skip);
  opj_stream_set_seek_function(stream, seek);
  // Without this OpenJPEG is not told where the stream ends.
  if (length >= 0) opj_stream_set_user_data_length(stream, uint64_t(length));
  return stream;
}

}  // namespace

void OpjCallState::install(opj_codec_t* codec) {
  opj_set_error_handler(codec, KeepError, this);
  opj_set_warning_handler(codec, Ignore, this);
  opj_set_info_handler(codec, Ignore, this);
}

int OpjCallState::fail(int code) {
  // The kept exception is cleared before it is rethrown, so the state can serve the next call and
  // never rethrows the same exception twice.
  if (exception) {
    std::exception_ptr kept = exception;
    exception = nullptr;
    std::rethrow_exception(kept);
  }
  return code;
}

OpjSourceStream::OpjSourceStream(kdu_compressed_source* source_, std::vector<uint8_t> prefix_,
                                 OpjCallState* calls_)
    : source(source_), prefix(std::move(prefix_)), calls(calls_) {
  sequential = (source->get_capabilities() & KDU_SOURCE_CAP_SEEKABLE) == 0;
  const int64_t rest = source->get_remaining_bytes();
  // Source offsets count the prefix too: a 200-byte prefix with 5000 bytes remaining makes 5200.
  const int64_t known = rest >= 0 ? rest + int64_t(prefix.size()) : -1;
  stream = NewReadStream(this, known, kStreamBuffer, Read, Skip, Seek);
  if (stream == nullptr) return;
  // length stays -1 when no stream could be made.
  if (known >= 0) length = known;
  position = 0;
}

OpjSourceStream::~OpjSourceStream() {
  if (stream != nullptr) opj_stream_destroy(stream);
}

int64_t OpjSourceStream::read(uint8_t* buffer, int64_t bytes) {
  int64_t done = 0;
  // The prefix comes first: at position 150 with 200 kept bytes, a 100-byte read takes 50 from the
  // prefix and 50 from the source.
  if (position < int64_t(prefix.size())) {
    done = std::min<int64_t>(bytes, int64_t(prefix.size()) - position);
    memcpy(buffer, prefix.data() + position, size_t(done));
    position += done;
  }
  // A shared read left the source elsewhere, so it is sought to position first; if that seek
  // fails, only the prefix part is returned and moved stays set.
  if (moved && done < bytes) {
    if (!source->seek(position)) return done;
    moved = false;
  }
  if (done < bytes) {
    const int64_t got = source->read_fully(buffer + done, bytes - done);
    // A sequential source cannot go back: keep what it delivered.
    if (sequential) prefix.insert(prefix.end(), buffer + done, buffer + done + got);
    done += got;
    position += got;
  }
  return done;
}

bool OpjSourceStream::seek(int64_t target) {
  if (target < 0) return false;
  if (sequential) {
    uint8_t scratch[4096];
    position = std::min<int64_t>(position, int64_t(prefix.size()));
    // A target within the kept bytes only moves position; a target past them is reached by reading
    // forward in 4096-byte steps, which appends to the prefix and fails at the end.
    if (target <= int64_t(prefix.size())) {
      position = target;
      return true;
    }
    position = int64_t(prefix.size());
    while (position < target) {
      if (read(scratch, std::min<int64_t>(target - position, sizeof(scratch))) <= 0) return false;
    }
    return true;
  }
  // A target inside the prefix leaves the source at the prefix's end: for target 50 with 200 kept
  // bytes, read serves 150 from the prefix and then reads the source from offset 200.
  if (!source->seek(std::max<int64_t>(target, int64_t(prefix.size())))) return false;
  position = target;
  return true;
}

OPJ_SIZE_T OpjSourceStream::Read(void* buffer, OPJ_SIZE_T bytes, void* user) {
  OpjSourceStream* self = static_cast<OpjSourceStream*>(user);
  return self->calls->guard(kStreamEnd, [&] {
    const int64_t got =
        self->read(static_cast<uint8_t*>(buffer), int64_t(std::min<OPJ_SIZE_T>(bytes, INT64_MAX)));
    // A read that gets no bytes reports end of stream.
    return got > 0 ? OPJ_SIZE_T(got) : kStreamEnd;
  });
}

OPJ_OFF_T OpjSourceStream::Skip(OPJ_OFF_T bytes, void* user) {
  OpjSourceStream* self = static_cast<OpjSourceStream*>(user);
  return self->calls->guard(OPJ_OFF_T(-1), [&] {
    return self->seek(self->position + bytes) ? bytes : OPJ_OFF_T(-1);
  });
}

OPJ_BOOL OpjSourceStream::Seek(OPJ_OFF_T target, void* user) {
  OpjSourceStream* self = static_cast<OpjSourceStream*>(user);
  return self->calls->guard(OPJ_BOOL(OPJ_FALSE),
                            [&] { return self->seek(target) ? OPJ_TRUE : OPJ_FALSE; });
}

int64_t OpjSharedSource::read_at(int64_t at, uint8_t* buffer, int64_t bytes) {
  // The prefix of a shareable source is never appended to, so it is read without the lock.
  const std::vector<uint8_t>& prefix = first.prefix;
  int64_t done = 0;
  if (at < int64_t(prefix.size())) {
    done = std::min<int64_t>(bytes, int64_t(prefix.size()) - at);
    memcpy(buffer, prefix.data() + at, size_t(done));
  }
  if (done == bytes) return done;
  const std::lock_guard<std::mutex> hold(lock);
  // Set under the lock, because the first stream's read checks it before it uses the source.
  first.moved = true;
  if (!first.source->seek(at + done)) return done;
  return done + first.source->read_fully(buffer + done, bytes - done);
}

OpjSharedStream::OpjSharedStream(OpjSharedSource* shared_, OpjCallState* calls_)
    : shared(shared_), calls(calls_) {
  stream = NewReadStream(this, shared->length(), kSharedStreamBuffer, Read, Skip, Seek);
}

OpjSharedStream::~OpjSharedStream() {
  if (stream != nullptr) opj_stream_destroy(stream);
}

OPJ_SIZE_T OpjSharedStream::Read(void* buffer, OPJ_SIZE_T bytes, void* user) {
  OpjSharedStream* self = static_cast<OpjSharedStream*>(user);
  return self->calls->guard(kStreamEnd, [&] {
    const int64_t got = self->shared->read_at(self->position, static_cast<uint8_t*>(buffer),
                                              int64_t(std::min<OPJ_SIZE_T>(bytes, INT64_MAX)));
    // position advances even when got is 0, which reports the end.
    self->position += got;
    return got > 0 ? OPJ_SIZE_T(got) : kStreamEnd;
  });
}

// Positions are checked by the reads that follow: past the end they find
// nothing.
OPJ_OFF_T OpjSharedStream::Skip(OPJ_OFF_T bytes, void* user) {
  OpjSharedStream* self = static_cast<OpjSharedStream*>(user);
  // This refuses a skip before 0 or past INT64_MAX: at position 10, skipping -20 returns -1.
  if (bytes < 0 ? self->position + bytes < 0 : bytes > INT64_MAX - self->position) return -1;
  self->position += bytes;
  return bytes;
}

OPJ_BOOL OpjSharedStream::Seek(OPJ_OFF_T target, void* user) {
  if (target < 0) return OPJ_FALSE;
  static_cast<OpjSharedStream*>(user)->position = target;
  return OPJ_TRUE;
}

OpjTargetStream::OpjTargetStream(kdu_compressed_target* target_, OpjCallState* calls_)
    : target(target_), calls(calls_) {
  stream = opj_stream_create(kStreamBuffer, OPJ_FALSE);
  if (stream == nullptr) return;
  opj_stream_set_user_data(stream, this, nullptr);
  opj_stream_set_write_function(stream, Write);
  opj_stream_set_skip_function(stream, Skip);
  opj_stream_set_seek_function(stream, Seek);
}

OpjTargetStream::~OpjTargetStream() {
  if (stream != nullptr) opj_stream_destroy(stream);
}

OPJ_SIZE_T OpjTargetStream::Write(void* buffer, OPJ_SIZE_T bytes, void* user) {
  OpjTargetStream* self = static_cast<OpjTargetStream*>(user);
  // Once an exception is kept, later writes fail at once without touching the target.
  if (self->calls->exception) return kStreamEnd;
  return self->calls->guard(kStreamEnd, [&] {
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    OPJ_SIZE_T done = 0;
    while (done < bytes) {
      // The target takes int32_t counts: 5 GiB goes out as two pieces of INT32_MAX and one of
      // 1073741826 bytes.
      const int32_t piece = int32_t(std::min<OPJ_SIZE_T>(bytes - done, INT32_MAX));
      if (!self->target->write(data + done, piece)) return kStreamEnd;
      done += OPJ_SIZE_T(piece);
    }
    return bytes;
  });
}

// Targets are written front to back; the encoder is set up never to go back.
OPJ_OFF_T OpjTargetStream::Skip(OPJ_OFF_T, void*) {
  // Going back is refused: Skip returns -1 and Seek returns false.
  return -1;
}

OPJ_BOOL OpjTargetStream::Seek(OPJ_OFF_T, void*) {
  return OPJ_FALSE;
}

}  // namespace kv::detail
