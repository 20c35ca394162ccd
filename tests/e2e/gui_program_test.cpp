// Runs the `ondagui` program headless as a user would: it plays a song into
// a WAVE file or on the audio device (SDL's disk driver stands in for the
// device), writes its INI file at start-up, and quits promptly on SIGTERM
// or SIGINT while the song plays, also when the device's queue holds
// seconds of sound (a low rate), with the status a shell expects.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(ONDALYRE_BINARY_DIR) + "/ondagui";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GuiProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "ondagui is not built (no Qt 6)";
    dir = fs::temp_directory_path() / ("e2e_gui_" + std::to_string(getpid()));
    fs::create_directories(dir);
    SmfBuilder smf(0, 480);
    SmfTrack& t = smf.track();
    t.tempo(0, 500000);
    for (int i = 0; i < 8; ++i) t.note_on(i == 0 ? 0 : 60, 0, 60 + i, 100).note_off(420, 0, 60 + i);
    song = (dir / "song.mid").string();
    ASSERT_TRUE(smf.write(song));
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  void start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<std::string> words{kProgram};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      freopen("/dev/null", "w", stdout);
      freopen((dir / "stderr.txt").c_str(), "w", stderr);
      execv(kProgram.c_str(), argv.data());
      _exit(127);
    }
  }

  // Waits at most `limit` for `done`.
  static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // `signal_number`; the exit status, or -1 when it did not end within
  // `limit`.
  int terminate(std::chrono::milliseconds limit, int signal_number = SIGTERM) {
    kill(pid, signal_number);
    int status = 0;
    const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path dir;
  std::string song;
  pid_t pid = -1;
};

TEST_F(GuiProgramTest, WritesTheSongToAWaveFileAndQuitsOnSigterm) {
  const fs::path wav = dir / "out.wav";
  start({"-Ow", "-o", wav.string(), song}, {});
  // 4 s of stereo 16-bit audio at the default rate is well past this.
  ASSERT_TRUE(wait_until(
      [&] {
        std::error_code ec;
        return fs::file_size(wav, ec) > 100000 && !ec;
      },
      std::chrono::seconds(20)))
      << read_text(dir / "stderr.txt");
  EXPECT_EQ(read_text(wav).substr(0, 4), "RIFF");
  const fs::path ini = dir / "ondalyre" / "ondagui.ini";
  const std::string text = read_text(ini);
  // The output of the command line is for this run: the file keeps the device.
  EXPECT_NE(text.find("play_mode_id_character=d\n"), std::string::npos) << text;
  EXPECT_NE(text.find("OutputName=\n"), std::string::npos) << text;
  EXPECT_EQ(terminate(std::chrono::seconds(2)), 128 + SIGTERM);
}

TEST_F(GuiProgramTest, PlaysOnTheAudioDevice) {
  const fs::path device_file = dir / "device.raw";
  const std::string driver = "SDL_AUDIODRIVER=disk";
  const std::string file = "SDL_DISKAUDIOFILE=" + device_file.string();
  start({song}, {driver, file});
  ASSERT_TRUE(wait_until(
      [&] {
        std::error_code ec;
        return fs::file_size(device_file, ec) > 20000 && !ec;
      },
      std::chrono::seconds(20)))
      << read_text(dir / "stderr.txt");
  EXPECT_EQ(terminate(std::chrono::seconds(2)), 128 + SIGTERM);
}

TEST_F(GuiProgramTest, QuitsWithinTwoSecondsAtTheLowestRate) {
  // At 4000 Hz a block is half a second and the device's queue holds eight
  // seconds of a song of a minute: the engine sits in the device's waits
  // when the signal comes.
  SmfBuilder smf(0, 480);
  SmfTrack& t = smf.track();
  t.tempo(0, 500000);
  for (int i = 0; i < 120; ++i)
    t.note_on(i == 0 ? 0 : 60, 0, 60 + i % 12, 100).note_off(420, 0, 60 + i % 12);
  const std::string long_song = (dir / "long.mid").string();
  ASSERT_TRUE(smf.write(long_song));
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    start({"-s", "4000", long_song}, {"SDL_AUDIODRIVER=dummy"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto began = Clock::now();
    EXPECT_EQ(terminate(std::chrono::seconds(5), signal_number), 128 + signal_number)
        << read_text(dir / "stderr.txt");
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(2));
    EXPECT_EQ(read_text(dir / "stderr.txt").find("did not stop"), std::string::npos);
  }
}

TEST_F(GuiProgramTest, StartsWithAnUnreadableIniFile) {
  fs::create_directories(dir / "ondalyre" / "ondagui.ini");  // a directory: cannot be read
  const fs::path wav = dir / "out.wav";
  start({"-Ow", "-o", wav.string(), song}, {});
  ASSERT_TRUE(wait_until(
      [&] {
        std::error_code ec;
        return fs::file_size(wav, ec) > 10000 && !ec;
      },
      std::chrono::seconds(20)))
      << read_text(dir / "stderr.txt");
  EXPECT_EQ(terminate(std::chrono::seconds(2)), 128 + SIGTERM);
}

}  // namespace
}  // namespace ondalyre::test
