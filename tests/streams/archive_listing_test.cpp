// Listing and reading archives built in code: every kind, every compression
// the reader opens, the methods it lists but refuses, the forms a header may
// take (prefixes, header levels, name conventions), seekable and sequential.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "streams/archive.h"
#include "streams/archive_test_util.h"
#include "support/deflate_bytes.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

using test::Bytes;
using test::member_text;
using test::text_of;

// A detached copy of the two entry fields the tests compare. The name is held as a std::string, so
// it stays valid whatever happens to the entry it was taken from.
struct Listed {
  std::string name;
  int comptype;
};

// Copies the entries in the archive's own order, so position i here lines up with the index the
// tests give to archive_entry and member_text. The pointer is dereferenced without a check, which
// is why callers assert that the archive is not null first.
std::vector<Listed> listing(Archive* archive) {
  std::vector<Listed> out;
  for (ArchiveEntry* e : archive->entries) out.push_back({e->name, e->comptype});
  return out;
}

// Built on listing, so it has the same order and the same need for a non-null archive. Comparing
// the whole vector checks number, order and spelling at once: a directory listed by mistake or a
// member left out fails the test.
std::vector<std::string> names_of(Archive* archive) {
  std::vector<std::string> out;
  for (const Listed& l : listing(archive)) out.push_back(l.name);
  return out;
}

// The sizes matter. 30000 and 9000 bytes both exceed an 8 KB (8192-byte) window, so decoders with
// windows of that size or smaller must wrap around, while kText, at 19 bytes, covers members far
// shorter than any window.
const Bytes kSong = test::sample_data(30000, 21);
const Bytes kPatch = test::sample_data(9000, 22);
const Bytes kText = test::bytes_of_text("bank 0\n0 piano.pat\n");

// ---- ZIP

struct ZipCase {
  // One row of the table: how the members are written, and the comptype the reader must then
  // report. The label only serves to name the row in a failure trace.
  const char* label;
  int method;
  // The two flags make a difference to the expected code only in the implode rows; the stored and
  // deflate rows simply set both to true.
  bool literal_tree;
  bool window_8k;
  // For implode the code is the base plus 2 without a literal tree and plus 1 with a 4 KB window.
  // No literal tree with 8 KB therefore gives +2, and no literal tree with 4 KB gives +3.
  int code;
};

constexpr ZipCase kZipCases[] = {
    {"stored", test::ZIP_STORED, true, true, ARCHIVEC_STORED},
    {"deflate", test::ZIP_DEFLATE, true, true, ARCHIVEC_DEFLATE},
    {"implode, literal tree, 8 KB", test::ZIP_IMPLODE, true, true, ARCHIVEC_IMPLODE + 0},
    {"implode, literal tree, 4 KB", test::ZIP_IMPLODE, true, false, ARCHIVEC_IMPLODE + 1},
    {"implode, no literal tree, 8 KB", test::ZIP_IMPLODE, false, true, ARCHIVEC_IMPLODE + 2},
    {"implode, no literal tree, 4 KB", test::ZIP_IMPLODE, false, false, ARCHIVEC_IMPLODE + 3},
};

TEST(ZipListingTest, EveryReadMethodRestoresTheMembers) {
  for (const ZipCase& c : kZipCases) {
    // The directory comes first in the file but takes no index, so tune.mid is member 0. The
    // backslash in the last name must come out as a slash in the listing.
    const Bytes zip = test::zip_archive({
        {"songs/", {}, test::ZIP_STORED},  // a directory: not a member
        {"songs/tune.mid", kSong, c.method, c.literal_tree, c.window_8k},
        {"patch.pat", kPatch, c.method, c.literal_tree, c.window_8k},
        {"cfg\\win.cfg", kText, c.method, c.literal_tree, c.window_8k},
    });
    // The same bytes are opened both ways, and apart from the mode every expectation is shared: a
    // reader that cannot seek must give the same names, codes and contents.
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (seekable ? ", seekable" : ", sequential"));
      ArchivePtr archive = test::archive_of(zip, ARCHIVE_ZIP, seekable);
      // This has to be an ASSERT, since the following lines dereference the archive. A failure
      // leaves the test function, so the remaining rows are not run either.
      ASSERT_NE(archive, nullptr);
      EXPECT_EQ(archive->mode, seekable ? ARCHIVE_SEEKABLE : ARCHIVE_SEQUENTIAL);
      EXPECT_EQ(names_of(archive.get()),
                (std::vector<std::string>{"songs/tune.mid", "patch.pat", "cfg/win.cfg"}));
      // One check is enough for the code, because all three members are written with the method
      // and flags of the same row.
      EXPECT_EQ(archive_entry(archive.get(), 0)->comptype, c.code);
      EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
      EXPECT_EQ(member_text(archive.get(), 1), text_of(kPatch));
      EXPECT_EQ(member_text(archive.get(), 2), text_of(kText));
    }
  }
}

