// open_song_file and the external RCP converter library.

#include "readers/open_song.h"

#include <dlfcn.h>

#include <strings.h>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "core/synth.h"
#include "output/ctl_interface.h"
#include "readers/song_info.h"
#include "streams/file_open.h"

namespace ondalyre {

namespace {

// One row of the table that both kind lookups walk: one compares the extension, the other the
// leading magic bytes. A kind that shares its magic with an earlier row can be told apart by
// extension but not by content.
struct RcpKind {
  int kind;
  const char* extension;
  const char* magic;
  size_t magic_length;
};

// The first match wins.
constexpr RcpKind kRcpKinds[] = {
    {FILE_TYPE_RCP, ".RCP", "RCM-PC98V2.0(C)COME ON MUSIC", 28},
    {FILE_TYPE_R36, ".R36", "RCM-PC98V2.0(C)COME ON MUSIC", 28},
    {FILE_TYPE_G18, ".G18", "COME ON MUSIC RECOMPOSER RCP3.0", 31},
    {FILE_TYPE_G36, ".G36", "COME ON MUSIC RECOMPOSER RCP3.0", 31},
    {FILE_TYPE_MCP, ".MCP", "M1", 2},
};

// Must stay at least as long as the longest magic in the table (31 bytes), or that format could
// not be recognised from the probe.
constexpr int kProbeBytes = 100;
constexpr int kReadStep = 10240;

// An order comparison, so the RCP, R36, G18 and G36 constants have to stay contiguous and
// ascending. The 0 that the lookups return for "no match" has to fall outside the range.
bool convertible(int kind) { return kind >= FILE_TYPE_RCP && kind <= FILE_TYPE_G36; }

// The converter library's exports.
using ConvertFn = void* (*)(const void*, long, int, int, int, int, int);
using LengthFn = long (*)(void*);
using DataFn = const void* (*)(void*);
using DeleteFn = void (*)(void*);

// A loaded library, unloaded when it goes out of scope.
class Library {
 public:
  explicit Library(const std::string& name)
      : handle_(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
  }

