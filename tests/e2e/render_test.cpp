// Runs the `ondalyre` program as a user would, on generated songs with
// generated GUS patches and with the embedded bank, and checks the files it
// writes by what can be measured: length, onsets, silence, levels, balance and
// pitch; sox reads each file back where it is installed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/gus_patch_writer.h"
#include "support/level_profile.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

const std::string kDemoSong = std::string(ONDALYRE_SOURCE_DIR) + "/data/demo.mid";

bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// sox's input options for headerless data of one of our encodings.
std::string sox_raw_options(const std::string& encoding) {
  if (encoding == "s16le") return "-e signed -b 16 -L";
  if (encoding == "s16be") return "-e signed -b 16 -B";
  if (encoding == "u16le") return "-e unsigned -b 16 -L";
  if (encoding == "s8") return "-e signed -b 8";
  if (encoding == "u8") return "-e unsigned -b 8";
  if (encoding == "ulaw") return "-e u-law -b 8";
  if (encoding == "alaw") return "-e a-law -b 8";
  return "";
}

// The RMS level sox measures over the whole file; -1 when sox fails to read it.
double sox_rms(const fs::path& file, const std::string& raw_encoding, int rate, int channels) {
  std::string input = quote(file.string());
  if (!raw_encoding.empty())
    input = "-t raw -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " +
            sox_raw_options(raw_encoding) + " " + input;
  std::string cmd = "sox " + input + " -n stat 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  double level = -1;
  while (std::fgets(line, sizeof line, p)) {
    if (std::strncmp(line, "RMS     amplitude:", 18) == 0) level = std::atof(line + 18);
  }
  return ::pclose(p) == 0 ? level : -1;
}

class RenderTest : public E2eTest {
 protected:
  // A looped sine patch of exactly 100 periods over 10000 frames at 44100 Hz
  // with root 441 Hz, so the loop is seamless, and a quick envelope.
  void write_sine_patch(const std::string& name) {
    GusSampleSpec s;
    s.values = sine_wave(10000, 100, 12000);
    s.sample_rate = 44100;
    s.root_frequency = 441000;
    s.looping = true;
    s.sustain = true;
    s.envelope = true;
    s.loop_start = 0;
    s.loop_end = 10000;
    s.envelope_rates = {63, 63, 63, 40, 40, 40};
    s.envelope_offsets = {250, 250, 250, 0, 0, 0};
    GusPatchSpec p;
    p.samples.push_back(s);
    ASSERT_TRUE(write_gus_patch_file((dir_ / name).string(), p));
  }

  fs::path write_config() {
    write_sine_patch("sine.pat");
    fs::path cfg = dir_ / "test.cfg";
    std::ofstream out(cfg);
    out << "dir " << dir_.string() << "\n"
        << "bank 0\n"
        << "0 sine.pat\n";
    return cfg;
  }

  // One channel: A4 for one second, a second of rest, A4 again for one
  // second; 120 bpm, 480 ticks a beat.
  fs::path write_two_notes_song(int pan = 64) {
    SmfBuilder smf(0, 480);
    smf.track()
        .tempo(0, 500000)
        .program(0, 0, 0)
        .control(0, 0, 10, pan)
        .note_on(0, 0, 69, 100)
        .note_off(960, 0, 69)
        .note_on(960, 0, 69, 100)
        .note_off(960, 0, 69)
        .end_of_track(0);
    fs::path song = dir_ / "two_notes.mid";
    EXPECT_TRUE(smf.write(song.string()));
    return song;
  }
};

struct FormatCase {
  const char* mode;  // the -O argument
  const char* suffix;
  int rate;
  int channels;
  const char* raw_encoding;  // for -Or output: how to read it back; "" for files with headers
  double tolerance;          // allowed level error of the encoding
};