TEST(ZipListingTest, ShrinkReduceAndTokenizeAreListedButRefused) {
  test::ScriptCtl ctl;
  // Installed before anything is opened, so that the messages from the refused opens below are
  // captured by ctl.
  ctl.install();
  // The numbers are ZIP method ids: 1 is shrink, 2 to 5 are the four reduce factors and 7 is
  // tokenize. Methods 2 and 5 test both ends of the reduce range, which must map to
  // ARCHIVEC_REDUCE1 + 0 and + 3.
  const Bytes zip = test::zip_archive({{"a.mid", kSong, 1},
                                       {"b.mid", kSong, 2},
                                       {"c.mid", kSong, 5},
                                       {"d.mid", kSong, 7},
                                       {"e.mid", kText, test::ZIP_STORED}});
  ArchivePtr archive = test::archive_of(zip, ARCHIVE_ZIP);
  ASSERT_NE(archive, nullptr);
  const std::vector<Listed> listed = listing(archive.get());
  // The size is asserted because the loop below indexes the vector directly.
  ASSERT_EQ(listed.size(), 5u);
  const int codes[] = {ARCHIVEC_SHRINK, ARCHIVEC_REDUCE1, ARCHIVEC_REDUCE1 + 3, ARCHIVEC_TOKENIZE,
                       ARCHIVEC_STORED};
  const char* words[] = {"shrink", "reduce", "reduce", "tokenize"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(listed[static_cast<size_t>(i)].comptype, codes[i]);
    // Cleared on each turn, otherwise the ENOTSUP left by the previous refusal would satisfy the
    // check for this one.
    errno = 0;
    EXPECT_EQ(open_archive_member_index(archive.get(), i), nullptr);
    EXPECT_EQ(errno, ENOTSUP);
    // Messages pile up in ctl over the loop, and both reduce members produce the same words. At i
    // = 1 one message matches "reduce"; at i = 2 the earlier one still counts, so two are
    // expected. Shrink and tokenize occur once each.
    EXPECT_EQ(
        ctl.messages_containing(std::string(words[i]) + " compression is not supported").size(),
        i == 2 ? 2u : 1u);
  }
  // The member after them is read as usual.
  EXPECT_EQ(member_text(archive.get(), 4), text_of(kText));
}

