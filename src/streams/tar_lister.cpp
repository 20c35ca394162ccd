// The tar lister: 512-byte headers ("ustar" at offset 257), each followed by
// its data rounded up to a block. Members of a stream that cannot seek are
// kept deflate-compressed in memory.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "streams/archive_listers.h"

namespace ondalyre {
namespace {

constexpr int kBlock = 512;

// The octal number of a header field: leading non-digits skipped, stops at
// the first non-digit; -1 when it does not fit.
long octal_field(const unsigned char* field, int width) {
  int i = 0;
  while (i < width && (field[i] < '0' || field[i] > '7')) ++i;
  long value = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > (0x7FFFFFFFL >> 3)) return -1;
    value = value << 3 | (field[i] - '0');
  }
  return value;
}

std::string text_field(const unsigned char* field, size_t width) {
  const auto* end = static_cast<const unsigned char*>(std::memchr(field, 0, width));
  return std::string(reinterpret_cast<const char*>(field),
                     end ? static_cast<size_t>(end - field) : width);
}

// Deflates up to n bytes of the stream at level 6 into a new memory buffer,
// a block at a time; the bytes taken, or -1 when the compressor fails.
long deflate_to_buffer(Archive& archive, UrlStream* stream, long n, ChunkBuffer** buffer,
                       long* compressed) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  auto owned = make_or_exit<ChunkBuffer>();
  std::array<unsigned char, 8192> in{};
  std::array<unsigned char, 8192> out{};
  long taken = 0;
  bool ok = true;
  for (;;) {
    int got = 0;
    if (taken < n) {
      got = stream_read_full(stream, in.data(),
                             static_cast<int>(std::min<long>(n - taken, in.size())));
      if (got < 0) got = 0;
    }
    taken += got;
    const bool last = got == 0 || taken >= n;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    int result;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      chunkbuf_append(*owned, out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (!ok || last) break;
  }
  deflateEnd(&z);
  if (!ok) return -1;
  *compressed = static_cast<long>(owned->total);
  *buffer = owned.get();
  archive.buffers.push_back(std::move(owned));
  return taken;
}

}  // namespace

void list_tar(Archive& archive, UrlStream* stream) {
  std::array<unsigned char, kBlock> header{};
  std::string long_name;  // a GNU long-name record names the next member
  bool first = true;
  for (;;) {
    if (!read_exact(stream, header.data(), kBlock)) return;
    if (first && header[0] == 0 && header[128] != 0) {
      // A 128-byte prefix stands before the archive.
      std::memmove(header.data(), header.data() + 128, kBlock - 128);
      if (!read_exact(stream, header.data() + kBlock - 128, 128)) return;
      if (std::memcmp(header.data() + 257, "ustar", 5) != 0) return;
    }
    first = false;
    if (header[0] == 0 || std::memcmp(header.data() + 257, "ustar", 5) != 0) return;

    const long size = octal_field(header.data() + 124, 12);
    if (size < 0) return;
    std::string name = text_field(header.data(), 100);
    const std::string prefix = text_field(header.data() + 345, 155);
    if (!prefix.empty() && std::memcmp(header.data() + 257, "ustar\0", 6) == 0)
      name.insert(0, 1, '/').insert(0, prefix);
    const long padded = (size + kBlock - 1) / kBlock * kBlock;
    const unsigned char type = header[156];

    if (type == 'L' && size > 0 && size < 4096) {
      // The next member's full name.
      std::string text(static_cast<size_t>(padded), '\0');
      if (!read_exact(stream, text.data(), static_cast<int>(padded))) return;
      long_name = text.substr(0, std::min(text.find('\0'), static_cast<size_t>(size)));
      continue;
    }
    if (!long_name.empty()) {
      name = long_name;
      long_name.clear();
    }
    const bool regular = type == '0' || type == '\0' || type == '7';
    const bool directory = size == 0 && !name.empty() && name.back() == '/';
    if (!regular || directory || name.empty()) {
      // Directories, links and extended headers hold no member.
      if (!skip_exact(archive, stream, padded)) return;
      continue;
    }

    if (archive.mode == ARCHIVE_SEEKABLE) {
      ArchiveEntry* entry = archive_add_entry(archive, name.c_str(), ARCHIVEC_STORED);
      entry->source_kind = ARCHIVE_SOURCE_OFFSET;
      entry->offset = stream_tell(stream);
      entry->compsize = entry->origsize = size;
      if (!skip_exact(archive, stream, padded)) return;
    } else {
      ChunkBuffer* buffer = nullptr;
      long compressed = 0;
      const long taken = deflate_to_buffer(archive, stream, size, &buffer, &compressed);
      if (taken < 0) return;
      ArchiveEntry* entry = archive_add_entry(archive, name.c_str(), ARCHIVEC_DEFLATE);
      entry->source_kind = ARCHIVE_SOURCE_MEMORY;
      entry->buffer = buffer;
      entry->compsize = compressed;
      entry->origsize = taken;
      if (taken < size) return;  // the archive ended inside the member
      if (!skip_exact(archive, stream, padded - size)) return;
    }
  }
}

}  // namespace ondalyre
