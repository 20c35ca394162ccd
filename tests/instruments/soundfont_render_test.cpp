// Rendering through SoundFont instruments with the program: the pitch a
// note sounds at follows the sample's root key and correction, the zone's
// overriding root key and its coarse and fine tune (scaled by scale tuning).

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "instruments/sf2_generators.h"
#include "support/audio_file_reader.h"
#include "support/sf2_writer.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

struct PitchCase {
  const char* what;
  Sf2Zone zone;
  int note;
  double hertz;
};

TEST(SoundFontRender, NotesSoundAtThePitchOfTheirLayer) {
  const std::string program = std::string(ONDALYRE_BINARY_DIR) + "/ondalyre";
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";
  fs::path dir = fs::temp_directory_path() / ("sf2render-" + std::to_string(getpid()));
  fs::create_directories(dir);

  // 441 Hz: 100 points a period at 44100 Hz, a loop of 100 periods; keyed
  // as 69 with a correction of -50 cents, which plays it a quarter tone lower.
  const double f = 441.0 * std::pow(2.0, -50 / 1200.0);
  const PitchCase cases[] = {
      {"root key", Sf2Zone(), 69, f},
      {"an octave above the root", Sf2Zone(), 81, 2 * f},
      {"overriding root key", Sf2Zone().set(SF_OVERRIDING_ROOT_KEY, 57), 69, 2 * f},
      {"coarse tune", Sf2Zone().set(SF_COARSE_TUNE, -12), 69, f / 2},
      {"fine tune", Sf2Zone().set(SF_FINE_TUNE, 50), 69, f * std::pow(2.0, 50 / 1200.0)},
      {"scale tuning scales the tunes", Sf2Zone().set(SF_SCALE_TUNING, 50).set(SF_COARSE_TUNE, 2),
       69, f * std::pow(2.0, 1 / 12.0)},
  };
  const int count = static_cast<int>(std::size(cases));

  Sf2Spec spec;
  Sf2SampleSpec s;
  for (int i = 0; i < 10000; ++i)
    s.data.push_back(static_cast<int16_t>(12000 * std::sin(2 * 3.14159265358979 * i / 100)));
  s.loop_start = 0;
  s.loop_end = 10000;
  s.root_key = 69;
  s.correction = -50;
  spec.samples.push_back(s);
  for (int i = 0; i < count; ++i) {
    Sf2Zone zone = cases[i].zone;
    zone.set(SF_SAMPLE_MODES, 1).sample(0);
    spec.instruments.push_back({"i" + std::to_string(i), {zone}});
    spec.presets.push_back(
        {"p" + std::to_string(i), static_cast<uint16_t>(i), 0, {Sf2Zone().instrument(i)}});
  }
  ASSERT_TRUE(write_sf2_file((dir / "pitch.sf2").string(), spec));
  std::ofstream((dir / "test.cfg").string())
      << "soundfont " << (dir / "pitch.sf2").string() << "\n";

  // One note a second, each on the next program; 120 bpm, 480 ticks a beat.
  SmfBuilder smf(0, 480);
  SmfTrack& track = smf.track();
  track.tempo(0, 500000);
  for (int i = 0; i < count; ++i)
    track.program(i == 0 ? 0 : 240, 0, i)
        .note_on(0, 0, cases[i].note, 100)
        .note_off(720, 0, cases[i].note);
  track.end_of_track(0);
  ASSERT_TRUE(smf.write((dir / "pitch.mid").string()));

  fs::path out = dir / "pitch.wav";
  std::string cmd = "'" + program + "' -c '" + (dir / "test.cfg").string() + "' -Ow -s 44100 -o '" +
                    out.string() + "' '" + (dir / "pitch.mid").string() +
                    "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto bytes = read_file_bytes(out.string());
  ASSERT_TRUE(bytes.has_value());
  auto audio = parse_audio_file(*bytes);
  ASSERT_TRUE(audio.has_value());
  std::vector<float> left = audio->channel(0);
  const size_t rate = static_cast<size_t>(audio->rate);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    size_t begin = rate * static_cast<size_t>(i) + rate / 5;
    size_t end = begin + rate / 2;
    ASSERT_LE(end, left.size());
    EXPECT_GT(rms(left, begin, end), 0.01);
    EXPECT_NEAR(zero_crossing_frequency(left, begin, end, audio->rate), cases[i].hertz,
                cases[i].hertz * 0.003);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ondalyre::test