// Written to a pipe, a ZIP leaves each member's sizes to a data descriptor
// after its data. A seekable archive takes them from the central directory
// (and, without one, finds the descriptor as a sequential one does); every
// member after the first is listed too.
TEST(ZipListingTest, SizesAfterTheDataComeFromTheCentralDirectoryOrTheDescriptor) {
  // Data that holds a descriptor signature and a local header signature.
  Bytes tricky = test::bytes_of_text("PK\x07\x08 and PK\x03\x04 inside");
  // The descriptor signature stands at offset 0 of this content, so a search that accepted the
  // first match would cut the member to nothing. Telling it apart from the real descriptor takes
  // more than the four signature bytes.
  tricky.insert(tricky.end(), kText.begin(), kText.end());
  std::vector<test::ZipMember> members = {
      {"tune.mid", kSong, test::ZIP_DEFLATE},
      {"notes/", {}},
      {"tricky.txt", tricky},
      {"patch.pat", kPatch, test::ZIP_IMPLODE},
      {"bank.cfg", kText, test::ZIP_DEFLATE},
  };
  // Sets the flag on all members first; the exception for members[4] has to come after this loop
  // or it would be overwritten.
  for (test::ZipMember& m : members) m.sizes_after = true;
  // The signature in front of a descriptor is optional in the ZIP format, so one member goes
  // without. These indexes count the directory "notes/", so members[3] is patch.pat, which is
  // names[2] below.
  members[3].descriptor_signature = false;
  members[4].sizes_after = false;  // an ordinary member among them
  const std::vector<std::string> names = {"tune.mid", "tricky.txt", "patch.pat", "bank.cfg"};
  // Runs parallel to names, with the directory left out of both. A change to the member list must
  // be carried into the two arrays in the same order.
  const Bytes* contents[] = {&kSong, &tricky, &kPatch, &kText};

  const Bytes zip = test::zip_archive(members);
  const std::string text = text_of(zip);
  struct Case {
    const char* label;
    Bytes bytes;
    bool seekable;
  };
  // Finds the first central directory header. The crafted text holds only the 07 08 and 03 04
  // signatures, so it cannot match here. Cutting the file at this offset also removes the end
  // record, which follows the directory.
  const size_t directory = text.find(std::string("PK\x01\x02", 4));
  // Without this check a failed search would give npos, and the iterators built from it below
  // would run past the end of the buffer.
  ASSERT_NE(directory, std::string::npos);
  const Case cases[] = {
      {"seekable", zip, true},
      {"sequential", zip, false},
      {"seekable, no central directory",
       Bytes(zip.begin(), zip.begin() + static_cast<long>(directory)), true},
      {"sequential, no central directory",
       Bytes(zip.begin(), zip.begin() + static_cast<long>(directory)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ArchivePtr archive = test::archive_of(c.bytes, ARCHIVE_ZIP, c.seekable);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(names_of(archive.get()), names);
    for (size_t i = 0; i < names.size(); ++i) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing kilobytes of binary data; the
      // member name streamed after it tells which one differed.
      EXPECT_TRUE(member_text(archive.get(), static_cast<int>(i)) == text_of(*contents[i]))
          << names[i];
      // The size must be known in the listing as well, even where the local header could not give
      // it and it came from the directory or the descriptor.
      EXPECT_EQ(archive_entry(archive.get(), static_cast<int>(i))->origsize,
                static_cast<long>(contents[i]->size()));
    }
  }
}

// What `zip` writes to a pipe lists and reads as it does from a file.
TEST(ZipListingTest, ZipWrittenToAPipe) {
  // GTEST_SKIP returns from the test, so nothing below runs without the tool.
  if (!test::have_tool("zip")) GTEST_SKIP() << "zip is not installed";
  test::TempDir dir;
  dir.file("tune.mid", text_of(kSong));
  dir.file("notes/bank.cfg", text_of(kText));
  dir.file("patch.pat", text_of(kPatch));
  // Changing into the directory first keeps the stored names relative. Writing to "-" through cat
  // makes the output a pipe, where zip cannot go back to fill in the sizes of a header it has
  // already written.
  const Bytes zip = test::bytes_of_text(test::run_output(
      "cd '" + dir.path().string() + "' && zip -q -r - tune.mid notes patch.pat | cat"));
  // Guards against a command that failed and printed little or nothing; three members with over
  // 39000 bytes of content cannot fit in 100 bytes.
  ASSERT_GT(zip.size(), 100u);
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "sequential");
    ArchivePtr archive = test::archive_of(zip, ARCHIVE_ZIP, seekable);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(names_of(archive.get()),
              (std::vector<std::string>{"tune.mid", "notes/bank.cfg", "patch.pat"}));
    EXPECT_TRUE(member_text(archive.get(), 0) == text_of(kSong));
    EXPECT_TRUE(member_text(archive.get(), 1) == text_of(kText));
    EXPECT_TRUE(member_text(archive.get(), 2) == text_of(kPatch));
  }
}

TEST(ZipListingTest, APrefixOf128BytesIsSkipped) {
  Bytes zip(128, 'x');
  zip[0] = '0';
  // The body is built on its own and appended, so offsets recorded inside it count from its own
  // start. The local header that it places at 0 lies at 128 in the whole buffer, and the reader
  // has to add the difference.
  const Bytes body = test::zip_archive({{"tune.mid", kSong, test::ZIP_DEFLATE}});
  zip.insert(zip.end(), body.begin(), body.end());
  ArchivePtr archive = test::archive_of(zip, ARCHIVE_ZIP);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(names_of(archive.get()), std::vector<std::string>{"tune.mid"});
  EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
}

// ---- LZH

