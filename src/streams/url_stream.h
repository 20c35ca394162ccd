#pragma once
// UrlStream: the one kind of object through which every outside byte is read.
//
// A stream has a type code, a set of operations and two counters: the bytes
// delivered since the last seek, rewind or limit change, and the limit on
// them. Optional operations are capabilities (`has_gets`, `has_getc`,
// `has_seek`, `has_tell`); the stream_* functions below supply the fallback
// when one is missing, so callers always go through those functions.
//
// Streams stack: a decoder or cache stream reads from a source stream that it
// may own (`owns_source`). Whoever opens a stream closes it: `StreamPtr`
// closes on destruction, `stream_close` does it explicitly. Closing never
// changes errno.
//
// Names become streams through the module list (`stream_open`); the built-in
// modules serve plain files (including "-" for standard input) and directory
// listings ("dir:" prefix or a name ending in "/").

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace ondalyre {

class ChunkBuffer;

// Type codes (printed in messages, so the values are fixed).
enum : int {
  URL_FILE = 1,
  URL_DIR = 2,
  URL_MEMORY = 8,
  URL_CACHE = 10,
  URL_UUDECODE = 11,
  URL_BASE64 = 12,
  URL_QP = 13,
  URL_BINHEX = 14,
  URL_ARCHIVE_MEMBER = 98,
  URL_INFLATE = 99,
  URL_CHUNKBUF = 100,
};

// `stream_error` values besides plain errno values.
enum : int {
  URL_ERR_NONE = 10000,     // no stream-level error; errno tells the cause
  URL_ERR_UNKNOWN = 10001,  // no module accepts the name ("Unknown URL")
};

inline constexpr uint32_t STREAM_NO_LIMIT = 0x7FFFFFFF;

class UrlStream {
 public:
  explicit UrlStream(int type) : type(type) {}
  virtual ~UrlStream() = default;  // releases the stream and what it owns
  UrlStream(const UrlStream&) = delete;
  UrlStream& operator=(const UrlStream&) = delete;

  int type;
  uint32_t delivered_count = 0;
  uint32_t delivery_limit = STREAM_NO_LIMIT;

  // Bytes the stream has already produced and that stream_getc may hand out
  // without a call: a stream that sets this window treats `window_next` as its
  // read position and keeps the window valid across its own operations.
  const unsigned char* window_next = nullptr;
  const unsigned char* window_end = nullptr;

  bool has_gets = false;
  bool has_getc = false;
  bool has_seek = false;
  bool has_tell = false;

  // Set by a `gets` slot to the bytes it took from the stream, which may be
  // more than the length of the text when the bytes hold a NUL; -1 leaves the
  // count to the text's length.
  int gets_consumed = -1;

  // Bytes delivered (> 0), 0 at the end, -1 on error. Never called with n <= 0.
  virtual int read(void* buffer, int n) = 0;
  // Only called when the matching has_* flag is set.
  virtual char* gets(char* buffer, int size) {
    (void)size;
    return buffer;
  }
  virtual int getc() { return -1; }
  virtual long seek(long offset, int whence) {
    (void)offset;
    (void)whence;
    return -1;
  }
  virtual long tell() { return -1; }
  // Reads the data to its end and checks what its format lets it check (the
  // CRC-32 and length of gzip data): null when the data is whole, else what
  // is wrong with it. A stream over another one asks that one in turn.
  virtual const char* finish() { return nullptr; }
};

// Closes a stream the way stream_close does (errno is kept).
struct StreamCloser {
  void operator()(UrlStream* stream) const noexcept;
};
using StreamPtr = std::unique_ptr<UrlStream, StreamCloser>;

// Process-wide error of the last open/seek: URL_ERR_NONE, URL_ERR_UNKNOWN or
// an errno value.
int& stream_error();
// Text for a stream_error value ("Unknown URL" or the system message).
const char* stream_strerror(int code);

// Operations. Counts are ints, positions longs.
StreamPtr stream_open(const char* name);
int stream_module_type_of(const char* name);
int stream_read(UrlStream* stream, void* buffer, int n);
int stream_read_retry(UrlStream* stream, void* buffer, int n);
int stream_read_full(UrlStream* stream, void* buffer, int n);
char* stream_gets(UrlStream* stream, char* buffer, int size);
int stream_getc_slow(UrlStream* stream);
long stream_seek(UrlStream* stream, long offset, int whence);
long stream_tell(UrlStream* stream);
void stream_skip(UrlStream* stream, long n);
void stream_rewind(UrlStream* stream);
// The `finish` operation: null when the data is whole, else what is wrong
// with it ("gzip data is damaged (CRC mismatch)"). Read nothing more after it.
const char* stream_finish(UrlStream* stream);
UrlStream* stream_set_limit(UrlStream* stream, long n);
void stream_close(StreamPtr stream);

// base + offset for a seek target, held within the range of long.
inline long seek_target(long base, long offset) {
  long target;
  if (__builtin_add_overflow(base, offset, &target)) return offset < 0 ? LONG_MIN : LONG_MAX;
  return target;
}

// Next byte 0..255, or -1 at the end or at the limit.
inline int stream_getc(UrlStream* stream) {
  if (stream->delivered_count >= stream->delivery_limit) return -1;
  if (stream->window_next != stream->window_end) {
    ++stream->delivered_count;
    return *stream->window_next++;
  }
  if (stream->has_getc) {
    ++stream->delivered_count;
    return stream->getc();
  }
  return stream_getc_slow(stream);
}

// A family of names served by one kind of stream. The module registered last
// is asked first.
class StreamModule {
 public:
  explicit StreamModule(int type) : type(type) {}
  virtual ~StreamModule() = default;
  int type;  // type code of its streams; 0 = disabled
  bool init_done = false;
  StreamModule* next = nullptr;
  virtual bool accepts(const char* name) = 0;
  virtual bool has_init() const { return false; }
  virtual int init() { return 0; }  // negative = failure
  virtual StreamPtr open(const char* name) = 0;
};

StreamModule* register_stream_module(StreamModule* module);
// Registers the file and directory modules (directory asked first); safe to
// call more than once.
void register_builtin_stream_modules();
// Empties the module list (tests).
void reset_stream_modules();

// Constructors. A stacked stream given owns_source = true takes ownership of
// the source (pass `ptr.release()`); a constructor that fails closes a source
// it was to own and returns null.
StreamPtr open_file_stream(const char* name);
StreamPtr open_dir_stream(const char* name);  // null name means "."
// Owned data is released with free() (allocate it with alloc_or_exit).
StreamPtr open_memory_stream(const void* data, long size, bool owns_data);
// A memory stream that owns its bytes.
StreamPtr open_memory_stream(std::vector<unsigned char> data);
StreamPtr open_cache_stream(UrlStream* source, bool owns_source);
UrlStream* cache_stream_disable(UrlStream* stream);
void cache_stream_detach(UrlStream* stream);
// compressed_size -1 = read the source to its end.
StreamPtr open_inflate_stream(UrlStream* source, long compressed_size, bool owns_source);
StreamPtr open_uudecode_stream(UrlStream* source, bool owns_source);
StreamPtr open_base64_stream(UrlStream* source, bool owns_source);
StreamPtr open_qp_stream(UrlStream* source, bool owns_source);
StreamPtr open_binhex_stream(UrlStream* source, bool owns_source);
// With owns_source the stream takes a ChunkBuffer made with std::make_unique.
StreamPtr open_chunkbuf_stream(ChunkBuffer* buffer, bool owns_source);
const char* dir_stream_name(UrlStream* stream);

// The uudecode HTML-entity repair switch (on from start-up).
bool& uudecode_entity_repair();

}  // namespace ondalyre
