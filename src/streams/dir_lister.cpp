// The directory lister: one entry per ordinary file, read from the file of
// its own path.
#include <string>

#include "streams/archive_listers.h"

namespace ondalyre {

void list_directory(Archive& archive, UrlStream* stream) {
  // The stream's name has no "dir:" prefix any more.
  const char* directory = dir_stream_name(stream);
  std::string base(directory && *directory ? directory : ".");
  if (base.back() != '/') base += '/';
  char name[1024];
  while (stream_gets(stream, name, sizeof name)) {
    if (name[0] == '.' || name[0] == '\0') continue;
    ArchiveEntry* entry = archive_add_entry(archive, name, ARCHIVEC_STORED);
    entry->source_kind = ARCHIVE_SOURCE_PATH;
    entry->path = pool_strdup(archive.pool, (base + name).c_str());
  }
}

}  // namespace ondalyre
