/*
 * Keeps a per-synthesizer table of opened regular files, keyed by device and inode, which read_as
 * searches by a path's stat.
 */
#include "streams/files_read.h"

#include <map>
#include <utility>

#include "core/synth.h"

namespace ondalyre {

namespace {

struct FilesRead {
  std::map<std::pair<dev_t, ino_t>, std::string> names;  // the first name of each
};

}  // namespace

void note_file_read(const struct stat& info, const char* name) {
  if (!S_ISREG(info.st_mode)) return;
  // try_emplace leaves an existing entry alone, so reopening a file under another name keeps the
  // first.
  synth_state<FilesRead>().names.try_emplace({info.st_dev, info.st_ino}, name);
}

const std::string* read_as(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  const auto& names = synth_state<FilesRead>().names;
  const auto it = names.find({info.st_dev, info.st_ino});
  return it == names.end() ? nullptr : &it->second;
}

}  // namespace ondalyre
