// Rendering through SoundFont instruments with the program: the pitch a
// note sounds at follows the sample's root key and correction, the zone's
// overriding root key and its coarse and fine tune (scaled by scale tuning);
// a drum kit note plays every layer its key and velocity select.

#include <cmath>
#include <string>
#include <vector>

#include "instruments/program_render_fixture.h"
#include "instruments/sf2_generators.h"
#include "support/audio_file_reader.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

using SoundFontRender = ProgramRender;

struct PitchCase {
  const char* what;
  Sf2Zone zone;
  int note;
  double hertz;
};

TEST_F(SoundFontRender, NotesSoundAtThePitchOfTheirLayer) {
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

  std::vector<Sf2Zone> zones;
  for (const PitchCase& c : cases) zones.push_back(c.zone);
  const Sf2Spec bank = sine_bank(zones, sine_441(10000, -50));

  // One note a second, each on the next program; 120 bpm, 480 ticks a beat.
  SmfBuilder smf(0, 480);
  SmfTrack& track = smf.track();
  track.tempo(0, 500000);
  for (int i = 0; i < count; ++i)
    track.program(i == 0 ? 0 : 240, 0, i)
        .note_on(0, 0, cases[i].note, 100)
        .note_off(720, 0, cases[i].note);
  track.end_of_track(0);

  const AudioData audio = render(bank, smf, "-s 44100");
  ASSERT_EQ(audio.rate, 44100);
  const std::vector<float> left = audio.channel(0);
  const size_t rate = static_cast<size_t>(audio.rate);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    size_t begin = rate * static_cast<size_t>(i) + rate / 5;
    size_t end = begin + rate / 2;
    ASSERT_LE(end, left.size());
    EXPECT_GT(rms(left, begin, end), 0.01);
    EXPECT_NEAR(zero_crossing_frequency(left, begin, end, audio.rate), cases[i].hertz,
                cases[i].hertz * 0.003);
  }
}

// A kit whose key 36 is a stereo pair (two layers panned apart), whose key 38
// has a soft and a hard velocity layer, and whose one zone over keys 55..69
// plays each of those keys at its own pitch.
TEST_F(SoundFontRender, KitNotesPlayTheLayersTheirKeyAndVelocitySelect) {
  // One second of a 441 Hz sine keyed as 69, played once; the zones of keys
  // 36 and 38 key it as their own note (the hard layer of 38 as 50).
  Sf2Spec spec;
  spec.samples.push_back(sine_441(44100));
  spec.instruments.push_back(
      {"kit",
       {Sf2Zone().key_range(36, 36).set(SF_PAN, -500).set(SF_OVERRIDING_ROOT_KEY, 36).sample(0),
        Sf2Zone().key_range(36, 36).set(SF_PAN, 500).set(SF_OVERRIDING_ROOT_KEY, 36).sample(0),
        Sf2Zone()
            .key_range(38, 38)
            .vel_range(0, 63)
            .set(SF_ATTENUATION, 600)
            .set(SF_OVERRIDING_ROOT_KEY, 38)
            .sample(0),
        Sf2Zone().key_range(38, 38).vel_range(64, 127).set(SF_OVERRIDING_ROOT_KEY, 50).sample(0),
        Sf2Zone().key_range(55, 69).sample(0)}});
  spec.presets.push_back({"kit", 0, 128, {Sf2Zone().instrument(0)}});

  struct Note {
    int key;
    int velocity;
  };
  const Note notes[] = {{36, 100}, {38, 30}, {38, 120}, {57, 100}, {69, 100}};
  // A note every 2.5 s on the drum channel; 120 bpm, 480 ticks a beat.
  SmfBuilder smf(0, 480);
  SmfTrack& track = smf.track();
  track.tempo(0, 500000);
  for (size_t i = 0; i < std::size(notes); ++i)
    track.note_on(i == 0 ? 0 : 1200, 9, notes[i].key, notes[i].velocity)
        .note_off(1200, 9, notes[i].key);
  track.end_of_track(0);

  const AudioData audio = render(spec, smf, "-s 44100");
  ASSERT_EQ(audio.rate, 44100);
  const std::vector<float> left = audio.channel(0);
  const std::vector<float> right = audio.channel(1);
  const size_t rate = static_cast<size_t>(audio.rate);
  auto window = [&](size_t i) {
    const size_t begin = rate * 5 * i / 2 + rate / 5;
    return std::pair<size_t, size_t>{begin, begin + rate / 2};
  };
  for (size_t i = 0; i < std::size(notes); ++i) ASSERT_LE(window(i).second, left.size());

  // Both sides of the stereo pair sound, as loud as each other.
  auto [b0, e0] = window(0);
  EXPECT_GT(rms(left, b0, e0), 0.01);
  EXPECT_NEAR(rms(right, b0, e0) / rms(left, b0, e0), 1.0, 0.1);
  // Each stroke plays its own velocity layer: the hard one keys the data an
  // octave higher, so it sounds an octave lower.
  auto [b1, e1] = window(1);
  auto [b2, e2] = window(2);
  EXPECT_NEAR(zero_crossing_frequency(left, b1, e1, audio.rate), 441.0, 1.5);
  EXPECT_NEAR(zero_crossing_frequency(left, b2, e2, audio.rate), 220.5, 1.0);
  // Keys 57 and 69 of the wide zone: an octave apart, 69 at the recording's pitch.
  auto [b3, e3] = window(3);
  auto [b4, e4] = window(4);
  EXPECT_NEAR(zero_crossing_frequency(left, b3, e3, audio.rate), 220.5, 1.0);
  EXPECT_NEAR(zero_crossing_frequency(left, b4, e4, audio.rate), 441.0, 1.5);
}

}  // namespace
}  // namespace ondalyre::test
