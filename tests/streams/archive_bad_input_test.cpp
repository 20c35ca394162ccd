// Archives that are cut, corrupt or lie about their sizes and names: listing
// stops quietly with what it found, members end early or with an error, and
// nothing is read outside the data or allocated for a size the data does not
// back (the sanitizer build watches the reads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/archive.h"
#include "streams/archive_test_util.h"
#include "support/deflate_bytes.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

using test::Bytes;

constexpr long kReadBound = 1 << 22;

// Lists the bytes and reads every member to its end (at most kReadBound in
// all); the number of members.
int list_and_read(const Bytes& bytes, int kind, bool seekable) {
  ArchivePtr archive = test::archive_of(bytes, kind, seekable);
  if (!archive) return -1;
  long total = 0;
  char buffer[4096];
  const int count = static_cast<int>(archive->entries.size());
  for (int i = 0; i < count; ++i) {
    StreamPtr member = open_archive_member_index(archive.get(), i);
    if (!member) continue;
    int got;
    while ((got = stream_read(member.get(), buffer, sizeof buffer)) > 0) {
      total += got;
      if (total > kReadBound) {
        ADD_FAILURE() << "member " << i << " does not end";
        return count;
      }
    }
  }
  return count;
}

struct Sample {
  const char* label;
  int kind;
  Bytes bytes;
};

std::vector<Sample> samples() {
  const Bytes song = test::sample_data(3000, 41);
  const Bytes text = test::bytes_of_text("bank 0\n0 piano.pat\n");
  std::vector<test::LzhMember> lzh(5);
  lzh[0] = {"a.mid", song, "-lh5-", 0};
  lzh[1] = {"b.mid", song, "-lz5-", 1, 'M', "SUB"};
  lzh[2] = {"c.mid", song, "-lh6-", 2, 'U', "x/y"};
  lzh[3] = {"d.mid", song, "-lzs-", 2};
  lzh[4] = {"e.mid", song, "-lh1-", 1, 'U'};
  const Bytes tar = test::tar_archive({{"a.mid", song}, {"b.cfg", text}});
  const Bytes zip = test::zip_archive({{"a.mid", song, test::ZIP_DEFLATE},
                                       {"b.mid", song, test::ZIP_IMPLODE, true, true},
                                       {"c.mid", song, test::ZIP_IMPLODE, false, false},
                                       {"d.cfg", text, test::ZIP_STORED}});
  return {
      {"tar", ARCHIVE_TAR, tar},
      {"tgz", ARCHIVE_TGZ, test::deflate_bytes(tar.data(), tar.size(), 6, 31)},
      {"zip", ARCHIVE_ZIP, zip},
      {"lzh", ARCHIVE_LZH, test::lzh_archive(lzh)},
      {"mail", ARCHIVE_MIME,
       test::bytes_of_text(test::mime_mail({{"a.mid", song, "base64"},
                                            {"b.mid", song, "quoted-printable"},
                                            {"c.mid", song, "X-uuencode"},
                                            {"d.mid", song, "binhex"},
                                            {"pack.zip", zip, "base64"}}))},
  };
}

TEST(ArchiveBadInputTest, EveryCutListsWhatCameBefore) {
  test::ScriptCtl quiet;
  quiet.install();
  for (const Sample& s : samples()) {
    const int whole = list_and_read(s.bytes, s.kind, true);
    ASSERT_GT(whole, 0) << s.label;
    int previous = 0;
    for (size_t keep = 0; keep < s.bytes.size(); keep += keep < 600 ? 1 : 53) {
      SCOPED_TRACE(std::string(s.label) + " cut at " + std::to_string(keep));
      const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<long>(keep));
      const int count = list_and_read(cut, s.kind, true);
      list_and_read(cut, s.kind, false);
      EXPECT_LE(count, whole);
      // A longer piece never lists fewer members (the mail lister may see a
      // cut attachment as no archive, and the tar inside gzip needs whole
      // blocks).
      if (s.kind != ARCHIVE_MIME && s.kind != ARCHIVE_TGZ) {
        EXPECT_GE(count, previous);
      }
      previous = std::max(previous, count);
    }
  }
}

TEST(ArchiveBadInputTest, CorruptBytesEndQuietly) {
  test::ScriptCtl quiet;
  quiet.install();
  for (const Sample& s : samples()) {
    uint32_t random = 12345;
    for (int trial = 0; trial < 300; ++trial) {
      Bytes bad = s.bytes;
      for (int k = 0; k < 1 + trial % 4; ++k) {
        random = random * 1103515245u + 12345u;
        // Headers come first: most flips land in the first kilobyte.
        const size_t span = trial % 3 == 0 ? bad.size() : std::min<size_t>(bad.size(), 1024);
        bad[(random >> 8) % span] ^= static_cast<uint8_t>(1 + (random >> 24) % 255);
      }
      SCOPED_TRACE(std::string(s.label) + " trial " + std::to_string(trial));
      list_and_read(bad, s.kind, trial % 2 == 0);
    }
  }
}

