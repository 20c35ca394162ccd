// The ZIP lister: the local file headers, one after another. A member whose
// sizes follow its data (written to a pipe) takes them from the central
// directory when the stream can seek, else from the data descriptor found
// after its data.
#include <array>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/byte_order.h"
#include "streams/archive_listers.h"
#include "streams/zip_central_directory.h"

namespace ondalyre {
namespace {

constexpr uint32_t kLocalHeader = 0x04034B50;
// Begins a data descriptor after a member's data, and a split archive.
constexpr uint32_t kDescriptor = 0x08074B50;
constexpr uint32_t kSizesFollow = 8;  // flag bit 3: sizes in a descriptor after the data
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

// Where a member whose sizes follow its data ends: its data, up to a data
// descriptor (signature optional) whose stored size is the count of bytes
// before it and which is followed by another header or the end of the
// stream. The bytes are read one at a time and kept, since where they end
// is known only afterwards.
struct ScannedMember {
  std::vector<unsigned char> bytes;  // data, then the descriptor and what followed
  uint32_t compsize = 0;
  uint32_t origsize = 0;
  uint32_t next_signature = 0;  // the header after it, already read; 0 at the end
};

bool is_header(uint32_t signature) {
  return signature == kLocalHeader || signature == ZIP_CENTRAL_HEADER ||
         signature == ZIP_END_RECORD;
}

// Whether the last `descriptor` bytes of the kept ones, followed by the
// `after` bytes, end the data with a descriptor of that size (16 with the
// signature, 12 without).
bool descriptor_ends(ScannedMember& m, size_t descriptor, size_t after) {
  const size_t n = m.bytes.size();
  if (n < descriptor + after) return false;
  const size_t data = n - descriptor - after;
  const unsigned char* d = m.bytes.data() + data;
  if (descriptor == 16) {
    if (load_le32(d) != kDescriptor) return false;
    d += 4;
  }
  if (load_le32(d + 4) != data) return false;
  if (after && !is_header(load_le32(d + 12))) return false;
  m.compsize = static_cast<uint32_t>(data);
  m.origsize = load_le32(d + 8);
  m.next_signature = after ? load_le32(d + 12) : 0;
  m.bytes.resize(data);
  return true;
}

bool scan_member(UrlStream* stream, ScannedMember* m) {
  for (;;) {
    const int c = stream_getc(stream);
    if (c < 0) return descriptor_ends(*m, 16, 0) || descriptor_ends(*m, 12, 0);
    m->bytes.push_back(static_cast<unsigned char>(c));
    if (descriptor_ends(*m, 16, 4) || descriptor_ends(*m, 12, 4)) return true;
  }
}

// The scanned data as the entry's bytes: found again at its offset when the
// stream can seek, else kept in memory.
void keep_scanned_bytes(Archive& archive, ArchiveEntry* entry, const ScannedMember& m,
                        long offset) {
  if (archive.mode == ARCHIVE_SEEKABLE) {
    entry->source_kind = ARCHIVE_SOURCE_OFFSET;
    entry->offset = offset;
    return;
  }
  auto buffer = make_or_exit<ChunkBuffer>();
  chunkbuf_append(*buffer, m.bytes.data(), m.bytes.size());
  entry->source_kind = ARCHIVE_SOURCE_MEMORY;
  entry->buffer = buffer.get();
  archive.buffers.push_back(std::move(buffer));
}

// Steps over the data descriptor after a member whose sizes came from
// elsewhere: CRC-32 and the two sizes, after the signature when it is there.
bool skip_descriptor(Archive& archive, UrlStream* stream) {
  unsigned char first[4];
  if (!read_exact(stream, first, 4)) return false;
  return skip_exact(archive, stream, load_le32(first) == kDescriptor ? 12 : 8);
}

}  // namespace

void list_zip(Archive& archive, UrlStream* stream) {
  const bool seekable = archive.mode == ARCHIVE_SEEKABLE && stream->has_seek;
  std::vector<ZipCentralEntry> central;
  bool central_read = false;
  uint32_t pending = 0;  // a signature read already by a scan
  bool first = true;
  for (;;) {
    std::array<unsigned char, 26> head{};
    unsigned char sig[4];
    long base = 4;
    uint32_t signature = pending;
    if (pending) {
      store_le32(sig, pending);
      pending = 0;
    } else {
      if (!read_exact(stream, sig, 4)) return;
      signature = load_le32(sig);
    }
    if (signature == kDescriptor) {  // a spanning marker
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
    const uint32_t flags = load_le16(&head[2]);
    int code;
    if (!zip_code(load_le16(&head[4]), flags, &code)) return;
    uint32_t compsize = load_le32(&head[14]);
    uint32_t origsize = load_le32(&head[18]);
    const int name_length = static_cast<int>(load_le16(&head[22]));
    const int extra_length = static_cast<int>(load_le16(&head[24]));
    if (name_length > kMaxName) return;
    std::string name(static_cast<size_t>(name_length), '\0');
    if (!read_exact(stream, name.data(), name_length)) return;
    name.resize(std::char_traits<char>::length(name.c_str()));
    if (!skip_exact(archive, stream, extra_length)) return;

    // Sizes that follow the data: from the central directory when the
    // stream can seek to it, else found by reading up to the descriptor.
    const bool sizes_follow = flags & kSizesFollow;
    const long data_offset = seekable ? stream_tell(stream) : -1;
    ScannedMember scanned;
    bool was_scanned = false;
    if (sizes_follow) {
      if (seekable && !central_read) {
        central = read_zip_central_directory(stream);
        central_read = true;
      }
      if (ZipCentralEntry* known = take_zip_central_entry(central, name)) {
        compsize = known->compsize;
        origsize = known->origsize;
      } else if (compsize == 0) {
        if (!scan_member(stream, &scanned)) return;
        compsize = scanned.compsize;
        origsize = scanned.origsize;
        pending = scanned.next_signature;
        was_scanned = true;
      }
    }

    const bool last = was_scanned && !pending;  // the stream ended with it
    const bool directory =
        compsize == 0 && !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (directory || name.empty()) {
      if (last || (sizes_follow && !was_scanned && !skip_descriptor(archive, stream))) return;
      continue;
    }

    ArchiveEntry* entry = archive_add_entry(archive, name.c_str(), code);
    entry->compsize = static_cast<long>(compsize);
    entry->origsize = static_cast<long>(origsize);
    if (was_scanned) {
      keep_scanned_bytes(archive, entry, scanned, data_offset);
      if (last) return;
      continue;
    }
    if (!take_entry_bytes(archive, stream, entry)) return;
    if (sizes_follow && !skip_descriptor(archive, stream)) return;
  }
}

}  // namespace ondalyre
