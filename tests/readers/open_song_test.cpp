// Song opening with the external RCP converter, through a stand-in library.

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "readers/open_song.h"
#include "readers/reader_fixture.h"
#include "support/rcp_builder.h"

namespace ondalyre::test {
namespace {

// Content is classed by how it starts: this magic gives FILE_TYPE_RCP whatever the extension says,
// so a .r36 file holding it counts as RCP too.
const std::string kOldMagic = "RCM-PC98V2.0(C)COME ON MUSIC\r\n";
const std::string kNewMagic = "COME ON MUSIC RECOMPOSER RCP3.0";

class OpenSongTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("ondalyre_open_song_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    rcpcv_library_name() = ONDALYRE_RCPCV_STANDIN;
    // Our own reference keeps the library (and its counters) loaded.
    library_ = dlopen(ONDALYRE_RCPCV_STANDIN, RTLD_NOW | RTLD_LOCAL);
    // A failure here ends SetUp before the function pointers are set. The test body is then
    // skipped but TearDown still runs, which is why it checks library_ for null.
    ASSERT_NE(library_, nullptr) << dlerror();
    // Loading a library that is already loaded gives the same object, so these functions report on
    // the conversions made by the code under test.
    calls_ = reinterpret_cast<int (*)()>(dlsym(library_, "rcpcvStandinCalls"));
    last_kind_ = reinterpret_cast<int (*)()>(dlsym(library_, "rcpcvStandinLastKind"));
    live_ = reinterpret_cast<int (*)()>(dlsym(library_, "rcpcvStandinLiveObjects"));
    settings().opt_rcpcv_dll = 1;
    // Taken last, once calls_ is resolved. conversions() subtracts it: a counter at 5 here and 6
    // later means one conversion in this test.
    base_calls_ = calls_();
  }
  // Conversions asked for since the test began (the library may stay loaded
  // between tests).
  int conversions() const { return calls_() - base_calls_; }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
    std::filesystem::remove_all(dir_);
  }

  // Replaces a file of the same name, which the cases that reuse song.rcp rely on. The temporary
  // stream closes at the end of its statement, so the bytes are on disk before the path is
  // returned.
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Reads from the stream's current position until a read gives 0 or less. The stream is used up
  // afterwards, so a test calls this once per opened file.
  static std::string contents(OpenedFile& file) {
    std::string out;
    char buf[256];
    int n;
    while ((n = stream_read(file.stream.get(), buf, sizeof buf)) > 0)
      out.append(buf, static_cast<size_t>(n));
    return out;
  }

  std::filesystem::path dir_;
  void* library_ = nullptr;
  int (*calls_)() = nullptr;
  int (*last_kind_)() = nullptr;
  int (*live_)() = nullptr;
  int base_calls_ = 0;
};

