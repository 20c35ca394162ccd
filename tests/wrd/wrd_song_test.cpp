// A song's WRD script found beside it and read by read_song: the script's
// name, its events in sample time across tempo changes, and the picture
// preload during the conversion.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "output/wrd_tracer.h"
#include "wrd_fixture.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

class RecordingTracer : public WrdTracer {
 public:
  RecordingTracer() : WrdTracer("Recording tracer", 'R') {}
  int open(const std::string&) override { return 0; }
  void apply(int command, int argument) override { applied.emplace_back(command, argument); }
  void update() override {}
  void end() override {}
  void close() override {}
  std::vector<std::pair<int, int>> applied;
};

class WrdSongTest : public WrdTest {
 protected:
  void SetUp() override {
    WrdTest::SetUp();
    dir_ = fs::temp_directory_path() /
           ("ondalyre-wrd-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    selected_wrd_tracer() = &tracer_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // Reads the song at `path` through read_song.
  std::vector<MidiEvent> read_file(const fs::path& path) {
    OpenedFilePtr file = open_file(path.c_str(), false, 0);
    EXPECT_TRUE(file != nullptr);
    if (!file) return {};
    int32_t count = 0, total = 0;
    return read_song(*file, &count, &total, path.string());
  }

  // A note from tick 0 to 3840; the tempo halves at tick 960.
  static void write_song(const fs::path& path) {
    SmfBuilder smf(0, 480);
    smf.track().tempo(0, 500000).note_on(0, 0, 60, 100).tempo(960, 250000).note_off(2880, 0, 60);
    ASSERT_TRUE(smf.write(path.string()));
  }

  fs::path dir_;
  RecordingTracer tracer_;
};

TEST(WrdScriptName, FollowsTheSongName) {
  const std::pair<const char*, const char*> cases[] = {
      {"song.MID", "song.WRD"},
      {"song.mid", "song.wrd"},
      {"song", ""},
      {"dir.x/song", ""},
      {"a/b.c/song.Mid", "a/b.c/song.WRD"},
      {"song.", "song.wrd"},
      {"song.9ID", "song.wrd"},
  };
  for (const auto& [song, script] : cases) EXPECT_EQ(wrd_script_name(song), script) << song;
}

TEST_F(WrdSongTest, ScriptEventsFollowTheSongsTempo) {
  const fs::path song = dir_ / "song.mid";
  write_song(song);
  write(dir_ / "song.wrd",
        "@STARTUP(427);\n@WAIT(1,0)@COLOR(1)@WAIT(2,0)@COLOR(2)@WAIT(3,0)@COLOR(3)"
        "@MAG(pic.mag,1,2,3,4);\n");
  const auto events = read_file(song);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(reader_state().wrd_enabled);
  // 44100 Hz: 45.9375 samples a tick up to tick 960, 22.96875 after it.
  std::vector<std::pair<int, int32_t>> colours;
  for (const MidiEvent& e : events)
    if (e.type == ME_WRD && e.channel == WRD_COLOR) colours.emplace_back(e.a, e.time);
  const std::vector<std::pair<int, int32_t>> expected = {{1, 0}, {2, 66150}, {3, 110250}};
  EXPECT_EQ(colours, expected);
  // The picture was handed to the tracer once, ahead of playing, by its name.
  ASSERT_EQ(tracer_.applied.size(), 1u);
  EXPECT_EQ(tracer_.applied[0].first, WRD_PRELOAD_MAG);
  EXPECT_EQ(std::string(get_song_text(tracer_.applied[0].second)), "\x2dpic.mag");
}

TEST_F(WrdSongTest, NoScriptNoTracerNoEvents) {
  const fs::path song = dir_ / "SONG.MID";
  write_song(song);
  write(dir_ / "SONG.wrd", "@COLOR(1)\n");  // the upper-case name looks for SONG.WRD
  auto events = read_file(song);
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(reader_state().wrd_enabled);
  EXPECT_TRUE(of_type(events, ME_WRD).empty());

  write(dir_ / "SONG.WRD", "@COLOR(1)\n");
  selected_wrd_tracer() = null_wrd_tracer();  // the "-" tracer reads no scripts
  events = read_file(song);
  EXPECT_TRUE(of_type(events, ME_WRD).empty());
  selected_wrd_tracer() = &tracer_;
  events = read_file(song);
  EXPECT_EQ(of_type(events, ME_WRD).size(), 2u);  // COLOR and the start-up
}

// Only a regular file is a script: a FIFO beside the song would block the
// start of playing until someone wrote to it and closed it.
TEST_F(WrdSongTest, ScriptThatIsNoRegularFileIsNone) {
  enum class Kind { kFifo, kDirectory };
  for (const Kind kind : {Kind::kFifo, Kind::kDirectory}) {
    const fs::path song = dir_ / "song.mid";
    const fs::path script = dir_ / "song.wrd";
    fs::remove_all(script);
    write_song(song);
    std::promise<void> read_done;
    std::thread writer_closer;
    if (kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
      // A script waits in the FIFO; its writer closes after two seconds, so
      // that a reader that opened the FIFO gets to its end instead of
      // waiting for ever.
      const int writer = ::open(script.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(writer, 0);
      const char text[] = "@COLOR(5)\n";
      ASSERT_EQ(::write(writer, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
      writer_closer = std::thread([writer, done = read_done.get_future()] {
        done.wait_for(std::chrono::seconds(2));
        ::close(writer);
      });
    } else {
      fs::create_directories(script);
    }
    const auto events = read_file(song);
    read_done.set_value();
    if (writer_closer.joinable()) writer_closer.join();
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(reader_state().wrd_enabled) << static_cast<int>(kind);
    EXPECT_TRUE(of_type(events, ME_WRD).empty()) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace ondalyre::test
