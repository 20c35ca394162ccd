// Archives that tar, gzip and zip wrote at build time: every member found,
// in order, with the bytes of the file it was made from.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "streams/archive.h"
#include "streams/archive_list.h"
#include "streams/archive_test_util.h"
#include "streams/file_open.h"

namespace ondalyre {
namespace {

// Opens archives packed by the real tar, gzip and zip tools and compares each member with the
// loose file under content/ it was made from. The fixture's check does the comparison for archives
// opened by name and for those read from a source that cannot seek, while the last test goes
// through open_file instead. Where no fixture directory was configured, the tests are skipped.
const std::string kFixtures = ONDALYRE_ARCHIVE_FIXTURES;

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The list of open archives outlives a single test, so it is emptied before and after each one;
// otherwise a test could be served an archive that an earlier one had opened.
class ToolFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kFixtures.empty()) GTEST_SKIP() << "tar, gzip or zip was not installed at build time";
    free_archive_list();
  }
  void TearDown() override { free_archive_list(); }

  // Checks the members' names and bytes against the files they came from.
  void check(Archive* archive) {
    // A fatal assertion here leaves only check, not the test that called it, so a loop over
    // several archives goes on to the next file.
    ASSERT_NE(archive, nullptr);
    const std::vector<std::string> expected = {"demo.mid", "notes/readme.txt", "bank.sf2"};
    std::vector<std::string> names;
    for (ArchiveEntry* e : archive->entries) names.push_back(e->name);
    ASSERT_EQ(names, expected);
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string original = file_bytes(kFixtures + "/content/" + expected[i]);
      // file_bytes gives an empty string for a file it cannot open, so this catches a missing
      // original before it is compared.
      ASSERT_FALSE(original.empty());
      EXPECT_EQ(test::member_text(archive, static_cast<int>(i)), original) << expected[i];
    }
  }
};

TEST_F(ToolFixtureTest, TarZipAndGzipArchivesByName) {
  for (const char* file : {"pack.tar", "pack.tgz", "pack.zip", "pack-stored.zip"}) {
    SCOPED_TRACE(file);
    ArchivePtr archive = open_archive((kFixtures + "/" + file).c_str());
    check(archive.get());
  }
}

TEST_F(ToolFixtureTest, ArchivesReadFromAStreamThatCannotSeek) {
  for (const auto& [file, kind] :
       {std::pair{"pack.tar", ARCHIVE_TAR}, std::pair{"pack.zip", ARCHIVE_ZIP},
        std::pair{"pack-stored.zip", ARCHIVE_ZIP}}) {
    SCOPED_TRACE(file);
    ArchivePtr archive =
        archive_from_stream(test::plain_source(file_bytes(kFixtures + "/" + file), 4000), kind);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->mode, ARCHIVE_SEQUENTIAL);
    check(archive.get());
  }
}

TEST_F(ToolFixtureTest, OpenFileReadsAMemberOfEachArchive) {
  const std::string song = file_bytes(kFixtures + "/content/demo.mid");
  for (const char* file : {"pack.tar", "pack.tgz", "pack.zip"}) {
    // The part after '#' is a pattern for the member's name. "*.MID" has to find demo.mid, so the
    // match ignores case.
    OpenedFilePtr f = open_file((kFixtures + "/" + file + "#*.MID").c_str(), true, 0);
    ASSERT_NE(f, nullptr) << file;
    EXPECT_EQ(test::read_all(f->stream.get()), song) << file;
  }
}

}  // namespace
}  // namespace ondalyre
