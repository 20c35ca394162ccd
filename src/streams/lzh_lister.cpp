// The LZH lister: LHA headers of levels 0, 1 and 2 with their extended
// headers, each followed by the member's packed data.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "streams/archive_listers.h"

namespace ondalyre {
namespace {

// Walks an LZH archive from header to header and adds an entry for each member that has a path and
// is not an LZH_LHD one. list_lzh reads a common 22-byte start, branches on the level byte, and
// lets read_extended_headers replace the name and supply the directory. The joined path is then
// normalised by the system ID. The stream is read forwards, so the lengths must add up exactly for
// the next header to be found; a broken or cut header ends the listing with the earlier entries
// kept.
int method_index(const unsigned char* id) {
  for (int i = 0; i < 12; ++i)
    if (std::memcmp(id, LZH_METHOD_IDS[i], 5) == 0) return i;
  return -1;
}

// Letter case and separators by the system that wrote the archive.
void normalise_name(std::string& name, int os_id) {
  switch (os_id) {
    case 'M':
      for (char& c : name) {
        if (c == '\\') c = '/';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      break;
    case 'm':
      for (char& c : name) {
        if (c == ':')
          c = '/';
        else if (c == '/')
          c = ':';
      }
      break;
    case 'H':
    case 'U':
      break;
    // Only a path without any lower-case letter is lowered: README.TXT becomes readme.txt, while
    // ReadMe.TXT keeps its case.
    default: {
      bool has_lower = false;
      for (char& c : name) {
        if (c == '\\') c = '/';
        if (std::islower(static_cast<unsigned char>(c))) has_lower = true;
      }
      if (!has_lower)
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    }
  }
}

// Reads the extended headers starting with one of `size` bytes; fills the
// name and directory. The total of their sizes, or -1 when they are broken.
long read_extended_headers(UrlStream* stream, uint32_t size, std::string* name,
                           std::string* directory) {
  long total = 0;
  std::vector<unsigned char> data;
  while (size != 0) {
    // The size counts the type byte, the body and the two-byte size of the next header, so 3 is
    // the least; 8 means a 5-byte body.
    if (size < 3) return -1;
    data.resize(size);  // at most 64 KB: the size is a 16-bit field
    if (!read_exact(stream, data.data(), static_cast<int>(size))) return -1;
    total += size;
    const unsigned char type = data[0];
    const size_t length = size - 3;
    const unsigned char* body = data.data() + 1;
    if (type == 1) {
      *name = std::string(reinterpret_cast<const char*>(body), length);
    } else if (type == 2) {
      std::string dir(reinterpret_cast<const char*>(body), length);
      for (char& c : dir)
        if (static_cast<unsigned char>(c) == 0xFF || c == '\\') c = '/';
      *directory = dir;
    }
    size = load_le16(data.data() + size - 2);
  }
  return total;
}

}  // namespace

void list_lzh(Archive& archive, UrlStream* stream) {
  bool first = true;
  for (;;) {
    int size_byte = stream_getc(stream);
    if (size_byte < 0) return;
    // Zero ends the archive, except as the very first byte, where 127 more bytes complete the
    // prefix.
    if (size_byte == 0) {
      if (!first) return;
      // A 128-byte prefix stands before the archive.
      if (!skip_exact(archive, stream, 127)) return;
      first = false;
      continue;
    }
    first = false;
    unsigned char head[26];
    head[0] = static_cast<unsigned char>(size_byte);
    if (!read_exact(stream, head + 1, 21)) return;
    const int method = method_index(head + 2);
    long packed = static_cast<long>(load_le32(head + 7));
    const long original = static_cast<long>(load_le32(head + 11));
    const int level = head[20];
    std::string name;
    std::string directory;
    int os_id = 0;

    if (level == 0 || level == 1) {
      const int name_length = head[21];
      name.resize(static_cast<size_t>(name_length));
      if (!read_exact(stream, name.data(), name_length)) return;
      // The size byte leaves out the first two header bytes and 22 are already read, hence the 20:
      // a size of 37 with a 12-byte name leaves 5. The result is at most 235, so it fits in tail.
      const int rest = size_byte - 20 - name_length;  // bytes after the name
      if (level == 0) {
        if (rest != 0 && rest != 2 && rest < 3) return;
        unsigned char tail[256];
        if (!read_exact(stream, tail, rest)) return;
        if (rest >= 3) os_id = tail[2];
      } else {
        if (rest < 5) return;
        unsigned char tail[256];
        if (!read_exact(stream, tail, rest)) return;
        os_id = tail[2];
        const long extended =
            read_extended_headers(stream, load_le16(tail + rest - 2), &name, &directory);
        if (extended < 0) return;
        // The level 1 packed size includes the extended headers: 1000 with 40 bytes of them leaves
        // 960 of data.
        packed -= extended;
        if (packed < 0) return;
      }
    } else if (level == 2) {
      const long total = static_cast<long>(load_le16(head));
      if (!read_exact(stream, head + 22, 4)) return;
      os_id = head[23];
      const long extended = read_extended_headers(stream, load_le16(head + 24), &name, &directory);
      if (extended < 0) return;
      const long consumed = 26 + extended;  // the fixed part and the extended headers
      if (consumed > total) return;
      // The total may include padding: 60 with 30 extended bytes leaves 4 to skip before the data.
      if (!skip_exact(archive, stream, total - consumed)) return;
    } else {
      return;
    }
    if (method < 0) return;
    // Cuts the name at its first NUL, before the directory goes in front.
    name.resize(std::char_traits<char>::length(name.c_str()));
    if (!directory.empty()) {
      if (directory.back() != '/') directory += '/';
      name.insert(0, directory);
    }
    normalise_name(name, os_id);

    if (method == LZH_LHD || name.empty()) {
      if (!skip_exact(archive, stream, packed)) return;
      continue;
    }
    // The table index becomes part of the entry's code, so LZH_METHOD_IDS must keep the order of
    // the LZH_* numbers.
    ArchiveEntry* entry = archive_add_entry(archive, name.c_str(), ARCHIVEC_LZH + method);
    entry->compsize = packed;
    entry->origsize = original;
    if (!take_entry_bytes(archive, stream, entry)) return;
  }
}

}  // namespace ondalyre