TEST(LzhListingTest, EveryMethodAndHeaderLevelRestoresTheMembers) {
  struct Case {
    const char* method;
    int code;
  };
  const Case cases[] = {
      {"-lh0-", ARCHIVEC_LZH + LZH_LH0}, {"-lh1-", ARCHIVEC_LZH + LZH_LH1},
      {"-lh4-", ARCHIVEC_LZH + LZH_LH4}, {"-lh5-", ARCHIVEC_LZH + LZH_LH5},
      {"-lh6-", ARCHIVEC_LZH + LZH_LH6}, {"-lzs-", ARCHIVEC_LZH + LZH_LZS},
      {"-lz5-", ARCHIVEC_LZH + LZH_LZ5}, {"-lz4-", ARCHIVEC_LZH + LZH_LZ4},
  };
  for (const Case& c : cases) {
    // Eight methods, three header levels and two ways of opening make 48 combinations, each with
    // the same three contents.
    for (int level : {0, 1, 2}) {
      std::vector<test::LzhMember> members(3);
      members[0] = {"tune.mid", kSong, c.method, level, 'U'};
      // A level 0 header has no extended headers to hold a directory, so the directory is given
      // only from level 1 up. There the listed name joins the two parts: "patches/grand" and
      // "piano.pat" become "patches/grand/piano.pat".
      members[1] = {"piano.pat", kPatch, c.method, level, 'U', level > 0 ? "patches/grand" : ""};
      members[2] = {"bank.cfg", kText, c.method, level, 'U'};
      const Bytes lzh = test::lzh_archive(members);
      for (bool seekable : {true, false}) {
        SCOPED_TRACE(std::string(c.method) + " level " + std::to_string(level) +
                     (seekable ? ", seekable" : ", sequential"));
        ArchivePtr archive = test::archive_of(lzh, ARCHIVE_LZH, seekable);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(
            names_of(archive.get()),
            (std::vector<std::string>{
                "tune.mid", level > 0 ? "patches/grand/piano.pat" : "piano.pat", "bank.cfg"}));
        EXPECT_EQ(archive_entry(archive.get(), 0)->comptype, c.code);
        EXPECT_EQ(archive_entry(archive.get(), 0)->origsize, static_cast<long>(kSong.size()));
        EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
        EXPECT_EQ(member_text(archive.get(), 1), text_of(kPatch));
        EXPECT_EQ(member_text(archive.get(), 2), text_of(kText));
      }
    }
  }
}

TEST(LzhListingTest, NamesFollowTheConventionOfTheWritingSystem) {
  struct Case {
    // The system id stored in the header. It alone decides how the name is converted: "TUNE.MID"
    // keeps its capitals under 'H', while the wholly upper-case name under '2' is lowered.
    char os_id;
    const char* stored;
    const char* listed;
  };
  const Case cases[] = {
      {'M', "SONGS\\Tune.MID", "songs/tune.mid"},     // MS-DOS: separators and lower case
      {'m', "Songs:Tune/1.mid", "Songs/Tune:1.mid"},  // classic Mac: ":" and "/" swap
      {'U', "Songs/Tune.MID", "Songs/Tune.MID"},     {'H', "TUNE.MID", "TUNE.MID"},
      {'2', "SONGS\\TUNE.MID", "songs/tune.mid"},  // others: all upper case becomes lower
      {'2', "Songs\\Tune.MID", "Songs/Tune.MID"},
  };
  // Two rows differ only in case to pin the rule for '2': one lower-case letter in
  // "Songs\\Tune.MID" is enough to keep the case as stored, though the separator still changes.
  // Under 'M' a mixed-case name is lowered all the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    test::LzhMember m{c.stored, kText, "-lh0-", 1, c.os_id};
    ArchivePtr archive = test::archive_of(test::lzh_archive({m}), ARCHIVE_LZH);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(names_of(archive.get()), std::vector<std::string>{c.listed});
  }
}

TEST(LzhListingTest, DirectoriesAreSkippedAndUnreadMethodsRefused) {
  test::ScriptCtl ctl;
  ctl.install();
  std::vector<test::LzhMember> members(4);
  // "-lhd-" marks a directory entry. It must not take an index, so new.mid, members[1] here, is
  // member 0 of the archive.
  members[0] = {"songs", {}, "-lhd-", 2};
  members[1] = {"new.mid", kSong, "-lh7-", 2};
  members[2] = {"old.mid", kSong, "-lh2-", 2};
  members[3] = {"tune.mid", kSong, "-lh5-", 2};
  members[1].raw = members[2].raw = true;
  ArchivePtr archive = test::archive_of(test::lzh_archive(members), ARCHIVE_LZH);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(names_of(archive.get()), (std::vector<std::string>{"new.mid", "old.mid", "tune.mid"}));
  // The two refused members are still listed, so they hold indexes 0 and 1, and tune.mid stays at
  // 2. Reading it afterwards shows that a refusal leaves the archive usable.
  for (int i : {0, 1}) {
    errno = 0;
    EXPECT_EQ(open_archive_member_index(archive.get(), i), nullptr);
    EXPECT_EQ(errno, ENOTSUP);
  }
  EXPECT_EQ(ctl.messages_containing("new.mid: -lh7- compression is not supported").size(), 1u);
  EXPECT_EQ(member_text(archive.get(), 2), text_of(kSong));
}

