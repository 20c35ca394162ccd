// Reading a ZIP file's central directory from its end record.
#include "streams/zip_central_directory.h"

#include <algorithm>
#include <cstdio>

#include "core/byte_order.h"

namespace ondalyre {
namespace {

constexpr long kEndRecordSize = 22;
constexpr long kCentralHeaderSize = 46;
constexpr long kMaxComment = 65535;

// Up to n bytes from the stream's place, as they come (never more than
// the stream holds, whatever n says).
std::vector<unsigned char> read_bytes(UrlStream* stream, long n) {
  std::vector<unsigned char> out;
  unsigned char block[4096];
  while (static_cast<long>(out.size()) < n) {
    const long want = std::min<long>(n - static_cast<long>(out.size()), sizeof block);
    const int got = stream_read_full(stream, block, static_cast<int>(want));
    if (got <= 0) break;
    out.insert(out.end(), block, block + got);
  }
  return out;
}

// Where the central directory starts and how long it is, from the end
// record; false when there is no end record.
bool find_directory(UrlStream* stream, long* start, long* size) {
  if (stream_seek(stream, 0, SEEK_END) == -1) return false;
  const long length = stream_tell(stream);
  if (length < kEndRecordSize) return false;
  const long tail_start = length - std::min(length, kEndRecordSize + kMaxComment);
  if (stream_seek(stream, tail_start, SEEK_SET) == -1) return false;
  const std::vector<unsigned char> tail = read_bytes(stream, length - tail_start);
  for (long at = static_cast<long>(tail.size()) - kEndRecordSize; at >= 0; --at) {
    const unsigned char* record = tail.data() + at;
    if (load_le32(record) != ZIP_END_RECORD) continue;
    if (at + kEndRecordSize + load_le16(record + 20) > static_cast<long>(tail.size())) continue;
    // Counted back from the end record, so that bytes in front of the
    // archive do not move it.
    const long record_at = tail_start + at;
    *size = static_cast<long>(load_le32(record + 12));
    if (*size > record_at) return false;
    *start = record_at - *size;
    return true;
  }
  return false;
}

}  // namespace

std::vector<ZipCentralEntry> read_zip_central_directory(UrlStream* stream) {
  std::vector<ZipCentralEntry> entries;
  if (!stream->has_seek) return entries;
  const long here = stream_tell(stream);
  long start = 0;
  long size = 0;
  if (here >= 0 && find_directory(stream, &start, &size) &&
      stream_seek(stream, start, SEEK_SET) != -1) {
    const std::vector<unsigned char> directory = read_bytes(stream, size);
    const long length = static_cast<long>(directory.size());
    long at = 0;
    while (at + kCentralHeaderSize <= length) {
      const unsigned char* header = directory.data() + at;
      if (load_le32(header) != ZIP_CENTRAL_HEADER) break;
      const long name_length = load_le16(header + 28);
      const long next =
          at + kCentralHeaderSize + name_length + load_le16(header + 30) + load_le16(header + 32);
      if (at + kCentralHeaderSize + name_length > length) break;
      ZipCentralEntry entry;
      entry.name.assign(reinterpret_cast<const char*>(header + kCentralHeaderSize),
                        static_cast<size_t>(name_length));
      entry.compsize = load_le32(header + 20);
      entry.origsize = load_le32(header + 24);
      entries.push_back(std::move(entry));
      at = next;
    }
  }
  if (here < 0 || stream_seek(stream, here, SEEK_SET) == -1) entries.clear();
  return entries;
}

ZipCentralEntry* take_zip_central_entry(std::vector<ZipCentralEntry>& entries,
                                        const std::string& name) {
  for (ZipCentralEntry& entry : entries) {
    if (entry.taken || entry.name != name) continue;
    entry.taken = true;
    return &entry;
  }
  return nullptr;
}

}  // namespace ondalyre
