// open_file: search order, prefixes, messages per noise mode, and the file
// operations.
#include "streams/file_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "streams/stream_test_util.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

using test::read_all;
using test::TempDir;

// Drives open_file and the file_* calls on real files in a temporary directory and checks results,
// errno and the messages sent on the way. SetUp installs the scripted control, whose recorded
// calls tried() and errors() then filter: the first by message text, the second by the MSG_ERROR
// type. Tests add search directories, open a name and compare those lists. Recorded calls pile up
// within a test, so loops over names or noise modes call clear_calls at the start of a round. Each
// test gets a new fixture, and with it its own directory.
class FileOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { ctl_.install(); }

  std::vector<std::string> tried() const { return ctl_.messages_containing("Trying to open "); }
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const test::CtlCall& call : ctl_.calls_named("message"))
      if (call.a == MSG_ERROR) texts.push_back(call.text);
    return texts;
  }

  test::FreshSynth synth_;
  test::ScriptCtl ctl_;
  TempDir dir_;
};

TEST_F(FileOpenTest, SearchesNewestDirectoryFirst) {
  const std::string dir1 = (dir_.path() / "dir1").string();
  const std::string dir2 = (dir_.path() / "dir2").string();
  dir_.file("dir1/sound.pat", "one");
  // Written only so that dir2 exists; it has no sound.pat, so the search must go on to dir1.
  dir_.file("dir2/sub/x", "");
  add_search_dir(dir1.c_str());
  // Added with a trailing slash, yet the expected message has a single slash between directory and
  // name.
  add_search_dir((dir2 + "/").c_str());
  OpenedFilePtr file = open_file("sound.pat", false, 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(file->stream.get()), "one");
  EXPECT_EQ(tried(), (std::vector<std::string>{"Trying to open sound.pat",
                                               "Trying to open " + dir2 + "/sound.pat",
                                               "Trying to open " + dir1 + "/sound.pat"}));
  EXPECT_TRUE(errors().empty());
}

// A candidate that fails for another reason than a missing file ends the
// search, in every noise mode; only a noisy search reports it.
TEST_F(FileOpenTest, CandidateErrorEndsTheSearch) {
  const std::string near = (dir_.path() / "near").string();
  const std::string far = (dir_.path() / "far").string();
  dir_.file("far/tune.mid", "far");
  dir_.file("near/tune.mid/inner", "");  // a directory where a file was looked for
  // far is added first and so would be searched last. Its good tune.mid shows that the search
  // stopped at near instead of falling through.
  add_search_dir(far.c_str());
  add_search_dir(near.c_str());
  for (int noise : {0, 1}) {
    SCOPED_TRACE(noise);
    ctl_.clear_calls();
    // Cleared so that the EISDIR below can only come from this round's open.
    errno = 0;
    EXPECT_FALSE(open_file("tune.mid", false, noise));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(errors(), noise ? std::vector<std::string>{near + "/tune.mid: Is a directory"}
                              : std::vector<std::string>{});
  }
}

// A name starting with '#' is glued to the search directory, so arch and #member give arch#member,
// a file beside the directory name rather than inside it.
TEST_F(FileOpenTest, JoinsHashNamesWithoutSlash) {
  const std::string base = (dir_.path() / "arch").string();
  dir_.file("arch#member", "m");
  add_search_dir(base.c_str());
  OpenedFilePtr file = open_file("#member", false, 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(tried().back(), "Trying to open " + base + "#member");
}

TEST_F(FileOpenTest, PrefixedAndAbsoluteNamesAreNotSearched) {
  dir_.file("d/song.mid", "x");
  add_search_dir((dir_.path() / "d").string().c_str());
  for (const char* name : {"/song.mid", "file:song.mid", "mime:song.mid"}) {
    ctl_.clear_calls();
    EXPECT_FALSE(open_file(name, false, 1)) << name;
    EXPECT_EQ(tried().size(), 1u) << name;
  }
  // The same file is found by its bare name, which proves that the three failures above come from
  // the form of the name.
  EXPECT_TRUE(open_file("song.mid", false, 0));
}

TEST_F(FileOpenTest, MessagesPerNoiseMode) {
  const std::string missing = (dir_.path() / "missing.mid").string();
  const std::string directory = dir_.path().string();  // opening it fails: Is a directory
  struct Case {
    const std::string* name;
    int noise;
    std::vector<std::string> errors;
  } cases[] = {
      {&missing, 0, {}},
      {&missing, 1, {}},
      {&missing, 2, {missing + ": No such file or directory"}},
      {&directory, 0, {}},
      {&directory, 1, {directory + ": Is a directory"}},
      {&directory, 2, {directory + ": Is a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.name + " " + std::to_string(c.noise));
    ctl_.clear_calls();
    EXPECT_FALSE(open_file(c.name->c_str(), false, c.noise));
    EXPECT_EQ(errors(), c.errors);
    // A full path gives one candidate and so one "Trying" message, sent in modes 1 and 2 but not
    // in mode 0.
    EXPECT_EQ(tried().size(), c.noise ? 1u : 0u);
  }
  for (int noise : {0, 1, 2}) {
    ctl_.clear_calls();
    EXPECT_FALSE(open_file("", false, noise));
    EXPECT_EQ(errors().size(), noise ? 1u : 0u);
    if (noise) {
      EXPECT_EQ(errors()[0], "Attempted to open nameless file.");
    }
  }
}

TEST_F(FileOpenTest, RefusesOverlongNames) {
  const std::string name(2000, 'n');
  errno = 0;
  EXPECT_FALSE(open_file(name.c_str(), false, 0));
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(FileOpenTest, FileOperations) {
  // 30 bytes: a 21-byte first line and a 9-byte second. Reading 12 and skipping 2 leaves the
  // position at 14, on the 'e'.
  const std::string path = dir_.file("ops.bin", "0123456789abcdefghij\nline two\n");
  OpenedFilePtr file = open_file(path.c_str(), true, 0);  // no ".gz": plain
  ASSERT_TRUE(file);
  char block[80];
  EXPECT_EQ(file_read(block, 4, 3, file.get()), 3);  // 12 bytes as three elements
  skip(file.get(), 2);
  EXPECT_EQ(file_tell(file.get()), 14);
  char line[64];
  ASSERT_NE(file_gets(line, sizeof line, file.get()), nullptr);
  EXPECT_STREQ(line, "efghij\n");
  EXPECT_EQ(file_seek(file.get(), 0, 0), 0);
  EXPECT_EQ(file_read(block, 7, 10, file.get()), 4);  // 30 bytes: 4 whole elements
  close_file(std::move(file));

  // A stream that cannot seek backwards warns and goes on.
  OpenedFilePtr text = open_text_file("abc", 3, 0);
  // PlainSource has no seek, so the seek from the end below must return -1 and send one warning.
  text->stream = test::plain_source("abcdef");
  EXPECT_EQ(file_seek(text.get(), 0, 2), -1);
  EXPECT_EQ(ctl_.messages_containing("Warning: Can't seek file position").size(), 1u);
}

TEST_F(FileOpenTest, CloseDeletesTemporaryFileAndKeepsErrno) {
  const std::string temp = dir_.file("temp.mid", "t");
  OpenedFilePtr file = open_file(temp.c_str(), false, 0);
  ASSERT_TRUE(file);
  // A set temp_name is what makes close_file delete the file.
  file->temp_name = temp;
  // Set before the close to show that closing and deleting leave the caller's errno alone.
  errno = EIO;
  close_file(std::move(file));
  EXPECT_EQ(errno, EIO);
  EXPECT_NE(access(temp.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace ondalyre