TEST(LzhListingTest, APrefixOf128BytesIsSkipped) {
  // The prefix is all zeros, and a zero byte where an LZH header should begin means the end of the
  // archive. A reader that did not skip the prefix would find no members at all.
  Bytes lzh(128, 0);
  std::vector<test::LzhMember> members(1);
  members[0] = {"tune.mid", kSong, "-lh5-", 0};
  const Bytes body = test::lzh_archive(members);
  lzh.insert(lzh.end(), body.begin(), body.end());
  ArchivePtr archive = test::archive_of(lzh, ARCHIVE_LZH);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(names_of(archive.get()), std::vector<std::string>{"tune.mid"});
  EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
}

// ---- tar and gzip-compressed tar

std::vector<test::TarMember> tar_members() {
  // At 154 characters with its extension, the name does not fit the 100-byte name field of a tar
  // header, so it has to travel in an entry of its own.
  std::string long_name(150, 'n');
  long_name += ".mid";
  // Order matters: the 'L' entry carries the name of the entry right after it, so "cut-name" must
  // be listed under the long name. The directory ('5') and the symbolic link ('2') are dropped,
  // leaving three members out of six entries.
  return {
      {"songs/", {}, '5'},
      {"songs/tune.mid", kSong},
      {"././@LongLink", test::bytes_of_text(long_name), 'L'},
      {"cut-name", kPatch},
      {"link.mid", {}, '2'},
      {"bank.cfg", kText},
  };
}

// The listing expected from tar_members, to be kept in step with it. The long name is built again
// here and must have the same length.
std::vector<std::string> tar_names() {
  std::string long_name(150, 'n');
  return {"songs/tune.mid", long_name + ".mid", "bank.cfg"};
}

TEST(TarListingTest, MembersOfSeekableAndSequentialTar) {
  // The expectations do not depend on the prefix argument: names, sizes and contents must be equal
  // in all four combinations.
  for (bool prefix : {false, true}) {
    const Bytes tar = test::tar_archive(tar_members(), prefix);
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(std::string(prefix ? "prefix, " : "") + (seekable ? "seekable" : "sequential"));
      ArchivePtr archive = test::archive_of(tar, ARCHIVE_TAR, seekable);
      ASSERT_NE(archive, nullptr);
      EXPECT_EQ(names_of(archive.get()), tar_names());
      // Sequential members are kept deflated in memory.
      EXPECT_EQ(archive_entry(archive.get(), 0)->comptype,
                seekable ? ARCHIVEC_STORED : ARCHIVEC_DEFLATE);
      EXPECT_EQ(archive_entry(archive.get(), 0)->origsize, static_cast<long>(kSong.size()));
      EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
      EXPECT_EQ(member_text(archive.get(), 1), text_of(kPatch));
      EXPECT_EQ(member_text(archive.get(), 2), text_of(kText));
    }
  }
}

TEST(TarListingTest, GzipCompressedTarIsReadThroughInflate) {
  const Bytes tar = test::tar_archive(tar_members());
  const Bytes tgz = test::deflate_bytes(tar.data(), tar.size(), 9, 31);
  ArchivePtr archive = test::archive_of(tgz, ARCHIVE_TGZ);
  ASSERT_NE(archive, nullptr);
  // Inflating yields the tar from front to back, so the archive must work in sequential mode.
  EXPECT_EQ(archive->mode, ARCHIVE_SEQUENTIAL);
  EXPECT_EQ(names_of(archive.get()), tar_names());
  EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
  EXPECT_EQ(member_text(archive.get(), 2), text_of(kText));
  // The encrypted flag makes it no archive.
  Bytes encrypted = tgz;
  // Byte 3 of a gzip header holds the flags. OR sets the one bit and leaves the others, so the
  // rest of the file remains the valid one read above and only this flag can cause the refusal.
  encrypted[3] |= 0x20;
  EXPECT_EQ(test::archive_of(encrypted, ARCHIVE_TGZ), nullptr);
}