const FormatCase kFormats[] = {
    {"w", "wav", 22050, 2, "", 0.01},       {"w8", "wav", 22050, 2, "", 0.03},
    {"wU", "wav", 22050, 2, "", 0.05},      {"wA", "wav", 22050, 2, "", 0.05},
    {"wM", "wav", 44100, 1, "", 0.01},      {"r", "raw", 22050, 2, "s16le", 0.01},
    {"rx", "raw", 22050, 2, "s16be", 0.01}, {"r8", "raw", 22050, 2, "s8", 0.03},
    {"r8u", "raw", 22050, 2, "u8", 0.03},   {"ru", "raw", 22050, 2, "u16le", 0.01},
    {"rU", "raw", 22050, 2, "ulaw", 0.05},  {"rA", "raw", 22050, 2, "alaw", 0.05},
    {"u", "au", 8000, 1, "", 0.05},         {"u1", "au", 22050, 1, "", 0.01},
    {"uA", "au", 8000, 1, "", 0.05},        {"u8", "au", 8000, 1, "", 0.03},
    {"a", "aiff", 44100, 2, "", 0.01},      {"a8", "aiff", 22050, 2, "", 0.03},
};

TEST_F(RenderTest, EveryFormatHoldsTheSameTwoNotes) {
  fs::path cfg = write_config();
  fs::path song = write_two_notes_song();
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(std::string("-O") + f.mode);
    fs::path out = dir_ / (std::string("out_") + f.mode + "." + f.suffix);
    RunResult r = run({"-c", cfg.string(), std::string("-O") + f.mode, "-s", std::to_string(f.rate),
                       "-o", out.string(), song.string()});
    ASSERT_EQ(r.status, 0) << r.errors;
    auto bytes = read_file_bytes(out.string());
    ASSERT_TRUE(bytes.has_value());
    AudioData a;
    if (*f.raw_encoding) {
      a = parse_raw_audio(*bytes, f.rate, f.channels, f.raw_encoding);
    } else {
      auto parsed = parse_audio_file(*bytes);
      ASSERT_TRUE(parsed.has_value()) << "unreadable header";
      a = *parsed;
      EXPECT_EQ(a.rate, f.rate);
      EXPECT_EQ(a.channels, f.channels);
    }
    // Three seconds of song, then at most a second for voices still sounding,
    // their fade-out and a second of tail.
    EXPECT_GE(a.seconds(), 2.9);
    EXPECT_LE(a.seconds(), 6.2);

    std::vector<float> left = a.channel(0);
    const size_t rate = size_t(f.rate);
    // The first note starts at once.
    int64_t onset = first_above(left, 0.05f);
    ASSERT_GE(onset, 0);
    EXPECT_LT(onset, int64_t(rate / 50));
    // Sounding: a steady level; then the rest is silent; then the note again.
    double level1 = rms(left, rate / 4, rate * 3 / 4);
    double level2 = rms(left, rate * 9 / 4, rate * 11 / 4);
    EXPECT_GT(level1, 0.02);
    EXPECT_NEAR(level2, level1, level1 * 0.05 + f.tolerance);
    EXPECT_LT(rms(left, rate * 3 / 2, rate * 7 / 4), 0.1 * level1 + f.tolerance / 2);
    // A4 at 440 Hz within 0.5 %.
    EXPECT_NEAR(zero_crossing_frequency(left, rate / 4, rate * 3 / 4, f.rate), 440.0, 2.2);

    // sox reads the file too and hears the same level.
    if (have_sox()) {
      double level = sox_rms(out, f.raw_encoding, f.rate, f.channels);
      EXPECT_NEAR(level, rms(a.samples, 0, a.samples.size()), 0.01) << "sox on " << out;
    }
  }
}

