// The ondalyre program as a user runs it: stopped by a signal while it plays
// on the device or into a file, without a device, and writing to standard
// output. The device runs on SDL's dummy driver.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_order.h"
#include "support/gus_patch_writer.h"
#include "support/mod_builder.h"
#include "support/sf2_writer.h"
#include "support/smf_builder.h"

namespace ondalyre {
namespace {

const std::string kProgram = std::string(ONDALYRE_BINARY_DIR) + "/ondalyre";

// File names in the temporary directory, unique to this process; removed
// after each test.
std::vector<std::string>& temp_files() {
  static std::vector<std::string> files;
  return files;
}
std::string temp_path(const std::string& name) {
  std::string path = ::testing::TempDir() + "ondalyre-" + std::to_string(getpid()) + "-" + name;
  temp_files().push_back(path);
  return path;
}

// A song of `seconds` seconds: one short note every half second.
std::string write_song(const std::string& name, int seconds) {
  test::SmfBuilder smf(0, 480);
  test::SmfTrack& t = smf.track();
  t.tempo(0, 500000).text(0, 3, "Signal Test");
  for (int i = 0; i < seconds * 2; ++i)
    t.note_on(i == 0 ? 0 : 240, 0, 60, 100).note_off(240, 0, 60);
  std::string path = temp_path(name);
  EXPECT_TRUE(smf.write(path));
  return path;
}

// A configuration with one looped sine instrument for program 0, so that
// songs sound (and take time to render).
std::string write_config() {
  test::GusSampleSpec sample;
  for (int i = 0; i < 100; ++i) {
    sample.values.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * i / 100.0)));
  }
  sample.looping = true;
  sample.loop_start = 0;
  sample.loop_end = 100;
  sample.sample_rate = 44000;
  sample.root_frequency = 440000;
  test::GusPatchSpec patch;
  patch.samples.push_back(sample);
  const std::string pat = temp_path("sine.pat");
  EXPECT_TRUE(test::write_gus_patch_file(pat, patch));
  const std::string cfg = temp_path("test.cfg");
  std::ofstream out(cfg);
  out << "bank 0\n0 " << pat << "\n";
  return cfg;
}

// A SoundFont of one looped sine preset, bank 0 program 0.
std::string write_sine_bank(const std::string& name) {
  test::Sf2Spec spec;
  test::Sf2SampleSpec sample;
  for (int i = 0; i < 1000; ++i)
    sample.data.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * i / 100.0)));
  sample.loop_start = 100;
  sample.loop_end = 900;
  spec.samples.push_back(sample);
  spec.instruments.push_back({"sine", {test::Sf2Zone().set(54, 1).sample(0)}});
  spec.presets.push_back({"sine", 0, 0, {test::Sf2Zone().instrument(0)}});
  const std::string path = temp_path(name);
  EXPECT_TRUE(test::write_sf2_file(path, spec));
  return path;
}

// A long song that keeps sixteen voices busy.
std::string write_busy_song(const std::string& name, int seconds) {
  test::SmfBuilder smf(0, 480);
  test::SmfTrack& t = smf.track();
  t.tempo(0, 500000);
  for (int i = 0; i < seconds; ++i) {
    for (int k = 0; k < 16; ++k) t.note_on(0, 0, 40 + k * 3, 100);
    for (int k = 0; k < 16; ++k) t.note_off(k == 0 ? 960 : 0, 0, 40 + k * 3);
  }
  std::string path = temp_path(name);
  EXPECT_TRUE(smf.write(path));
  return path;
}

