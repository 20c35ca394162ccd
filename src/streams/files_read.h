#pragma once
// The regular files a synthesizer has opened by name for reading
// (configuration files, banks, patches, songs, scripts), by device and
// inode: a run checks its output against them before creating it, so that
// it never writes over something it reads.

#include <sys/stat.h>

#include <string>

namespace ondalyre {

// Notes the file `name` described by `info` (others than regular files are
// not noted).
void note_file_read(const struct stat& info, const char* name);

// The name under which the file at `path` was read, or null when it was
// not (or does not exist).
const std::string* read_as(const std::string& path);

}  // namespace ondalyre
