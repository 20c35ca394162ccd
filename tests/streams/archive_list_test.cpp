// Names: archive kinds and the archive#member form, the wildcard matcher,
// the archive list behind open_file, and the expansion of names given by the
// user into one name per member.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "streams/archive.h"
#include "streams/archive_list.h"
#include "streams/archive_test_util.h"
#include "streams/file_open.h"
#include "streams/wildcard.h"
#include "support/deflate_bytes.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

using test::Bytes;
using test::text_of;

// The kind follows from the ending of the part before the "#", case ignored, or from a prefix such
// as "mail:" or "dir:", or from a trailing slash. The ending needs its dot, so "zip" alone is no
// archive, and it must be complete, so "pack.zipper" is none either.
TEST(ArchiveNameTest, KindsByName) {
  struct Case {
    const char* name;
    int kind;
  };
  const Case cases[] = {
      {"songs.tar", ARCHIVE_TAR},         {"SONGS.TAR", ARCHIVE_TAR},
      {"songs.tar.gz", ARCHIVE_TGZ},      {"songs.TGZ", ARCHIVE_TGZ},
      {"pack.zip", ARCHIVE_ZIP},          {"pack.zip#tune.mid", ARCHIVE_ZIP},
      {"old.lzh", ARCHIVE_LZH},           {"old.LHA#*.mid", ARCHIVE_LZH},
      {"box.mime", ARCHIVE_MIME},         {"mail:inbox", ARCHIVE_MIME},
      {"MIME:inbox#part2", ARCHIVE_MIME}, {"songs/", ARCHIVE_DIR},
      {"dir:songs", ARCHIVE_DIR},         {"songs/#a.mid", ARCHIVE_DIR},
      {"tune.mid", ARCHIVE_NONE},         {"zip", ARCHIVE_NONE},
      {"pack.zipper", ARCHIVE_NONE},      {"-", ARCHIVE_NONE},
      {"tune#1.mid", ARCHIVE_NONE},       {"", ARCHIVE_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(archive_kind_of_name(c.name), c.kind) << c.name;
}

TEST(ArchiveNameTest, MemberNamesSplitAtTheHashAfterTheArchive) {
  struct Case {
    const char* name;
    bool split;
    const char* archive;
    const char* member;
  };
  // The split is at the first "#" that has an archive name before it. In "a#b/pack.zip#c#d.mid"
  // the first one follows "a", which is no archive, so the second one counts and the rest,
  // "c#d.mid", keeps its own "#".
  const Case cases[] = {
      {"pack.zip#tune.mid", true, "pack.zip", "tune.mid"},
      {"a#b/pack.zip#c#d.mid", true, "a#b/pack.zip", "c#d.mid"},
      {"pack.zip#", true, "pack.zip", ""},
      {"mail:box#part2", true, "mail:box", "part2"},
      {"pack.zip", false, "", ""},
      {"tune#1.mid", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string archive, member;
    EXPECT_EQ(split_archive_member_name(c.name, &archive, &member), c.split) << c.name;
    // The two strings are checked only after a split; what they hold otherwise is left open here.
    if (c.split) {
      EXPECT_EQ(archive, c.archive);
      EXPECT_EQ(member, c.member);
    }
  }
}

// There are two kinds of failure. WILDCARD_NO_MATCH means that a character differs at this place,
// while WILDCARD_ABORT means that starting further on cannot help either, as when the name runs
// out before the pattern does.
TEST(WildcardTest, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignore_case;
    int result;
  };
  // A "]" right after the opening bracket and a "-" at the start of a set stand for themselves.
  // "\\x41bc" takes exactly two hex digits, giving "A" and then a plain "bc". The pattern
  // "a[1].mid" fails on its own text because the set [1] wants a "1" where the name has "[".
  const Case cases[] = {
      {"*", "", false, WILDCARD_MATCH},
      {"*.mid", "tune.mid", false, WILDCARD_MATCH},
      // A star that tried every suffix in vain gives up for good.
      {"*.MID", "tune.mid", false, WILDCARD_ABORT},
      {"*.MID", "tune.mid", true, WILDCARD_MATCH},
      {"t?ne.mid", "tune.mid", false, WILDCARD_MATCH},
      {"t?ne.mid", "tne.mid", false, WILDCARD_NO_MATCH},
      {"tune.mid?", "tune.mid", false, WILDCARD_ABORT},
      {"*x*", "abc", false, WILDCARD_ABORT},
      {"[a-c]*", "beta", false, WILDCARD_MATCH},
      {"[!a-c]*", "beta", false, WILDCARD_NO_MATCH},
      {"[]x]", "]", false, WILDCARD_MATCH},
      {"[-x]", "-", false, WILDCARD_MATCH},
      {"[A-C]x", "bx", true, WILDCARD_MATCH},
      {"a\\[1].mid", "a[1].mid", false, WILDCARD_MATCH},
      {"a[1].mid", "a[1].mid", false, WILDCARD_NO_MATCH},
      {"\\x41bc", "Abc", false, WILDCARD_MATCH},
      {"\\*", "*", false, WILDCARD_MATCH},
      {"\\*", "a", false, WILDCARD_NO_MATCH},
      {"*/*.mid", "songs/a.mid", false, WILDCARD_MATCH},
      {"a*b*c*d*e*f", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, WILDCARD_ABORT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name, c.ignore_case), c.result)
        << c.pattern << " / " << c.name;
  // Escaped names match themselves.
  for (const char* name : {"a[1].mid", "what?.mid", "*", "back\\slash"})
    EXPECT_EQ(wildcard_match(wildcard_escape(name).c_str(), name, false), WILDCARD_MATCH) << name;
}

// Exact names come from the archive's name index; the answer must be the
// one a walk with the matcher gives: the first entry whose name matches,
// case ignored.
TEST(ArchiveFindMemberTest, ExactNamesAndPatternsFindTheFirstMatch) {
  // Built in memory without a file; an entry's index is the order in which it was added, here 0 to
  // 5.
  Archive archive;
  for (const char* name : {"Songs/A.MID", "songs/a.mid", "b[1].mid", "x*y", "back\\slash", "z"})
    archive_add_entry(archive, name, ARCHIVEC_STORED);
  struct Case {
    const char* pattern;
    int index;
  };
  // "songs/a.mid" gives 0 and not 1, since the entry that differs only in case comes first.
  // "back/slash" finds the name added with a backslash. "b[1].mid" is a set that would match
  // "b1.mid", so it finds nothing, while its escaped form finds 2. An empty pattern gives the
  // first entry.
  const Case cases[] = {
      {"songs/a.mid", 0},
      {"SONGS/A.MID", 0},
      {"b\\[1\\].mid", 2},
      {"x\\*y", 3},
      {"back/slash", 4},
      {"\\x7a", 5},
      {"z", 5},
      {"missing.mid", -1},
      {"b[1].mid", -1},
      {"*.mid", 0},
      {"?", 5},
      {"*", 0},
      {"", 0},
      {"songs/a.mi", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(archive_find_member(&archive, c.pattern), c.index) << c.pattern;
  // An index names the entry at that place of the list.
  int index = 0;
  // Asking by index must give the same pointers as walking the list. Six entries make 5 the last
  // valid index, so 6 and -1 both give null.
  for (ArchiveEntry* e : archive.entries) EXPECT_EQ(archive_entry(&archive, index++), e);
  EXPECT_EQ(archive_entry(&archive, 6), nullptr);
  EXPECT_EQ(archive_entry(&archive, -1), nullptr);

  // Many members: every one is found at its own place.
  Archive big;
  for (int i = 0; i < 20000; ++i)
    archive_add_entry(big, ("songs/m" + std::to_string(i) + ".mid").c_str(), ARCHIVEC_STORED);
  // Steps of 997 sample 21 places from 0 to 19940. The names are escaped because the function
  // takes a pattern.
  for (int i = 0; i < 20000; i += 997)
    EXPECT_EQ(archive_find_member(
                  &big, wildcard_escape(("songs/m" + std::to_string(i) + ".mid").c_str()).c_str()),
              i);
}

TEST(WildcardTest, LiteralPatternsGiveTheirText) {
  struct Case {
    const char* pattern;
    bool literal;
    std::string text;
  };
  const Case cases[] = {
      {"a.mid", true, "a.mid"}, {"a\\*b", true, "a*b"}, {"\\x41b", true, "Ab"},
      {"a\\", true, "a\\"},     {"a*", false, ""},      {"[ab]", false, ""},
      {"a?", false, ""},        {"*", false, ""},       {"", true, ""},
  };
  for (const Case& c : cases) {
    // Starts with a text in it, so that the empty pattern passes only if the function clears the
    // string.
    std::string text = "old";
    EXPECT_EQ(wildcard_literal(c.pattern, &text), c.literal) << c.pattern;
    if (c.literal) {
      EXPECT_EQ(text, c.text) << c.pattern;
    }
  }
}

// The archive list is shared by the whole process and remembers failures too. It is emptied on
// both sides of each test, so no test sees archives of another or leaves its own behind.
class ArchiveListTest : public ::testing::Test {
 protected:
  void SetUp() override { free_archive_list(); }
  void TearDown() override { free_archive_list(); }
  std::string file(const std::string& name, const Bytes& bytes) {
    return dir.file(name, text_of(bytes));
  }
  // Opens with decompression on and returns the contents, or "<null>" if the file does not open,
  // which keeps a failure apart from an empty member.
  static std::string opened(const std::string& name) {
    OpenedFilePtr f = open_file(name.c_str(), true, 0);
    return f ? test::read_all(f->stream.get()) : "<null>";
  }
  test::FreshSynth synth_;
  test::TempDir dir;
  // The two samples differ in seed and length, so a member mistaken for the other one shows up in
  // a comparison.
  const Bytes song = test::sample_data(5000, 31);
  const Bytes other = test::sample_data(7000, 32);
};

TEST_F(ArchiveListTest, OpenFileFindsMembersIgnoringCase) {
  std::vector<test::LzhMember> members(2);
  members[0] = {"tune.mid", song, "-lh5-"};
  members[1] = {"notes.txt", other, "-lh0-"};
  const std::string lzh = file("songs.lzh", test::lzh_archive(members));
  EXPECT_EQ(opened(lzh + "#tune.mid"), text_of(song));
  EXPECT_EQ(opened(lzh + "#*.MID"), text_of(song));
  EXPECT_EQ(opened(lzh + "#NOTES.TXT"), text_of(other));
  EXPECT_EQ(opened(lzh + "#"), text_of(song));  // the first member
  // Cleared first, so that ENOENT can only have been set by the open that follows.
  errno = 0;
  EXPECT_EQ(opened(lzh + "#missing.mid"), "<null>");
  EXPECT_EQ(errno, ENOENT);
  // The index pointer may be null when only the archive is wanted.
  ASSERT_NE(archive_list_find((lzh + "#notes.txt").c_str(), nullptr), nullptr);
  int index = -1;
  archive_list_find((lzh + "#n*").c_str(), &index);
  EXPECT_EQ(index, 1);
}

TEST_F(ArchiveListTest, MembersAreFoundOnTheSearchPath) {
  file("bank/pack.zip", test::zip_archive({{"tune.mid", song, test::ZIP_DEFLATE}}));
  // The name opened below has no directory, so the archive is reached only through this search
  // directory.
  add_search_dir((dir.path() / "bank").c_str());
  EXPECT_EQ(opened("pack.zip#tune.mid"), text_of(song));
}

TEST_F(ArchiveListTest, AFailedArchiveKeepsItsError) {
  const std::string missing = (dir.path() / "none.zip").string();
  errno = 0;
  EXPECT_EQ(opened(missing + "#a.mid"), "<null>");
  EXPECT_EQ(errno, ENOENT);
  // The failed open left a node in the list, with the error code and no archive. Later lookups are
  // answered from that node without trying the file again, until free_archive_list drops it.
  ArchiveListNode* node = archive_list_find((missing + "#a.mid").c_str(), nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->error, ENOENT);
  EXPECT_EQ(node->archive, nullptr);
  // The file appearing later does not change the answer: the list remembers.
  file("none.zip", test::zip_archive({{"a.mid", song}}));
  EXPECT_EQ(opened(missing + "#a.mid"), "<null>");
  free_archive_list();
  EXPECT_EQ(opened(missing + "#a.mid"), text_of(song));
}

// The tar's end comes before the end of the gzip data, so the listing stops
// short of the trailer: it is read and checked all the same, and an archive
// whose trailer does not match gives none of its members.
TEST_F(ArchiveListTest, AGzipTarWithADamagedTrailerIsRefused) {
  test::ScriptCtl ctl;
  ctl.install();
  const Bytes tar = test::tar_archive({{"tune.mid", song}, {"other.mid", other}});
  const Bytes good = test::deflate_bytes(tar.data(), tar.size(), 6, 31);
  struct Case {
    const char* label;
    // A gzip trailer is eight bytes, four of CRC and then four of length. Counted from the end, 8
    // to 5 are the CRC and 4 to 1 the length, so 7 hits the first and 3 the second.
    size_t from_end;  // the byte changed, counted from the end; 0: none
    const char* damage;
  } cases[] = {
      {"whole", 0, nullptr},
      {"CRC", 7, "CRC mismatch"},
      {"length", 3, "length mismatch"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ctl.clear_calls();
    Bytes bytes = good;
    if (c.from_end) bytes[bytes.size() - c.from_end] ^= 0x21;
    // Each round needs a new file name, because the list would answer for a name it already knows
    // with the result of the earlier round.
    const std::string tgz = file("pack" + std::to_string(n++) + ".tgz", bytes);
    EXPECT_EQ(opened(tgz + "#other.mid"), c.damage ? "<null>" : text_of(other));
    // For the undamaged file the text stops after the opening parenthesis, so a damage message of
    // either kind would be found and fail the count of 0.
    const std::string message = tgz + ": gzip data is damaged (" + (c.damage ? c.damage : "");
    EXPECT_EQ(ctl.messages_containing(message).size(), c.damage ? 1u : 0u);
    ArchiveListNode* node = archive_list_node(tgz.c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->error, c.damage ? EILSEQ : 0);
  }
}

// A ".gz" member is decompressed as a ".gz" file is, whatever holds it and
// however its name is given; its trailer is checked when the file is done.
TEST_F(ArchiveListTest, GzipMembersAreDecompressed) {
  test::ScriptCtl ctl;
  ctl.install();
  const Bytes gz = test::deflate_bytes(song.data(), song.size(), 9, 31);
  Bytes damaged = gz;
  // The eighth byte from the end is the first one of the CRC. The compressed data stays intact, so
  // the fault can be noticed only after all of it has been read.
  damaged[damaged.size() - 8] ^= 0x04;
  std::vector<test::LzhMember> lzh(2);
  lzh[0] = {"tune.mid.gz", gz, "-lh5-"};
  lzh[1] = {"bad.mod.gz", damaged, "-lh0-"};
  struct Case {
    const char* archive;
    Bytes bytes;
  } cases[] = {
      {"pack.zip", test::zip_archive({{"tune.mid.gz", gz, test::ZIP_DEFLATE},
                                      {"bad.mod.gz", damaged, test::ZIP_STORED},
                                      {"plain.mid.gz", other}})},
      {"pack.tar", test::tar_archive({{"tune.mid.gz", gz}, {"bad.mod.gz", damaged}})},
      {"pack.lzh", test::lzh_archive(lzh)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string archive = file(c.archive, c.bytes);
    // "#tune*" does not end in ".gz", so the choice to decompress has to rest on the name of the
    // member found and not on the name asked for.
    for (const char* member : {"#tune.mid.gz", "#TUNE.MID.GZ", "#tune*"})
      EXPECT_EQ(opened(archive + member), text_of(song)) << member;
    // Raw bytes when asked for, and when they are no gzip data.
    OpenedFilePtr raw = open_file((archive + "#tune.mid.gz").c_str(), false, 0);
    ASSERT_TRUE(raw);
    EXPECT_EQ(test::read_all(raw->stream.get()), text_of(gz));
    // The comparison goes through std::string, as == on two char pointers would compare addresses.
    // Only the zip holds the member that is named ".gz" without being gzip data.
    if (c.archive == std::string("pack.zip")) {
      EXPECT_EQ(opened(archive + "#plain.mid.gz"), text_of(other));
    }
    const std::string bad = archive + "#bad.mod.gz";
    OpenedFilePtr file = open_file(bad.c_str(), true, 0);
    ASSERT_TRUE(file);
    char head[64];
    // 64 bytes of 5000 come out without an error, since the trailer has not been reached. It is
    // finish_file that has to get to the end, find the mismatch and return -1.
    EXPECT_EQ(stream_read_full(file->stream.get(), head, sizeof head), 64);
    ctl.clear_calls();
    EXPECT_EQ(finish_file(*file, bad.c_str()), -1);
    EXPECT_EQ(ctl.messages_containing(bad + ": gzip data is damaged (CRC mismatch)").size(), 1u);
  }
}

TEST_F(ArchiveListTest, NamesThatLeaveTheArchiveOpenOnlyMembers) {
  // Member names that climb out or are absolute are names, not paths.
  file("outside.mid", Bytes{'o', 'u', 't'});
  // The file on disk lies exactly where "../outside.mid" would lead from the directory of the zip,
  // but it holds "out". Getting the song back proves that the bytes came from the member.
  // "../../outside.mid" is no member name and opens nothing.
  const std::string zip =
      file("a/pack.zip", test::zip_archive({{"../outside.mid", song}, {"/etc/hostname", other}}));
  EXPECT_EQ(opened(zip + "#../outside.mid"), text_of(song));
  EXPECT_EQ(opened(zip + "#/etc/hostname"), text_of(other));
  EXPECT_EQ(opened(zip + "#../../outside.mid"), "<null>");
  const std::vector<std::string> names = expand_file_names({zip});
  EXPECT_EQ(names, (std::vector<std::string>{zip + "#../outside.mid", zip + "#/etc/hostname"}));
}

TEST_F(ArchiveListTest, ExpandGivesOneNamePerMemberInOrder) {
  const std::string zip =
      file("arc.zip",
           test::zip_archive(
               {{"b.mid", song}, {"a[1].mid", other}, {"readme.txt", song}, {"what?.MID", other}}));
  // The zip is given whole and then with two patterns. Members keep the order of the archive, so
  // b.mid stays ahead of a[1].mid, and one asked for twice is listed twice.
  const std::vector<std::string> names =
      expand_file_names({"first.mid", zip, zip + "#*.mid", "last.mid", zip + "#*.wav"});
  // "[" and "?" are escaped so that each result, read as a pattern, matches its own member; "]"
  // needs no escape. "*.mid" also takes "what?.MID", as case is ignored. "*.wav" matches nothing
  // and is passed on unchanged.
  EXPECT_EQ(names, (std::vector<std::string>{"first.mid", zip + "#b.mid", zip + "#a\\[1].mid",
                                             zip + "#readme.txt", zip + "#what\\?.MID",
                                             zip + "#b.mid", zip + "#a\\[1].mid",
                                             zip + "#what\\?.MID", "last.mid", zip + "#*.wav"}));
  // The escaped name opens the member again.
  EXPECT_EQ(opened(zip + "#a\\[1].mid"), text_of(other));
  // Plain names stay as they are.
  const std::vector<std::string> plain = {"a.mid", "dir/b.mid"};
  EXPECT_EQ(expand_file_names(plain), plain);
}

TEST_F(ArchiveListTest, DirectoriesExpandToTheirFilesAndArchivesInThem) {
  file("songs/b.mid", song);
  file("songs/a.mid", other);
  file("songs/pack.zip", test::zip_archive({{"x.mid", song}, {"y.mid", other}}));
  file("songs/sub/deep.mid", song);
  const std::string songs = (dir.path() / "songs").string() + "/";
  const std::vector<std::string> names = expand_file_names({songs});
  // The files come sorted by name and not in the order they were made. An archive among them is
  // replaced by its members, and the subdirectory is not entered, so deep.mid is missing.
  EXPECT_EQ(names, (std::vector<std::string>{songs + "a.mid", songs + "b.mid",
                                             songs + "pack.zip#x.mid", songs + "pack.zip#y.mid"}));
  // a.mid at 0 and y.mid at 3 were written from the second sample, the two between them from the
  // first.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(opened(names[i]), text_of(i == 0 || i == 3 ? other : song)) << names[i];
  // A pattern picks among the directory's members.
  EXPECT_EQ(expand_file_names({songs + "#b*"}), std::vector<std::string>{songs + "b.mid"});
}

// A directory's files are names as they stand: one called "x.zip#y.mid" is
// that file, not a member of an x.zip, and plays under the name listed.
TEST_F(ArchiveListTest, DirectoryFilesWithAHashInTheirNamesAreThoseFiles) {
  const Bytes gz = test::deflate_bytes(song.data(), song.size(), 9, 31);
  file("songs/x.zip#y.mid", song);
  file("songs/a#b.mid", other);
  // A file with a "#" in its name, and gzip data as well: it must open as this file and still be
  // decompressed because of its ending.
  file("songs/pack.zip#tune.mid.gz", gz);
  file("songs/real.zip", test::zip_archive({{"m.mid", other, test::ZIP_DEFLATE}}));
  const std::string songs = (dir.path() / "songs").string() + "/";
  const std::vector<std::string> names = expand_file_names({songs});
  EXPECT_EQ(names, (std::vector<std::string>{songs + "a#b.mid", songs + "pack.zip#tune.mid.gz",
                                             songs + "real.zip#m.mid", songs + "x.zip#y.mid"}));
  const std::string expected[] = {text_of(other), text_of(song), text_of(other), text_of(song)};
  for (size_t i = 0; i < names.size() && i < 4; ++i)
    EXPECT_TRUE(opened(names[i]) == expected[i]) << names[i];
  // No archive was looked for in the name before the "#".
  EXPECT_EQ(archive_list_node((songs + "x.zip").c_str()), nullptr);
  EXPECT_EQ(archive_list_node((songs + "pack.zip").c_str()), nullptr);
  // Given by the user the name is the file too; a missing one is a member.
  free_archive_list();
  EXPECT_TRUE(opened(songs + "x.zip#y.mid") == text_of(song));
  errno = 0;
  // No file has this full name, so it is taken as member z.mid of an archive x.zip. That archive
  // does not exist, hence ENOENT.
  EXPECT_EQ(opened(songs + "x.zip#z.mid"), "<null>");
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(ArchiveListTest, MailMembersAndNestedArchives) {
  const Bytes zip = test::zip_archive({{"inner.mid", other, test::ZIP_DEFLATE}});
  const std::string mail =
      file("box.mime", test::bytes_of_text(test::mime_mail(
                           {{"tune.mid", song, "base64"}, {"pack.zip", zip, "base64"}})));
  // The attached zip is replaced by its member, which is named directly after the mail without
  // "pack.zip" in between. "part2" is neither of the two attachments given above, but the listing
  // holds it all the same.
  EXPECT_EQ(expand_file_names({mail}),
            (std::vector<std::string>{mail + "#part2", mail + "#tune.mid", mail + "#inner.mid"}));
  EXPECT_EQ(opened(mail + "#inner.mid"), text_of(other));
  // The prefix names the kind and is not part of the path, so the same file is opened as without
  // it.
  EXPECT_EQ(opened("mail:" + mail + "#tune.mid"), text_of(song));
}

}  // namespace
}  // namespace ondalyre