// The last extension decides, in either case of letters, so x.G36.gz has no kind. 0 stands for no
// match.
TEST_F(OpenSongTest, KindsByNameAndContent) {
  EXPECT_EQ(rcp_kind_by_name("a/song.rcp"), FILE_TYPE_RCP);
  EXPECT_EQ(rcp_kind_by_name("SONG.R36"), FILE_TYPE_R36);
  EXPECT_EQ(rcp_kind_by_name("x.g18"), FILE_TYPE_G18);
  EXPECT_EQ(rcp_kind_by_name("x.G36.gz"), 0);
  EXPECT_EQ(rcp_kind_by_name("x.mcp"), FILE_TYPE_MCP);
  EXPECT_EQ(rcp_kind_by_name("x.mid"), 0);
  EXPECT_EQ(rcp_kind_by_name("noext"), 0);
  // The length goes along with the bytes, so content shorter than a magic, such as "RCM-PC98", can
  // be turned down without reading past its end.
  auto by_content = [](const std::string& s) {
    return rcp_kind_by_content(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_EQ(by_content(kOldMagic), FILE_TYPE_RCP);
  EXPECT_EQ(by_content(kNewMagic + "xx"), FILE_TYPE_G18);
  EXPECT_EQ(by_content("M1abc"), FILE_TYPE_MCP);
  EXPECT_EQ(by_content("RCM-PC98"), 0);
}

TEST_F(OpenSongTest, ConvertedFileIsReadAsSmf) {
  // An .r36 name with the older magic converts with kind argument 2 and the
  // song keeps the type of the first table entry with that magic.
  const std::string path = write("song.r36", kOldMagic + std::string(200, 'x'));
  OpenedFilePtr file = open_song_file(path, false, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(conversions(), 1);
  EXPECT_EQ(last_kind_(), 2);
  EXPECT_EQ(live_(), 0);
  EXPECT_EQ(messages_with("Convert Completed."), 1u);
  EXPECT_EQ(get_song_info(path, false)->file_type, FILE_TYPE_RCP);
  int32_t count = 0, total = 0;
  // The file on disk is just a magic and filler, so events and the title "converted kind 2" can
  // come only from the converter's output.
  auto events = read_song(*file, &count, &total, path);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(get_song_info(path, false)->sequence_title, "converted kind 2");
}

// Name and magic disagree here as well: the name says .g36, yet the song gets the type that
// belongs to the magic, FILE_TYPE_G18.
TEST_F(OpenSongTest, NewMagicUsesKindThree) {
  const std::string path = write("song.g36", kNewMagic);
  OpenedFilePtr file = open_song_file(path, false, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(last_kind_(), 3);
  EXPECT_EQ(get_song_info(path, false)->file_type, FILE_TYPE_G18);
}

// Recognising the content and trying the conversion both need the bytes, so the comparison starts
// at the first byte: the returned stream must still deliver the whole file.
TEST_F(OpenSongTest, FailedConversionKeepsTheFileBytes) {
  const std::string content = kOldMagic + "FAIL";
  const std::string path = write("bad.rcp", content);
  OpenedFilePtr file = open_song_file(path, false, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(conversions(), 1);
  EXPECT_EQ(messages_with("Convert Failed."), 1u);
  EXPECT_EQ(contents(*file), content);
}

TEST_F(OpenSongTest, FilesTheConverterDoesNotTake) {
  struct Case {
    const char* name;
    std::string content;
    bool option;
    bool library;
  };
  const Case cases[] = {
      {"song.mid", kOldMagic, true, true},   // name not in the table
      {"song.rcp", "MThd....", true, true},  // content does not match
      {"song.rcp", kOldMagic, false, true},  // option off
      {"song.rcp", kOldMagic, true, false},  // library absent
  };
  for (const Case& c : cases) {
    // ctl keeps messages from earlier cases, and the option and library name persist too, so each
    // case sets all three afresh.
    ctl.clear_calls();
    settings().opt_rcpcv_dll = c.option ? 1 : 0;
    rcpcv_library_name() = c.library ? ONDALYRE_RCPCV_STANDIN : "/nonexistent/librcpcv.so";
    const std::string path = write(c.name, c.content);
    OpenedFilePtr file = open_song_file(path, false, 0);
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ(contents(*file), c.content) << c.name;
    EXPECT_EQ(conversions(), 0) << c.name;
    // "onver" matches "Convert Completed." and "Convert Failed." alike, with either case of the
    // first letter. A file that is not taken must cause no such message.
    EXPECT_TRUE(ctl.messages_containing("onver").empty()) << c.name;
  }
}

TEST_F(OpenSongTest, RcpReaderReadsWhatTheConverterLeaves) {
  // The stand-in fails on a file holding "FAIL"; without the option or the
  // library the file is not offered to it. Each way the RCP reader plays it.
  struct Case {
    const char* what;
    bool option;
    bool library;
    size_t messages;
  };
  const Case cases[] = {
      {"failed conversion", true, true, 1},
      {"option off", false, true, 0},
      {"library absent", true, false, 0},
  };
  RcpBuilder rcp(RcpKind::Rcp);
  rcp.title = "FAIL song";
  rcp.track().note(60, 48, 24, 100);
  const Bytes bytes = rcp.build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctl.clear_calls();
    settings().opt_rcpcv_dll = c.option ? 1 : 0;
    rcpcv_library_name() = c.library ? ONDALYRE_RCPCV_STANDIN : "/nonexistent/librcpcv.so";
    // A file name per case gives each its own song record, so the title and type checked below
    // cannot be left over from the case before.
    const std::string path =
        write(std::string(c.what) + ".rcp", std::string(bytes.begin(), bytes.end()));
    OpenedFilePtr file = open_song_file(path, false, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(messages_with("Convert Failed."), c.messages);
    int32_t count = 0, total = 0;
    const auto events = read_song(*file, &count, &total, path);
    EXPECT_EQ(of_type(events, ME_NOTEON).size(), 1u);
    EXPECT_EQ(get_song_info(path, false)->sequence_title, "FAIL song");
    EXPECT_EQ(get_song_info(path, false)->file_type, FILE_TYPE_RCP);
  }
}

// A file that cannot be opened gives an empty pointer, not an OpenedFile without a stream.
TEST_F(OpenSongTest, MissingFileFails) {
  EXPECT_FALSE(open_song_file((dir_ / "absent.rcp").string(), false, 0));
}

}  // namespace
}  // namespace ondalyre::test