struct ProgramRun {
  pid_t pid = -1;
  int err = -1;  // the program's standard error
  int out = -1;  // its standard output
  std::string err_text;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

ProgramRun start(const std::vector<std::string>& args, const char* driver,
                 const std::string& program = kProgram, const Environment& env = {}) {
  int err[2], out[2];
  EXPECT_EQ(pipe(err), 0);
  EXPECT_EQ(pipe(out), 0);
  ProgramRun run;
  run.pid = fork();
  if (run.pid == 0) {
    dup2(err[1], STDERR_FILENO);
    dup2(out[1], STDOUT_FILENO);
    int null = ::open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    ::close(err[0]);
    ::close(out[0]);
    setenv("SDL_AUDIODRIVER", driver, 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ::close(err[1]);
  ::close(out[1]);
  run.err = err[0];
  run.out = out[0];
  return run;
}

// Reads standard error until `text` shows up (or the program ends); bounded.
bool wait_for_text(ProgramRun& run, const std::string& text) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    if (run.err_text.find(text) != std::string::npos) return true;
    struct pollfd p {
      run.err, POLLIN, 0
    };
    if (poll(&p, 1, 100) == 1) {
      char buffer[4096];
      ssize_t n = ::read(run.err, buffer, sizeof buffer);
      if (n <= 0) return run.err_text.find(text) != std::string::npos;
      run.err_text.append(buffer, static_cast<size_t>(n));
    }
  }
  return false;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Waits for the program's end, killing it after 30 s (a hang is a failure).
int finish(ProgramRun& run, std::string* out_text = nullptr) {
  std::string out = read_all(run.out);
  if (out_text) *out_text = out;
  run.err_text += read_all(run.err);
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
      ::close(run.err);
      ::close(run.out);
      EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal";
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(run.pid, SIGKILL);
  waitpid(run.pid, &status, 0);
  ADD_FAILURE() << "the program hung";
  return -1;
}

uint32_t le32(const std::string& bytes, size_t at) {
  return load_le32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "build the ondalyre program first";
  }
  void TearDown() override {
    for (const std::string& path : temp_files()) std::remove(path.c_str());
    temp_files().clear();
  }
};

struct SignalCase {
  const char* name;
  int signal_number;
};

TEST_F(Program, SignalStopsPlayingOnTheDevice) {
  const std::string cfg = write_config();
  const std::string song = write_busy_song("signal_device.mid", 60);
  for (SignalCase c : {SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    ProgramRun run = start({"-idv", "-c", cfg, song}, "dummy");
    ASSERT_TRUE(wait_for_text(run, "MIDI file")) << run.err_text;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the song
    kill(run.pid, c.signal_number);
    EXPECT_EQ(finish(run), 128 + c.signal_number) << run.err_text;
  }
}

TEST_F(Program, SignalLeavesAPatchedWaveFile) {
  const std::string cfg = write_config();
  const std::string song = write_busy_song("signal_file.mid", 3600);
  const std::string wav = temp_path("signal_file.wav");
  ProgramRun run = start({"-idv", "-c", cfg, "-Ow", "-o", wav, song}, "dummy");
  ASSERT_TRUE(wait_for_text(run, "MIDI file")) << run.err_text;
  // The file appears once the song was read; stop it while it is written.
  struct stat info {};
  for (int i = 0; i < 300 && (stat(wav.c_str(), &info) != 0 || info.st_size < 100000); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(run.pid, SIGTERM);
  EXPECT_EQ(finish(run), 128 + SIGTERM) << run.err_text;

  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
  EXPECT_LT(bytes.size() - 44, 3600u * 22050 * 4) << "the song was not stopped";
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One message for the run, not one per song: SDL's reason and what to do.
TEST_F(Program, NoDeviceIsAMessageAndStatusOne) {
  const std::string song = write_song("no_device.mid", 1);
  ProgramRun run = start({song, song, song}, "no-such-driver");
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(count_of(run.err_text, "No audio devices present!\n"), 1u) << run.err_text;
  EXPECT_EQ(count_of(run.err_text, "Couldn't open Audio device (`d')\n"), 1u) << run.err_text;
  EXPECT_NE(run.err_text.find("SDL: "), std::string::npos) << run.err_text;
  EXPECT_NE(run.err_text.find("-Ow"), std::string::npos) << run.err_text;
}

// What the sound library prints about a missing card or an unknown device
// name stays out of standard error unless asked for (-ivvv).
TEST_F(Program, SoundLibraryDiagnosticsAreNotPrinted) {
  const std::string song = write_song("alsa.mid", 1);
  setenv("AUDIODEV", "ondalyre_no_such_pcm", 1);
  ProgramRun run = start({song}, "alsa");
  unsetenv("AUDIODEV");
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(run.err_text.find("ALSA lib"), std::string::npos) << run.err_text;
  EXPECT_NE(run.err_text.find("Couldn't open Audio device (`d')\n"), std::string::npos)
      << run.err_text;
}

// Audio on standard output: the stream is exactly the WAVE data, and standard
// error (not a terminal here) holds nothing but the messages.
TEST_F(Program, StandardOutputCarriesOnlyTheAudio) {
  const std::string song = write_song("stdout.mid", 2);
  ProgramRun run = start({"-Ow", "-o", "-", song}, "dummy");
  std::string out;
  EXPECT_EQ(finish(run, &out), 0) << run.err_text;
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(out.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(le32(out, 40), 0xFFFFFFFFu);       // not patched on a stream
  EXPECT_EQ((out.size() - 44) % 4, 0u);        // whole 16-bit stereo frames
  EXPECT_GT(out.size() - 44, 2u * 22050 * 4);  // the song and its tail
  EXPECT_EQ(run.err_text.find('\r'), std::string::npos);
  EXPECT_EQ(run.err_text.find('\x1b'), std::string::npos);
}

TEST_F(Program, NoSongsGiveAHint) {
  ProgramRun run = start({"-p", "64"}, "dummy");
  EXPECT_EQ(finish(run), 0);
  EXPECT_EQ(run.err_text, "No songs to play (ondalyre -h lists the options)\n");
}

TEST_F(Program, UnreadableSongGivesStatusOne) {
  const std::string song = write_song("good.mid", 1);
  ProgramRun run = start({"-Ow", "-o", "/dev/null", temp_path("missing.mid"), song}, "dummy");
  EXPECT_EQ(finish(run), 1) << run.err_text;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t be32(const std::string& bytes, size_t at) {
  return load_be32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

// The size of a file's header, after checking that its length fields
// describe the whole file.
size_t checked_header(const std::string& bytes, const std::string& suffix) {
  if (suffix == "wav") {
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    return 44;
  }
  if (suffix == "aiff") {
    EXPECT_EQ(be32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(be32(bytes, 22), (bytes.size() - 54) / 4);  // 16-bit stereo frames
    EXPECT_EQ(be32(bytes, 42), bytes.size() - 46);
    return 54;
  }
  const size_t header = be32(bytes, 4);
  EXPECT_EQ(be32(bytes, 8), bytes.size() - header);
  return header;
}

// Songs of one run follow each other in one file, whose length fields count
// them all.
TEST_F(Program, SeveralSongsGoIntoOneFile) {
  const std::string cfg = write_config();
  const std::string one = write_song("one.mid", 1);
  const std::string two = write_song("two.mid", 2);
  for (const char* suffix : {"wav", "aiff", "au"}) {
    SCOPED_TRACE(suffix);
    auto render = [&](const std::vector<std::string>& songs) {
      const std::string out = temp_path(std::string("several.") + suffix);
      std::vector<std::string> args = {"-c", cfg, "-s", "22050", "-o", out};
      args.insert(args.end(), songs.begin(), songs.end());
      ProgramRun run = start(args, "dummy");
      EXPECT_EQ(finish(run), 0) << run.err_text;
      std::string bytes = file_text(out);
      return bytes.substr(std::min(bytes.size(), checked_header(bytes, suffix)));
    };
    const std::string first = render({one});
    const std::string second = render({two});
    const std::string both = render({one, two});
    ASSERT_GT(first.size(), 0u);
    EXPECT_EQ(both.size(), first.size() + second.size());
    EXPECT_TRUE(both.compare(0, first.size(), first) == 0) << "the first song comes first";
  }
}

// The file is made only once a song was read, and never over one of the songs
// (whatever name reaches it).
TEST_F(Program, OutputFileIsLeftAloneUntilASongIsRead) {
  const std::string cfg = write_config();
  const std::string keep = temp_path("keep.wav");
  std::ofstream(keep) << "keep me";
  const std::string garbage = temp_path("garbage.mid");
  std::ofstream(garbage) << "not a song";
  const std::string song = write_song("victim.mid", 1);
  const std::string original = file_text(song);
  const std::string hard_link = temp_path("victim-link.wav");
  ASSERT_EQ(link(song.c_str(), hard_link.c_str()), 0);

  const struct {
    std::vector<std::string> args;
    std::string file;
    std::string contents;
  } cases[] = {
      {{"-Ow", "-o", keep, temp_path("missing.mid")}, keep, "keep me"},
      {{"-o", keep, garbage}, keep, "keep me"},
      {{"-Ow", "-o", song, song}, song, original},
      {{"-o", hard_link, song}, song, original},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    std::vector<std::string> args = {"-c", cfg};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = start(args, "dummy");
    EXPECT_EQ(finish(run), 1) << run.err_text;
    EXPECT_EQ(file_text(c.file), c.contents);
  }
}

// A program copied elsewhere finds the bank relative to itself (as an
// installed one does under ../share/ondalyre) and reads the user's
// configuration, not one of the build tree; without any, it says so and fails.
TEST_F(Program, CopiedProgramFindsItsBankOrSaysThereIsNone) {
  namespace fs = std::filesystem;
  const fs::path bank = fs::path(ONDALYRE_BINARY_DIR) / "ondalyre.sf2";
  if (!fs::exists(bank)) GTEST_SKIP() << "build the bank first";
  const fs::path root = temp_path("tree");
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share" / "ondalyre");
  fs::create_directories(root / "home");
  fs::copy_file(kProgram, root / "bin" / "ondalyre");
  fs::copy_file(bank, root / "share" / "ondalyre" / "ondalyre.sf2");
  const std::string program = (root / "bin" / "ondalyre").string();
  const Environment env = {{"XDG_CONFIG_HOME", (root / "home").string()},
                           {"HOME", (root / "home").string()}};
  const std::string song = write_song("tree.mid", 1);
  const std::string out = (root / "out.wav").string();

  auto peak_of = [](const std::string& path) {
    std::string bytes = file_text(path);
    int peak = 0;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
      const auto low = static_cast<uint8_t>(bytes[at]), high = static_cast<uint8_t>(bytes[at + 1]);
      peak = std::max(peak, std::abs(static_cast<int16_t>(low | high << 8)));
    }
    return peak;
  };
  ProgramRun installed = start({"-o", out, song}, "dummy", program, env);
  EXPECT_EQ(finish(installed), 0) << installed.err_text;
  EXPECT_GT(peak_of(out), 1000) << "silent";

  fs::remove(root / "share" / "ondalyre" / "ondalyre.sf2");
  fs::remove(out);
  ProgramRun bare = start({"-o", out, song}, "dummy", program, env);
  EXPECT_EQ(finish(bare), 1);
  EXPECT_EQ(count_of(bare.err_text, "No instruments"), 1u) << bare.err_text;
  EXPECT_FALSE(fs::exists(out));

  // Modules bring their own samples.
  test::ModBuilder mod(4);
  test::ModSampleSpec& sample = mod.sample(1);
  for (int i = 0; i < 4000; ++i)
    sample.data.push_back(static_cast<int8_t>(100 * std::sin(2 * M_PI * i / 32.0)));
  sample.loop_length = 4000;
  mod.cell(0, 0, 0, {1, 428});
  const std::string module = temp_path("tree.mod");
  ASSERT_TRUE(mod.write(module));
  ProgramRun tracker = start({"-o", out, module}, "dummy", program, env);
  EXPECT_EQ(finish(tracker), 0) << tracker.err_text;
  EXPECT_EQ(tracker.err_text.find("No instruments"), std::string::npos) << tracker.err_text;
  EXPECT_GT(peak_of(out), 1000) << "silent";
  fs::remove(out);

  // A SoundFont named before the songs is enough.
  const std::string sf2 = write_sine_bank("own.sf2");
  ProgramRun own = start({"-o", out, sf2, song}, "dummy", program, env);
  EXPECT_EQ(finish(own), 0) << own.err_text;
  EXPECT_GT(peak_of(out), 1000) << "silent";

  // The user's configuration is read.
  fs::create_directories(root / "home" / "ondalyre");
  std::ofstream(root / "home" / "ondalyre" / "ondalyre.cfg") << "opt -A0\n"
                                                             << "soundfont " << sf2 << "\n";
  ProgramRun quiet = start({"-idv", "-o", out, song}, "dummy", program, env);
  EXPECT_EQ(finish(quiet), 0) << quiet.err_text;
  EXPECT_EQ(peak_of(out), 0);
  fs::remove_all(root);
}

TEST_F(Program, HelpAndVersion) {
  std::string out;
  ProgramRun help = start({"--help"}, "dummy");
  EXPECT_EQ(finish(help, &out), 0);
  EXPECT_NE(out.find("Usage:"), std::string::npos);
  EXPECT_NE(out.find("Keys while playing (-id):\n   space "), std::string::npos) << out;
  ProgramRun version = start({"--version"}, "dummy");
  EXPECT_EQ(finish(version, &out), 0);
  EXPECT_EQ(out.rfind("Ondalyre version ", 0), 0u) << out;
}

}  // namespace
}  // namespace ondalyre