TEST_F(RenderTest, PanningMovesTheNoteBetweenChannels) {
  fs::path cfg = write_config();
  struct Case {
    int pan;
    bool louder_left;
  } cases[] = {{0, true}, {127, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    fs::path song = write_two_notes_song(c.pan);
    fs::path out = dir_ / ("pan" + std::to_string(c.pan) + ".wav");
    auto a = render({"-c", cfg.string(), "-Ow"}, out, {song.string()});
    ASSERT_TRUE(a.has_value());
    double l = rms(a->channel(0), 5000, 15000), rr = rms(a->channel(1), 5000, 15000);
    if (c.louder_left) {
      EXPECT_GT(l, 4 * rr + 1e-4);
    } else {
      EXPECT_GT(rr, 4 * l + 1e-4);
    }
  }
}

TEST_F(RenderTest, EmbeddedBankRendersToEveryFileFormat) {
  // Piano, centred: a chord for one second, a second of rest, the chord again.
  SmfBuilder smf(0, 480);
  SmfTrack& t = smf.track();
  t.tempo(0, 500000).program(0, 0, 0).control(0, 0, 10, 64);
  for (int key : {60, 64, 67}) t.note_on(0, 0, key, 100);
  t.note_off(960, 0, 60).note_off(0, 0, 64).note_off(0, 0, 67);
  for (int key : {60, 64, 67}) t.note_on(key == 60 ? 960 : 0, 0, key, 100);
  t.note_off(960, 0, 60).note_off(0, 0, 64).note_off(0, 0, 67).end_of_track(0);
  fs::path song = dir_ / "chords.mid";
  ASSERT_TRUE(smf.write(song.string()));

  const struct {
    const char* mode;
    const char* suffix;
  } modes[] = {{"w", "wav"}, {"a", "aiff"}, {"u1S", "au"}, {"uU", "au"}, {"w8", "wav"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    fs::path out = dir_ / (std::string("bank_") + m.mode + "." + m.suffix);
    auto a = render({std::string("-O") + m.mode, "-s", "22050"}, out, {song.string()});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->rate, 22050);
    EXPECT_GE(a->seconds(), 2.9);
    EXPECT_LE(a->seconds(), 6.2);
    std::vector<float> left = a->channel(0), right = a->channel(a->channels - 1);
    const size_t rate = 22050;
    int64_t onset = first_above(left, 0.02f);
    ASSERT_GE(onset, 0);
    EXPECT_LT(onset, int64_t(rate / 20));
    double first = rms(left, rate / 10, rate * 9 / 10);
    double again = rms(left, rate * 21 / 10, rate * 29 / 10);
    EXPECT_GT(first, 0.01);
    EXPECT_NEAR(again, first, first * 0.2);
    // The rest after the release is much quieter than the chord.
    EXPECT_LT(rms(left, rate * 17 / 10, rate * 19 / 10), first * 0.3);
    // Centred: neither side more than twice as loud as the other.
    double l = first, rr = rms(right, rate / 10, rate * 9 / 10);
    EXPECT_LT(l, 2 * rr);
    EXPECT_LT(rr, 2 * l);
    if (have_sox()) {
      EXPECT_NEAR(sox_rms(out, "", 22050, a->channels), rms(a->samples, 0, a->samples.size()),
                  0.01);
    }
  }
}

TEST_F(RenderTest, DemoSongSoundsWithTheEmbeddedBank) {
  auto a = render({"-Ow", "-s", "44100"}, dir_ / "demo.wav", {kDemoSong});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->rate, 44100);
  EXPECT_GT(a->seconds(), 30);
  EXPECT_LT(a->seconds(), 50);
  std::vector<float> left = a->channel(0), right = a->channel(1);
  // Every few seconds of the song hold music in both channels, and nothing
  // clips for long.
  size_t window = 44100 * 3;
  for (size_t at = 0; at + window < left.size() - 44100 * 4; at += window) {
    SCOPED_TRACE(at / 44100.0);
    EXPECT_GT(rms(left, at, at + window), 0.01);
    EXPECT_GT(rms(right, at, at + window), 0.01);
  }
  size_t clipped = 0;
  for (float v : a->samples) clipped += std::fabs(v) > 0.999f;
  EXPECT_LT(clipped, a->samples.size() / 1000);
}

// The demo's levels per 100 ms window are stored: a change of the engine's
// arithmetic anywhere in the song moves some window's peak or sum of squares.
// A change of sound that is meant is stored again with make level-profile.
TEST_F(RenderTest, DemoLevelsMatchTheStoredProfile) {
  const auto text =
      read_file_bytes(std::string(ONDALYRE_SOURCE_DIR) + "/tests/e2e/data/demo_levels.txt");
  ASSERT_TRUE(text.has_value());
  const auto stored = parse_level_profile(std::string(text->begin(), text->end()));
  ASSERT_TRUE(stored.has_value());
  auto a = render({"-Ow", "-s", "44100"}, dir_ / "demo.wav", {kDemoSong});
  ASSERT_TRUE(a.has_value());
  ASSERT_EQ(a->bits, 16);
  std::string report;
  for (const std::string& line :
       level_profile_differences(*stored, level_profile(*a, stored->window), a->rate))
    report += line + "\n";
  EXPECT_EQ(report, "") << "make level-profile stores a new profile when the change is meant";

  // One sample one step louder, 20 s in on the right, is seen in its window.
  const size_t at = 2 * (44100 * 20 + 1234) + 1;
  a->samples[at] += a->samples[at] < 0 ? -1.0f / 32768 : 1.0f / 32768;
  const auto differences =
      level_profile_differences(*stored, level_profile(*a, stored->window), a->rate);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].rfind("window at 20000 ms:", 0), 0u) << differences[0];
}