// ---- mail

TEST(MailListingTest, EveryTransferEncodingRestoresTheAttachment) {
  const char* encodings[] = {"base64", "quoted-printable", "X-uuencode",
                             "binhex", "uuencode-plain",   "7bit"};
  // Note-on bytes (0x90) are BinHex's run marker, and runs are coded.
  Bytes song = kSong;
  // In BinHex a literal 0x90 is written as 90 00, and a run such as the six 7s can be written as
  // 07 90 06. The tail covers a single marker byte, several in a row and an ordinary run.
  song.insert(song.end(), {0x90, 0x3C, 0x40, 0x90, 0x90, 0x90, 7, 7, 7, 7, 7, 7});
  for (const char* encoding : encodings) {
    SCOPED_TRACE(encoding);
    // 7bit passes data through unchanged, so it can carry only plain text; the other encodings get
    // the binary song.
    const bool text_only = std::string(encoding) == "7bit";
    const Bytes data = text_only ? kText : song;
    const std::string mail = test::mime_mail({{"tune.mid", data, encoding}});
    ArchivePtr archive = test::archive_of(test::bytes_of_text(mail), ARCHIVE_MIME);
    ASSERT_NE(archive, nullptr);
    // The text part has no name.
    ASSERT_EQ(names_of(archive.get()), (std::vector<std::string>{"part2", "tune.mid"}));
    // In MIME the line break before a boundary belongs to the boundary, so the text ends with its
    // full stop.
    EXPECT_EQ(member_text(archive.get(), 0), "Here are the songs.");
    EXPECT_EQ(member_text(archive.get(), 1), text_of(data));
  }
}

TEST(MailListingTest, AnArchiveAttachmentGivesItsMembers) {
  // The two members use different methods, so the inner archive is decoded by inflate and by
  // explode after the base64 layer has been removed.
  const Bytes zip = test::zip_archive(
      {{"tune.mid", kSong, test::ZIP_DEFLATE}, {"bank.cfg", kText, test::ZIP_IMPLODE}});
  const std::string mail = test::mime_mail({{"readme.txt", kText, "quoted-printable"},
                                            {"pack.zip", zip, "base64"},
                                            {"other.mid", kPatch, "base64"}});
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "sequential");
    ArchivePtr archive = test::archive_of(test::bytes_of_text(mail), ARCHIVE_MIME, seekable);
    ASSERT_NE(archive, nullptr);
    // The attachment pack.zip is not listed itself: its members take its place, between readme.txt
    // and other.mid, and so get indexes 2 and 3.
    EXPECT_EQ(names_of(archive.get()), (std::vector<std::string>{"part2", "readme.txt", "tune.mid",
                                                                 "bank.cfg", "other.mid"}));
    EXPECT_EQ(archive_entry(archive.get(), 2)->source_kind, ARCHIVE_SOURCE_INNER);
    EXPECT_EQ(member_text(archive.get(), 2), text_of(kSong));
    EXPECT_EQ(member_text(archive.get(), 3), text_of(kText));
    EXPECT_EQ(member_text(archive.get(), 4), text_of(kPatch));
  }
}

TEST(MailListingTest, AUuencodedBlockInAPlainMailIsOneMember) {
  // There are no MIME headers here, so the block has to be found in the body text. The member's
  // name comes from the "begin" line of the uuencoded data, and the lines around the block must
  // not be listed or leak into the content.
  const std::string mail = "From: someone\nSubject: a song\n\nHere it is:\n\n" +
                           test::uuencode_text("song.mid", kSong) + "Bye.\n";
  ArchivePtr archive = test::archive_of(test::bytes_of_text(mail), ARCHIVE_MIME);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(names_of(archive.get()), std::vector<std::string>{"song.mid"});
  EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
}

