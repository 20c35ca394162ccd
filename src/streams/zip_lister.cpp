// The ZIP lister: the local file headers, one after another.
#include <array>
#include <string>

#include "core/byte_order.h"
#include "streams/archive_listers.h"

namespace ondalyre {
namespace {

// ZIP numbers are little-endian: the bytes "P", "K", 3, 4 load as 0x04034B50.
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kSpanMarker = 0x08074B50;
constexpr int kMaxName = 510;

// The compression code of a ZIP method; false for a method outside the table.
bool zip_code(uint32_t method, uint32_t flags, int* code) {
  // Methods 1 to 5 and the four implode variants are reached by adding to a base code, so those
  // ARCHIVEC_ values must stay consecutive.
  switch (method) {
    case 0:
      *code = ARCHIVEC_STORED;
      return true;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      *code = ARCHIVEC_SHRINK + static_cast<int>(method) - 1;
      return true;
    case 6: {
      // Flags 6 add 0 to the base code, 4 adds 1, 2 adds 2 and 0 adds 3.
      const bool literal_tree = flags & 4;
      const bool window_8k = flags & 2;
      *code = ARCHIVEC_IMPLODE + (literal_tree ? 0 : 2) + (window_8k ? 0 : 1);
      return true;
    }
    case 7:
      *code = ARCHIVEC_TOKENIZE;
      return true;
    case 8:
      *code = ARCHIVEC_DEFLATE;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Walks the archive front to back. A short read, an unknown method or an overlong name ends the
// walk, and the entries added so far stay. The central directory after the last file has another
// signature, so it ends the walk too.
void list_zip(Archive& archive, UrlStream* stream) {
  bool first = true;
  for (;;) {
    std::array<unsigned char, 26> head{};
    unsigned char sig[4];
    if (!read_exact(stream, sig, 4)) return;
    long base = 4;
    uint32_t signature = load_le32(sig);
    if (signature == kSpanMarker) {
      unsigned char more[20];
      if (!read_exact(stream, more, 20)) return;
      signature = load_le32(more + 16);
      base = 24;
    }
    if (first && sig[0] == '0' && signature != kLocalHeader) {
      // A 128-byte prefix stands before the archive.
      if (!skip_exact(archive, stream, 128 - base)) return;
      first = false;
      continue;
    }
    first = false;
    if (signature != kLocalHeader) return;
    if (!read_exact(stream, head.data(), 26)) return;
    // `head` starts after the 4-byte signature, so an index is the ZIP header offset minus 4: the
    // flags at offset 6 are head[2].
    const uint32_t flags = load_le16(&head[2]);
    int code;
    if (!zip_code(load_le16(&head[4]), flags, &code)) return;
    const uint32_t compsize = load_le32(&head[14]);
    const uint32_t origsize = load_le32(&head[18]);
    const int name_length = static_cast<int>(load_le16(&head[22]));
    const int extra_length = static_cast<int>(load_le16(&head[24]));
    if (name_length > kMaxName) return;
    std::string name(static_cast<size_t>(name_length), '\0');
    if (!read_exact(stream, name.data(), name_length)) return;
    // Cuts the name at an embedded NUL.
    name.resize(std::char_traits<char>::length(name.c_str()));
    // The extra field is passed before the directory test, because a directory's header may carry
    // one too.
    if (!skip_exact(archive, stream, extra_length)) return;
    // With a compressed size of 0 no data follows, so the next header can be read at once.
    const bool directory =
        compsize == 0 && !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (directory || name.empty()) continue;

    ArchiveEntry* entry = archive_add_entry(archive, name.c_str(), code);
    entry->compsize = static_cast<long>(compsize);
    entry->origsize = static_cast<long>(origsize);
    if (!take_entry_bytes(archive, stream, entry)) return;
  }
}

}  // namespace ondalyre