 private:
  void* handle_;
};

// The whole stream in one block, read in steps of kReadStep bytes; false
// when nothing could be read.
bool read_whole_stream(UrlStream* s, std::vector<unsigned char>* out) {
  out->clear();
  for (;;) {
    const size_t at = out->size();
    // Grows by a full step, then trims to what arrived. A 25000-byte stream takes reads of 10240,
    // 10240 and 4520, and the short third one ends the loop. A stream of exactly 10240 bytes needs
    // a second, empty read.
    out->resize(at + kReadStep);
    const int got = stream_read_full(s, out->data() + at, kReadStep);
    // A negative result counts as zero bytes, so an error ends the loop and keeps what was read
    // before it.
    out->resize(at + static_cast<size_t>(got > 0 ? got : 0));
    if (got < kReadStep) break;
  }
  return !out->empty();
}

const char* kind_label(int kind) {
  switch (kind) {
    case FILE_TYPE_RCP:
      return "RCP";
    case FILE_TYPE_R36:
      return "R36";
    case FILE_TYPE_G18:
      return "G18";
    default:
      return "G36";
  }
}

// Runs the converter on the file's bytes; true with `smf` filled on success.
bool run_converter(const std::vector<unsigned char>& data, int kind,
                   std::vector<unsigned char>* smf) {
  // Declared first so that the library stays loaded until after the last call through its function
  // pointers.
  Library lib(rcpcv_library_name());
  if (!lib.loaded()) return false;
  auto convert = reinterpret_cast<ConvertFn>(lib.symbol("rcpcvConvertFileFromBuffer"));
  auto length = reinterpret_cast<LengthFn>(lib.symbol("rcpcvGetSMFLength"));
  auto get = reinterpret_cast<DataFn>(lib.symbol("rcpcvGetSMF"));
  auto remove = reinterpret_cast<DeleteFn>(lib.symbol("rcpcvDeleteObject"));
  if (convert == nullptr || length == nullptr || get == nullptr || remove == nullptr) return false;
  // The converter is told only the layout family: 2 for RCP and R36, 3 for G18 and G36.
  const int kind_argument = kind <= FILE_TYPE_R36 ? 2 : 3;
  void* handle = convert(data.data(), static_cast<long>(data.size()), kind_argument, 0, 0, 0, 0);
  if (handle == nullptr) return false;
  const long n = length(handle);
  const void* bytes = get(handle);
  bool ok = n > 0 && bytes != nullptr;
  if (ok) {
    smf->assign(static_cast<size_t>(n) + 10, 0);
    // Copied out before the converter's object is deleted below, since the bytes are reached
    // through that object.
    std::memcpy(smf->data(), bytes, static_cast<size_t>(n));
    smf->resize(static_cast<size_t>(n));
  }
  remove(handle);
  return ok;
}

}  // namespace

namespace {

struct RcpcvLibrary {
  std::string name = "librcpcv.so";
};

}  // namespace

// The reference is to stored state, so assigning to it changes which library the next load opens.
std::string& rcpcv_library_name() { return synth_state<RcpcvLibrary>().name; }

int rcp_kind_by_name(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return 0;
  const char* ext = name.c_str() + dot;
  for (const RcpKind& k : kRcpKinds) {
    if (strncasecmp(ext, k.extension, 4) == 0) return k.kind;
  }
  return 0;
}

// RCP and R36 share a magic, as do G18 and G36, so an R36 file is reported as RCP and a G36 file
// as G18. Data shorter than a magic never matches it.
int rcp_kind_by_content(const unsigned char* data, size_t size) {
  for (const RcpKind& k : kRcpKinds) {
    if (size >= k.magic_length && std::memcmp(data, k.magic, k.magic_length) == 0) return k.kind;
  }
  return 0;
}

int convert_rcp(OpenedFile& file, const std::string& name) {
  {
    // Loaded only to see whether it can be; the scope unloads it again before the stream is
    // touched, and run_converter loads it anew.
    Library probe(rcpcv_library_name());
    if (!probe.loaded()) return 0;
  }
  if (!convertible(rcp_kind_by_name(name))) return 0;
  if (!file.stream->has_seek) {
    // Probing consumes bytes that must be read again, so an unseekable stream is wrapped in a
    // cache that takes over ownership of it.
    StreamPtr cache = open_cache_stream(file.stream.release(), true);
    if (!cache) return -1;
    file.stream = std::move(cache);
  }
  unsigned char head[kProbeBytes];
  const int got = stream_read_full(file.stream.get(), head, kProbeBytes);
  const int kind = rcp_kind_by_content(head, got > 0 ? static_cast<size_t>(got) : 0);
  stream_rewind(file.stream.get());
  if (!convertible(kind)) {
    if (file.stream->type == URL_CACHE) cache_stream_disable(file.stream.get());
    return 0;
  }
  message(MSG_INFO, LEVEL_NORMAL,
          "Converting the %s file to a Standard MIDI File with the external converter",
          kind_label(kind));

  std::vector<unsigned char> data;
  std::vector<unsigned char> smf;
  if (read_whole_stream(file.stream.get(), &data) && run_converter(data, kind, &smf)) {
    StreamPtr memory = open_memory_stream(std::move(smf));
    if (memory) {
      file.stream = std::move(memory);
      message(MSG_INFO, LEVEL_NORMAL, "Convert Completed.");
      get_song_info(name, true)->file_type = kind;
      return 0;
    }
  }

  // Keep the file's own bytes (in memory) for the RCP reader.
  stream_rewind(file.stream.get());
  // The first attempt used up the stream, hence the rewind and second read; the vector is cleared
  // on entry, so nothing is doubled.
  if (!read_whole_stream(file.stream.get(), &data)) {
    message(MSG_INFO, LEVEL_NORMAL, "Convert Failed.");
    return 0;
  }
  StreamPtr memory = open_memory_stream(std::move(data));
  if (!memory) {
    message(MSG_INFO, LEVEL_NORMAL, "Convert Failed and Memory Allocate Error.");
    return -1;
  }
  file.stream = std::move(memory);
  message(MSG_INFO, LEVEL_NORMAL, "Convert Failed.");
  return 0;
}

OpenedFilePtr open_song_file(const std::string& name, bool decompress, int noise_mode) {
  OpenedFilePtr file = open_file(name.c_str(), decompress, noise_mode);
  if (!file) return nullptr;
  // Only -1 fails the open; a conversion that was skipped or failed returns 0 and the file is
  // still handed on.
  if (settings().opt_rcpcv_dll != 0 && convert_rcp(*file, name) == -1) {
    close_file(std::move(file));
    return nullptr;
  }
  return file;
}

}  // namespace ondalyre