TEST(MailListingTest, NestedMultipartsAndUnquotedParameters) {
  // The song is named only by an unquoted name parameter of its Content-Type. A boundary counts
  // only at the start of a line, so the output of base64_text has to end with a line break before
  // "--in--".
  const std::string inner =
      "--in\nContent-Type: audio/midi; name=tune.mid\n"
      "Content-Transfer-Encoding: base64\n\n" +
      test::base64_text(kSong) + "--in--\n";
  // The outer boundary is unquoted and the inner one quoted, so both forms are parsed. kText ends
  // with its own newline and a second one is added before "--out--"; that one belongs to the
  // boundary, so the member must keep exactly the original 19 bytes.
  const std::string mail =
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=out\n\n"
      "--out\nContent-Type: multipart/alternative; boundary=\"in\"\n\n" +
      inner +
      "\n--out\nContent-Type: text/plain\nContent-Disposition: attachment; "
      "filename=\"bank.cfg\"\n\n" +
      text_of(kText) + "\n--out--\n";
  ArchivePtr archive = test::archive_of(test::bytes_of_text(mail), ARCHIVE_MIME);
  ASSERT_NE(archive, nullptr);
  // The nested parts come out as one flat list, and neither multipart container appears as a
  // member.
  EXPECT_EQ(names_of(archive.get()), (std::vector<std::string>{"tune.mid", "bank.cfg"}));
  EXPECT_EQ(member_text(archive.get(), 0), text_of(kSong));
  EXPECT_EQ(member_text(archive.get(), 1), text_of(kText));
}

// ---- directories

TEST(DirectoryListingTest, OrdinaryFilesAreMembersReadFromTheirPaths) {
  test::TempDir dir;
  // b.mid is created before a.cfg but expected after it, so the listing must be sorted by name.
  // The hidden file and the one in the subdirectory must not show up.
  dir.file("b.mid", text_of(kSong));
  dir.file("a.cfg", text_of(kText));
  dir.file(".hidden.mid", "x");
  dir.file("sub/inner.mid", "y");
  ArchivePtr archive = open_archive((dir.path().string() + "/").c_str());
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->mode, ARCHIVE_DIRECTORY);
  EXPECT_EQ(names_of(archive.get()), (std::vector<std::string>{"a.cfg", "b.mid"}));
  // The directory was opened with a trailing slash, and the path must still have a single
  // separator before the file name.
  EXPECT_EQ(std::string(archive_entry(archive.get(), 1)->path), dir.path().string() + "/b.mid");
  EXPECT_EQ(member_text(archive.get(), 1), text_of(kSong));
  // A directory kind over a stream that is no directory listing is none.
  EXPECT_EQ(archive_from_stream(open_memory_stream(std::vector<unsigned char>{'x'}), ARCHIVE_DIR),
            nullptr);
}

// ---- members open together

TEST(ArchiveMemberTest, MembersOfOneArchiveCanBeReadInTurn) {
  const Bytes zip =
      test::zip_archive({{"a.mid", kSong, test::ZIP_DEFLATE}, {"b.mid", kPatch, test::ZIP_STORED}});
  ArchivePtr archive = test::archive_of(zip, ARCHIVE_ZIP);
  ASSERT_NE(archive, nullptr);
  // Both members are opened before either is read, so each stream has to keep its own position in
  // the archive they share.
  StreamPtr a = open_archive_member_index(archive.get(), 0);
  StreamPtr b = open_archive_member_index(archive.get(), 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->type, URL_ARCHIVE_MEMBER);
  // A member offers plain reading only, so callers must not count on seeking or on the line and
  // character calls.
  EXPECT_FALSE(a->has_seek || a->has_gets || a->has_getc);
  std::string got_a, got_b;
  char buffer[1000];
  int n;
  // Each turn takes up to 1000 bytes of a, then up to 700 of b. With full reads b ends on turn 13
  // (12 × 700 = 8400, then 600) while a goes on to turn 30. The inner read reuses n, but the loop
  // condition sets it again, so the end of b does not stop the loop.
  while ((n = stream_read(a.get(), buffer, 1000)) > 0) {
    got_a.append(buffer, static_cast<size_t>(n));
    if ((n = stream_read(b.get(), buffer, 700)) > 0) got_b.append(buffer, static_cast<size_t>(n));
  }
  // Collects whatever b still holds, should short reads have let a finish first.
  got_b += test::read_all(b.get());
  EXPECT_EQ(got_a, text_of(kSong));
  EXPECT_EQ(got_b, text_of(kPatch));
  // After the last read the position equals the unpacked size, 30000, not the smaller number of
  // deflated bytes consumed from the archive.
  EXPECT_EQ(stream_tell(a.get()), static_cast<long>(kSong.size()));
}

}  // namespace
}  // namespace ondalyre