// Any pre-resampling cache size plays the same two notes: none (0), a
// budget too small for anything (1 byte), an odd one, and one larger than
// the song can use (4000m, limited to the largest int).
TEST_F(RenderTest, CacheSizesPlayTheSameMusic) {
  fs::path cfg = write_config();
  fs::path song = write_two_notes_song();
  auto render = [&](const std::string& size, const std::string& limits = "") {
    fs::path out = dir_ / ("cache_" + size + ".wav");
    RunResult r =
        run({"-c", cfg.string(), "-Ow", "-S", size, "-o", out.string(), song.string()}, limits);
    EXPECT_EQ(r.status, 0) << r.errors;
    return std::make_pair(read_audio(out).value_or(AudioData{}), r.errors);
  };
  const AudioData none = render("0").first;
  const size_t rate = size_t(none.rate);
  ASSERT_GT(none.seconds(), 2.9);
  const double level = rms(none.channel(0), rate / 4, rate * 3 / 4);
  auto same_music = [&](const AudioData& a) {
    EXPECT_EQ(a.samples.size(), none.samples.size());
    std::vector<float> left = a.channel(0);
    EXPECT_NEAR(rms(left, rate / 4, rate * 3 / 4), level, level * 0.01);
    EXPECT_NEAR(rms(left, rate * 9 / 4, rate * 11 / 4), level, level * 0.01);
    EXPECT_NEAR(zero_crossing_frequency(left, rate / 4, rate * 3 / 4, a.rate), 440.0, 2.2);
  };
  for (const char* size : {"1", "4097", "2m", "4000m"}) {
    SCOPED_TRACE(size);
    same_music(render(size).first);
  }
#if !defined(__SANITIZE_ADDRESS__)
  // A budget the machine cannot give: a warning, and the song plays without
  // the cache. (The sanitizers need more address space than the limit.)
  const auto [limited, errors] = render("1500m", "ulimit -v 1000000");
  EXPECT_NE(errors.find("pre-resampling cache"), std::string::npos) << errors;
  same_music(limited);
#endif
}

TEST_F(RenderTest, BadInputGetsAMessageAndAFailingStatus) {
  fs::path cfg = write_config();
  fs::path song = write_two_notes_song();
  fs::path garbage = dir_ / "garbage.mid";
  {
    std::ofstream g(garbage, std::ios::binary);
    g << "this is not a song at all";
  }
  fs::path out = dir_ / "out.wav";

  RunResult missing =
      run({"-c", cfg.string(), "-Ow", "-o", out.string(), (dir_ / "nosuch.mid").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.errors.find("nosuch.mid"), std::string::npos) << missing.errors;

  RunResult bad = run({"-c", cfg.string(), "-Ow", "-o", out.string(), garbage.string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_FALSE(bad.errors.empty());

  // A good song after a bad one still plays, and the status tells of the bad one.
  RunResult mixed =
      run({"-c", cfg.string(), "-Ow", "-o", out.string(), garbage.string(), song.string()});
  EXPECT_EQ(mixed.status, 1);
  auto a = read_audio(out);
  ASSERT_TRUE(a.has_value());
  EXPECT_GT(a->seconds(), 2.9);

  RunResult unwritable = run(
      {"-c", cfg.string(), "-Ow", "-o", (dir_ / "no/such/dir/out.wav").string(), song.string()});
  EXPECT_NE(unwritable.status, 0);
  EXPECT_NE(unwritable.errors.find("no/such/dir/out.wav"), std::string::npos) << unwritable.errors;
}

}  // namespace
}  // namespace ondalyre::test
