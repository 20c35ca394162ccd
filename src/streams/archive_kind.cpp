// Which archive kind a name names, and the archive#member split.
#include <strings.h>

#include <cstring>
#include <string>

#include "streams/archive.h"

namespace ondalyre {
namespace {

// Tells which archive kind a name stands for by looking at its text, with the stream modules asked
// only as a last resort. kind_of judges a stretch of a name by prefix, extension or trailing
// slash. The public functions choose which stretches it sees: the whole name, or also each head
// before a "#". Nothing here opens a file or keeps state.
struct Extension {
  const char* text;
  int kind;
};

constexpr Extension kExtensions[] = {
    {".tar", ARCHIVE_TAR}, {".tar.gz", ARCHIVE_TGZ}, {".tgz", ARCHIVE_TGZ},   {".zip", ARCHIVE_ZIP},
    {".lzh", ARCHIVE_LZH}, {".lha", ARCHIVE_LZH},    {".mime", ARCHIVE_MIME},
};

// Kind of the first `length` characters of the name.
int kind_of(const char* name, size_t length) {
  if (strncasecmp(name, "mail:", 5) == 0 || strncasecmp(name, "mime:", 5) == 0) return ARCHIVE_MIME;
  int found = ARCHIVE_NONE;
  size_t found_length = 0;
  for (const Extension& e : kExtensions) {
    const size_t n = std::strlen(e.text);
    // The longest extension wins (".tar.gz" over a shorter one).
    if (length >= n && n > found_length && strncasecmp(name + length - n, e.text, n) == 0) {
      found = e.kind;
      found_length = n;
    }
  }
  if (found != ARCHIVE_NONE) return found;
  // Tested after the extensions, so "songs.zip/" is a directory: its last characters match no
  // extension.
  if (length > 0 && name[length - 1] == '/') return ARCHIVE_DIR;
  return ARCHIVE_NONE;
}

}  // namespace

int archive_kind_of_name(const char* name) {
  if (!name || !*name) return ARCHIVE_NONE;
  const size_t length = std::strlen(name);
  int kind = kind_of(name, length);
  if (kind == ARCHIVE_NONE) {
    // An extension just before a "#".
    for (const char* hash = std::strchr(name, '#'); hash; hash = std::strchr(hash + 1, '#')) {
      kind = kind_of(name, static_cast<size_t>(hash - name));
      if (kind != ARCHIVE_NONE) return kind;
    }
  }
  if (kind == ARCHIVE_NONE && stream_module_type_of(name) == URL_DIR) kind = ARCHIVE_DIR;
  return kind;
}

// No "#" is looked for, so a directory's file called "x.zip#1" is not mistaken for a member of
// "x.zip".
int archive_kind_of_file_name(const char* name) {
  if (!name || !*name) return ARCHIVE_NONE;
  return kind_of(name, std::strlen(name));
}

bool split_archive_member_name(const char* name, std::string* archive, std::string* member) {
  if (!name) return false;
  // The leftmost "#" with an archive before it wins: "a.zip#b.zip#c" splits into "a.zip" and
  // "b.zip#c". On false both outputs are left as they were.
  for (const char* hash = std::strchr(name, '#'); hash; hash = std::strchr(hash + 1, '#')) {
    const auto length = static_cast<size_t>(hash - name);
    const std::string head(name, length);
    if (length > 0 && archive_kind_of_name(head.c_str()) != ARCHIVE_NONE) {
      if (archive) *archive = head;
      if (member) *member = hash + 1;
      return true;
    }
  }
  return false;
}

}  // namespace ondalyre
