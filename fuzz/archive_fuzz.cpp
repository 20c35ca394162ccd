// Fuzzes the archive listers and member streams. The first input byte picks
// the kind (low three bits: tar, gzip-compressed tar, ZIP, LZH, mail) and
// whether the archive stream can seek (bit 3); the rest is the archive. Every
// member is opened and read, up to a bound on the total output, and a member
// is looked up again by its own escaped name.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "streams/archive.h"
#include "streams/url_stream.h"
#include "streams/wildcard.h"

using namespace ondalyre;

namespace {

constexpr long kMaxOutput = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::reset_reader_state();
  static const int kinds[] = {ARCHIVE_TAR, ARCHIVE_TGZ, ARCHIVE_ZIP, ARCHIVE_LZH, ARCHIVE_MIME};
  const int kind = kinds[(data[0] & 7) % 5];
  const bool seekable = data[0] & 8;
  StreamPtr stream = seekable ? open_memory_stream(data + 1, static_cast<long>(size - 1), false)
                              : fuzz::one_way_stream(data + 1, size - 1);
  ArchivePtr archive = archive_from_stream(std::move(stream), kind);
  if (!archive) return 0;
  long total = 0;
  std::vector<unsigned char> buffer(4096);
  const int count = static_cast<int>(archive->entries.size());
  for (int index = 0; index < count && total < kMaxOutput; ++index) {
    StreamPtr member = open_archive_member_index(archive.get(), index);
    if (!member) continue;
    int got;
    while (total < kMaxOutput && (got = stream_read(member.get(), buffer.data(), 4096)) > 0)
      total += got;
    stream_tell(member.get());
  }
  if (!archive->entries.empty())
    archive_find_member(archive.get(), wildcard_escape(archive->entries.back()->name).c_str());
  return 0;
}
