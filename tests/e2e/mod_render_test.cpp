// Runs the `ondalyre` program on built MOD modules, as a user would, and
// measures the WAVE files it writes: each note of the module's own sample
// starts at its row's time, at the pitch its period says, on its channel's
// side; a broken module gets a message and the next song still plays.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/deflate_bytes.h"
#include "support/mod_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kRowSeconds = 0.12;  // 6 ticks of 20 ms
// Note 60 plays a module sample at 8363.42 bytes a second.
constexpr double kNote60Rate = 8363.42;
constexpr int kSinePeriod = 32;  // bytes

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

struct Note {
  int row;
  int period;
  double semitones;  // above note 60, as the period says
};

// Four notes of a looping sine on channel 0 (left), each silenced by volume
// 0 eight rows later; 64 rows in all.
const Note kNotes[] = {{0, 428, 0.0}, {16, 214, 12.0}, {32, 440, -1 + 133 / 256.0}, {48, 285, 7.0}};

std::vector<uint8_t> four_notes_module() {
  ModBuilder mod(4);
  mod.title = "Four notes";
  ModSampleSpec& s = mod.sample(1, mod_sine(8 * kSinePeriod, 8, 100));
  s.name = "sine";
  s.loop_start = 0;
  s.loop_length = 8 * kSinePeriod;
  for (const Note& n : kNotes) {
    mod.cell(0, n.row, 0, {1, n.period});
    mod.cell(0, n.row + 8, 0, {0, 0, 0xC, 0});
  }
  return mod.build();
}

using ModRenderTest = E2eTest;

TEST_F(ModRenderTest, NotesSitAtTheirRowsAndPitches) {
  const std::vector<uint8_t> module = four_notes_module();
  struct Case {
    const char* name;
    bool gzip;
  };
  for (const Case& c :
       {Case{"four.mod", false}, Case{"four.mod.gz", true}, Case{"mod.four", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path song = dir_ / c.name;
    ASSERT_TRUE(
        write_bytes(song, c.gzip ? deflate_bytes(module.data(), module.size(), 9, 31) : module));
    const fs::path out = dir_ / (std::string(c.name) + ".wav");
    const auto a = render({"-Ow", "-s", std::to_string(kRate)}, out, {song.string()});
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->rate, kRate);
    ASSERT_EQ(a->channels, 2);
    EXPECT_GE(a->seconds(), 64 * kRowSeconds - 0.05);
    EXPECT_LE(a->seconds(), 64 * kRowSeconds + 2.5);

    const std::vector<float> left = a->channel(0);
    const std::vector<float> right = a->channel(1);
    const auto at = [](double seconds) {
      return static_cast<size_t>(std::max(seconds, 0.0) * kRate);
    };
    for (const Note& n : kNotes) {
      SCOPED_TRACE(n.row);
      const double start = n.row * kRowSeconds;
      // Silent just before, sounding from the row's time on (within 10 ms).
      const int64_t onset = first_above(left, 0.05f, at(start - 0.1));
      ASSERT_GE(onset, 0);
      EXPECT_NEAR(onset / double(kRate), start, 0.01);
      const double level = rms(left, at(start + 0.1), at(start + 0.8));
      EXPECT_GT(level, 0.05);
      EXPECT_LT(rms(right, at(start + 0.1), at(start + 0.8)), 0.01 * level);
      // Volume 0 eight rows later silences it.
      EXPECT_LT(rms(left, at(start + 8 * kRowSeconds + 0.05), at(start + 15 * kRowSeconds)),
                0.01 * level);
      const double expected = kNote60Rate * std::pow(2.0, n.semitones / 12) / kSinePeriod;
      EXPECT_NEAR(zero_crossing_frequency(left, at(start + 0.1), at(start + 0.9), kRate), expected,
                  expected * 0.005);
    }
  }
}

TEST_F(ModRenderTest, ABrokenModuleGetsAMessageAndTheNextSongPlays) {
  std::vector<uint8_t> broken = four_notes_module();
  broken.resize(1084 + 500);  // pattern data cut short
  const fs::path bad = dir_ / "broken.mod";
  const fs::path good = dir_ / "good.mod";
  ASSERT_TRUE(write_bytes(bad, broken));
  ASSERT_TRUE(write_bytes(good, four_notes_module()));
  const fs::path out = dir_ / "out.wav";
  const RunResult r = run({"-Ow", "-o", out.string(), bad.string(), good.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("broken.mod: MOD pattern data is cut short"), std::string::npos)
      << r.errors;
  const auto a = read_audio(out);
  ASSERT_TRUE(a.has_value());
  EXPECT_GE(a->seconds(), 64 * kRowSeconds - 0.05);
}

}  // namespace
}  // namespace ondalyre::test