TEST(ArchiveBadInputTest, DeclaredSizesThatLie) {
  test::ScriptCtl quiet;
  quiet.install();
  const Bytes song = test::sample_data(2000, 43);
  struct Case {
    const char* label;
    int kind;
    Bytes bytes;
    size_t first_member_at_most;
  };
  std::vector<test::LzhMember> lzh(1);
  lzh[0] = {"a.mid", song, "-lh5-", 2};
  lzh[0].declared_packed = 0x7FFFFFF0;
  std::vector<test::LzhMember> lzh_short(1);
  lzh_short[0] = {"a.mid", song, "-lh0-", 1};
  lzh_short[0].declared_packed = 10;
  const Case cases[] = {
      {"zip stored size huge", ARCHIVE_ZIP,
       test::zip_archive({{"a.mid", song, test::ZIP_STORED, true, true, 0x7FFFFFF0, 0x7FFFFFF0}}),
       song.size() + 200},
      {"zip unpacked size huge", ARCHIVE_ZIP,
       test::zip_archive({{"a.mid", song, test::ZIP_IMPLODE, true, true, -1, 0x7FFFFFF0}}),
       song.size() + 1000},
      {"zip stored size short", ARCHIVE_ZIP,
       test::zip_archive({{"a.mid", song, test::ZIP_STORED, true, true, 100, -1}}), 100},
      {"tar size huge", ARCHIVE_TAR, test::tar_archive({{"a.mid", song, '0', 0x7FFFFFF0}}),
       song.size() + 2048},
      {"lzh packed size huge", ARCHIVE_LZH, test::lzh_archive(lzh), song.size()},
      {"lzh packed size short", ARCHIVE_LZH, test::lzh_archive(lzh_short), 10},
  };
  for (const Case& c : cases) {
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (seekable ? ", seekable" : ", sequential"));
      ArchivePtr archive = test::archive_of(c.bytes, c.kind, seekable);
      ASSERT_NE(archive, nullptr);
      ASSERT_GE(archive->entries.size(), 1u);
      const std::string got = test::member_text(archive.get(), 0);
      EXPECT_LE(got.size(), c.first_member_at_most);
    }
  }
}

TEST(ArchiveBadInputTest, BrokenHeadersEndTheListing) {
  const Bytes song = test::sample_data(500, 44);
  // A ZIP name longer than 510 bytes, and a method outside the table.
  Bytes long_name = test::zip_archive({{std::string(600, 'n'), song}});
  EXPECT_EQ(test::archive_of(long_name, ARCHIVE_ZIP)->entries.size(), 0u);
  Bytes odd_method = test::zip_archive({{"a.mid", song, 99}, {"b.mid", song}});
  EXPECT_EQ(test::archive_of(odd_method, ARCHIVE_ZIP)->entries.size(), 0u);
  // An LZH extended header of size 1, and an unknown level.
  std::vector<test::LzhMember> m(1);
  m[0] = {"a.mid", song, "-lh0-", 2};
  Bytes lzh = test::lzh_archive(m);
  lzh[24] = 1;
  lzh[25] = 0;
  EXPECT_EQ(test::archive_of(lzh, ARCHIVE_LZH)->entries.size(), 0u);
  lzh = test::lzh_archive(m);
  lzh[20] = 7;
  EXPECT_EQ(test::archive_of(lzh, ARCHIVE_LZH)->entries.size(), 0u);
  // A tar size field of non-digits reads as 0 (an empty member).
  Bytes tar = test::tar_archive({{"a.mid", song}});
  std::memset(&tar[124], 'z', 11);
  ArchivePtr archive = test::archive_of(tar, ARCHIVE_TAR);
  ASSERT_EQ(archive->entries.size(), 1u);
  EXPECT_EQ(archive_entry(archive.get(), 0)->compsize, 0);
  EXPECT_EQ(test::member_text(archive.get(), 0), "<null>");
}

TEST(ArchiveBadInputTest, DeeplyNestedMultipartsAndLongLines) {
  const Bytes song = test::sample_data(800, 45);
  std::string mail = "Content-Type: multipart/mixed; boundary=\"b0\"\n\n";
  for (int i = 1; i < 5000; ++i)
    mail += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=\"b" +
            std::to_string(i) + "\"\n\n";
  mail +=
      "--b4999\nContent-Disposition: attachment; filename=\"deep.mid\"\n"
      "Content-Transfer-Encoding: base64\n\n" +
      test::base64_text(song);
  // A header line far longer than a line may be, and one continued for long.
  mail += "--b4999\nContent-Type: text/plain; name=\"" + std::string(20000, 'x') + "\"\n";
  mail += "Content-Disposition: attachment;\n";
  for (int i = 0; i < 2000; ++i) mail += "\tfilename=\"long.mid\"\n";
  mail += "\n" + std::string(30000, 'y') + "\n--b4999--\n";
  ArchivePtr archive = test::archive_of(test::bytes_of_text(mail), ARCHIVE_MIME);
  ASSERT_NE(archive, nullptr);
  ASSERT_GE(archive->entries.size(), 1u);
  // The attachment at the bottom is found, whole.
  bool found = false;
  for (int i = 0; i < static_cast<int>(archive->entries.size()); ++i) {
    if (std::string(archive_entry(archive.get(), i)->name) != "deep.mid") continue;
    found = true;
    EXPECT_EQ(test::member_text(archive.get(), i), test::text_of(song));
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ondalyre
