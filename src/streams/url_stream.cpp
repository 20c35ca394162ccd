// The stream operations: limits, counts, fallbacks for missing slots, and the
// module list.
#include "streams/url_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/synth.h"

namespace ondalyre {
namespace {

// The module list is the process's: every synthesizer opens files through
// it. It is locked (recursively: registering the built-in modules registers
// each of them) for each use, never held while a stream reads.
struct ModuleRegistry {
  std::recursive_mutex lock;
  StreamModule* modules = nullptr;
  bool builtins_registered = false;
};

ModuleRegistry& module_registry() {
  static ModuleRegistry registry;
  return registry;
}

// Like errno, the last error belongs to the thread that met it.
thread_local int last_error = URL_ERR_NONE;

struct StreamSettings {
  bool entity_repair = true;
};

void clear_errors() {
  last_error = URL_ERR_NONE;
  errno = 0;
}

uint32_t room_left(const UrlStream* stream) {
  return stream->delivered_count >= stream->delivery_limit
             ? 0
             : stream->delivery_limit - stream->delivered_count;
}

void set_not_permitted() {
  errno = EPERM;
  last_error = EPERM;
}

}  // namespace

int& stream_error() { return last_error; }

bool& uudecode_entity_repair() { return synth_state<StreamSettings>().entity_repair; }

// URL_ERR_NONE means that the cause is in errno, so call this before anything else can change
// errno.
const char* stream_strerror(int code) {
  if (code == URL_ERR_UNKNOWN) return "Unknown URL";
  if (code == URL_ERR_NONE) return std::strerror(errno);
  return std::strerror(code);
}

// Destructors may make calls that set errno. Restoring it lets a caller close a stream on a
// failure path and still report the first error.
void StreamCloser::operator()(UrlStream* stream) const noexcept {
  const int saved = errno;
  delete stream;
  errno = saved;
}

void stream_close(StreamPtr stream) { stream.reset(); }

StreamModule* register_stream_module(StreamModule* module) {
  ModuleRegistry& registry = module_registry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  module->next = registry.modules;
  registry.modules = module;
  return module;
}

void reset_stream_modules() {
  ModuleRegistry& state = module_registry();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  for (StreamModule* module = state.modules; module;) {
    StreamModule* next = module->next;
    module->next = nullptr;
    module = next;
  }
  state.modules = nullptr;
  state.builtins_registered = false;
}

// Defined with the built-in modules.
void register_builtin_modules_once(bool& registered);

void register_builtin_stream_modules() {
  ModuleRegistry& registry = module_registry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  register_builtin_modules_once(registry.builtins_registered);
}

// The module that accepts `name`, initialized; null when none does or its
// initialization failed.
static StreamModule* find_module(const char* name) {
  ModuleRegistry& registry = module_registry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  if (!registry.builtins_registered && !registry.modules) register_builtin_stream_modules();
  for (StreamModule* module = registry.modules; module; module = module->next)
    if (module->type != 0 && module->accepts(name)) return module;
  return nullptr;
}

static bool module_ready(StreamModule* module) {
  ModuleRegistry& registry = module_registry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  if (module->has_init() && !module->init_done) {
    if (module->init() < 0) return false;
    module->init_done = true;
  }
  return true;
}

StreamPtr stream_open(const char* name) {
  if (!name) name = "";
  StreamModule* module = find_module(name);
  if (!module) {
    last_error = URL_ERR_UNKNOWN;
    errno = ENOENT;
    return nullptr;
  }
  if (!module_ready(module)) return nullptr;
  clear_errors();
  return module->open(name);
}

int stream_module_type_of(const char* name) {
  StreamModule* module = find_module(name ? name : "");
  return module ? module->type : -1;
}

// Reaching the limit looks like the end of the stream, as both give 0. With a limit of 100 and 90
// bytes delivered, a request for 50 is cut to 10.
int stream_read(UrlStream* stream, void* buffer, int n) {
  if (n <= 0) return 0;
  const uint32_t room = room_left(stream);
  if (room == 0) return 0;
  if (static_cast<uint32_t>(n) > room) n = static_cast<int>(room);
  clear_errors();
  const int got = stream->read(buffer, n);
  if (got > 0) stream->delivered_count += static_cast<uint32_t>(got);
  return got;
}

// stream_read clears errno before it calls the slot, so an EINTR seen here belongs to this attempt
// and a stale one cannot keep the loop going.
int stream_read_retry(UrlStream* stream, void* buffer, int n) {
  int got;
  do {
    got = stream_read(stream, buffer, n);
  } while (got == -1 && errno == EINTR);
  return got;
}

int stream_read_full(UrlStream* stream, void* buffer, int n) {
  auto* to = static_cast<unsigned char*>(buffer);
  int gathered = 0;
  int last = 0;
  while (gathered < n) {
    last = stream_read_retry(stream, to + gathered, n - gathered);
    if (last <= 0) break;
    gathered += last;
  }
  // Bytes already gathered win over a later end or error, which shows only when nothing was read.
  return gathered > 0 ? gathered : last;
}

char* stream_gets(UrlStream* stream, char* buffer, int size) {
  const uint32_t room = room_left(stream);
  if (room == 0) return nullptr;
  if (stream->has_gets) {
    // With room for 10 bytes, a size of 256 becomes 11: ten characters and the NUL. The sum is
    // taken in 64 bits because room + 1 could wrap in 32.
    if (size > 0 && static_cast<uint64_t>(room) + 1 < static_cast<uint64_t>(size))
      size = static_cast<int>(room + 1);
    clear_errors();
    stream->gets_consumed = -1;
    char* line = stream->gets(buffer, size);
    if (line && size > 0) {
      // Count what the slot took, so that a NUL inside the bytes cannot
      // carry a line read past the limit.
      const int taken = stream->gets_consumed;
      stream->delivered_count +=
          taken >= 0 ? static_cast<uint32_t>(taken) : static_cast<uint32_t>(std::strlen(line));
    }
    return line;
  }
  if (size == 1) {
    buffer[0] = '\0';
    return buffer;
  }
  if (size <= 1) return buffer;
  int length = 0;
  // stream_getc checks the limit and counts the byte, so neither is done here. A last line without
  // a newline is still returned; null means that no byte came.
  while (length < size - 1) {
    const int c = stream_getc(stream);
    if (c < 0) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (length == 0) return nullptr;
  buffer[length] = '\0';
  return buffer;
}

int stream_getc_slow(UrlStream* stream) {
  if (room_left(stream) == 0) return -1;
  clear_errors();
  if (stream->has_getc) {
    ++stream->delivered_count;
    return stream->getc();
  }
  unsigned char byte;
  if (stream->read(&byte, 1) != 1) return -1;
  ++stream->delivered_count;
  return byte;
}

long stream_tell(UrlStream* stream) {
  if (stream->has_tell) {
    clear_errors();
    return stream->tell();
  }
  return static_cast<long>(stream->delivered_count);
}

// Without a seek slot only forward moves work, by reading bytes away; going back or seeking from
// the end fails with EPERM. The result is then the position before the move: at 100, a seek to 150
// skips 50 bytes and returns 100.
long stream_seek(UrlStream* stream, long offset, int whence) {
  if (stream->has_seek) {
    stream->delivered_count = 0;
    clear_errors();
    return stream->seek(offset, whence);
  }
  long current;
  long distance;
  if (whence == 1 && offset >= 0) {
    current = stream_tell(stream);
    if (offset == 0) return current;
    distance = offset;
  } else if (whence == 0) {
    current = stream_tell(stream);
    if (current == -1 || offset < current) {
      set_not_permitted();
      return -1;
    }
    if (offset == current) return current;
    distance = offset - current;
  } else {
    set_not_permitted();
    return -1;
  }
  const uint32_t limit = stream->delivery_limit;
  // stream_skip stops at the delivery limit, so the limit is lifted for the move and put back
  // afterwards.
  stream->delivery_limit = STREAM_NO_LIMIT;
  stream_skip(stream, distance);
  stream->delivery_limit = limit;
  stream->delivered_count = 0;
  return current;
}

void stream_skip(UrlStream* stream, long n) {
  if (n <= 0) return;
  if (stream->has_seek) {
    const uint32_t room = room_left(stream);
    if (room == 0) return;
    if (static_cast<unsigned long>(n) > room) n = static_cast<long>(room);
    // Skipped bytes count against the limit, so the count is rebuilt from this value whatever the
    // slot does to it. If the seek fails, the bytes are read instead.
    const uint32_t saved = stream->delivered_count;
    clear_errors();
    if (stream->seek(n, 1) != -1) {
      stream->delivered_count = saved + static_cast<uint32_t>(n);
      return;
    }
    stream->delivered_count = saved;
  }
  unsigned char scratch[512];
  while (n > 0) {
    const int got =
        stream_read(stream, scratch, static_cast<int>(std::min<long>(n, sizeof scratch)));
    if (got <= 0) break;
    n -= got;
  }
}

// Without a seek slot only the count restarts; the next read goes on from the current place.
void stream_rewind(UrlStream* stream) {
  if (stream->has_seek) {
    clear_errors();
    stream->seek(0, 0);
  }
  stream->delivered_count = 0;
}

const char* stream_finish(UrlStream* stream) {
  if (!stream) return nullptr;
  clear_errors();
  return stream->finish();
}

// The count restarts, so the limit runs from the current position. A negative n selects
// STREAM_NO_LIMIT, and 0 lets nothing through.
UrlStream* stream_set_limit(UrlStream* stream, long n) {
  if (n < 0 || static_cast<unsigned long>(n) > 0xFFFFFFFFul)
    stream->delivery_limit = n < 0 ? STREAM_NO_LIMIT : 0xFFFFFFFFu;
  else
    stream->delivery_limit = static_cast<uint32_t>(n);
  stream->delivered_count = 0;
  return stream;
}

}  // namespace ondalyre
