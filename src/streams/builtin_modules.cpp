// The two built-in stream modules: plain files (and "-") and directory
// listings. The directory module is registered last, so it is asked first.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "streams/url_stream.h"

namespace ondalyre {
namespace {

// Claims stream names and hands them to the file or directory opener. The two tests overlap:
// "/tmp/" satisfies both, so which module gets it depends on the order of asking, fixed by the
// registration function below.
class FileModule final : public StreamModule {
 public:
  FileModule() : StreamModule(URL_FILE) {}
  bool accepts(const char* name) override {
    if (name[0] == '/' || strncasecmp(name, "file:", 5) == 0) return true;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return true;
    const char* stop = std::strpbrk(name, "/:");
    return !(stop && stop[0] == ':' && stop[1] == '/');
  }
  StreamPtr open(const char* name) override { return open_file_stream(name); }
};

class DirModule final : public StreamModule {
 public:
  DirModule() : StreamModule(URL_DIR) {}
  bool accepts(const char* name) override {
    if (strncasecmp(name, "dir:", 4) == 0) return true;
    const size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '/';
  }
  StreamPtr open(const char* name) override { return open_dir_stream(name); }
};

}  // namespace

// Every synthesizer asks for the built-in modules, possibly several at once:
// the flag (kept with the module list, cleared when the list is emptied) is
// looked at and set under one lock, so the modules go into the list once.
void register_builtin_modules_once(bool& registered) {
  static FileModule file_module;
  static DirModule dir_module;
  static std::mutex lock;
  std::lock_guard hold(lock);
  if (registered) return;
  register_stream_module(&file_module);
  register_stream_module(&dir_module);
  registered = true;
}

}  // namespace ondalyre
