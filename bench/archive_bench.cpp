// Archives in memory: listing a ZIP of many members (members per second and
// archive bytes per second), and reading one 1 MiB member through each
// decoder (unpacked bytes per second): stored, inflate, explode, the LZH
// methods, tar (seekable and gzip-compressed) and the mail encodings.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "streams/archive.h"
#include "support/archive_builder.h"
#include "support/deflate_bytes.h"

namespace ondalyre {
namespace {

using test::Bytes;

// One block of 1 MiB (1 << 20 bytes) made on the first call and kept until exit, so each archive
// kind packs the same data and reading can be checked against song().size().
const Bytes& song() {
  static const Bytes data = test::sample_data(1 << 20, 77);
  return data;
}

// The callers hand in buffers that outlive the stream: the local zip of the listing benchmark and
// the static entries of kinds().
StreamPtr over(const Bytes& bytes) {
  return open_memory_stream(bytes.data(), static_cast<long>(bytes.size()), false);
}

void BM_ArchiveListZip(benchmark::State& state) {
  std::vector<test::ZipMember> members;
  for (int i = 0; i < 500; ++i)
    members.push_back({"songs/tune" + std::to_string(i) + ".mid",
                       Bytes(song().begin(), song().begin() + 2000), test::ZIP_STORED});
  // The archive is built before the timed loop, so only opening, listing and freeing it are
  // measured. Its 500 members hold 2000 bytes each, stored without compression.
  const Bytes zip = test::zip_archive(members);
  for (auto _ : state) {
    ArchivePtr archive = archive_from_stream(over(zip), ARCHIVE_ZIP);
    benchmark::DoNotOptimize(archive->entries.size());
  }
  // The 500 must match the number of members pushed above.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 500);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(zip.size()));
}
BENCHMARK(BM_ArchiveListZip);

struct Kind {
  const char* label;
  int kind;
  Bytes bytes;
};

// The table is built whole on the first call, and an entry's position is the benchmark's argument:
// 0 to 3 are ZIP, 4 to 10 LZH, 11 tar, 12 tgz and 13 to 16 mail encodings. Adding or removing an
// entry means changing the DenseRange below as well.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = [] {
    const Bytes& s = song();
    std::vector<Kind> k;
    auto zip = [&](const char* label, int method, bool lit, bool big) {
      k.push_back({label, ARCHIVE_ZIP, test::zip_archive({{"a.mid", s, method, lit, big}})});
    };
    zip("zip stored", test::ZIP_STORED, true, true);
    zip("zip deflate (zlib)", test::ZIP_DEFLATE, true, true);
    zip("zip implode, literal tree, 8K", test::ZIP_IMPLODE, true, true);
    zip("zip implode, no literal tree, 4K", test::ZIP_IMPLODE, false, false);
    for (const char* method : {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lzs-", "-lz5-"}) {
      std::vector<test::LzhMember> m(1);
      m[0] = {"a.mid", s, method, 2};
      k.push_back({method, ARCHIVE_LZH, test::lzh_archive(m)});
    }
    const Bytes tar = test::tar_archive({{"a.mid", s}});
    k.push_back({"tar", ARCHIVE_TAR, tar});
    k.push_back({"tgz (list deflates again)", ARCHIVE_TGZ,
                 test::deflate_bytes(tar.data(), tar.size(), 6, 31)});
    for (const char* encoding : {"base64", "quoted-printable", "X-uuencode", "binhex"})
      k.push_back(
          {encoding, ARCHIVE_MIME, test::bytes_of_text(test::mime_mail({{"a.mid", s, encoding}}))});
    return k;
  }();
  return all;
}

// Reads the member named a.mid once; the kinds that list sequentially
// (gzip-compressed tar) do their listing work in every iteration.
void BM_ArchiveReadMember(benchmark::State& state) {
  const Kind& k = kinds()[static_cast<size_t>(state.range(0))];
  // For every kind but tgz the archive is listed here once, outside the timed loop, so the loop
  // measures only opening and decoding the member. A null here makes the loop list the archive
  // afresh.
  ArchivePtr kept = k.kind == ARCHIVE_TGZ ? nullptr : archive_from_stream(over(k.bytes), k.kind);
  std::vector<unsigned char> buffer(16384);
  for (auto _ : state) {
    // Declared before the member stream, so it is destroyed after it.
    ArchivePtr fresh = kept ? nullptr : archive_from_stream(over(k.bytes), k.kind);
    Archive* archive = kept ? kept.get() : fresh.get();
    StreamPtr member = open_archive_member_name(archive, "a.mid");
    long total = 0;
    int got;
    while ((got = stream_read(member.get(), buffer.data(), 16384)) > 0) total += got;
    // A decoder that stops early would otherwise show too high a rate, because the byte count
    // below assumes all 1048576 bytes each time.
    if (total != static_cast<long>(song().size())) state.SkipWithError("member not read whole");
  }
  // Unpacked bytes are counted, not archive bytes, so the decoders can be compared whatever their
  // compression ratio.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(song().size()));
  state.SetLabel(k.label);
}
BENCHMARK(BM_ArchiveReadMember)->DenseRange(0, 16);

}  // namespace
}  // namespace ondalyre
