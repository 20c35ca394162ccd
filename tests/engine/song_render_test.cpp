// A whole song through the reader, the play loop and the voices: a Standard
// MIDI File of a melody played on a looped sine GUS patch sounds each note
// at its pitch, with silence after the last release.

#include <cstdio>
#include <filesystem>
#include <string>

#include "instruments/instrument_loader.h"
#include "output/control_codes.h"
#include "support/gus_patch_writer.h"
#include "support/smf_builder.h"
#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

TEST_F(VoiceTest, MelodyFromSmfAndGusPatchSoundsEachNote) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string patch_path = (dir / "engine_song_sine.pat").string();
  const std::string song_path = (dir / "engine_song.mid").string();
  GusSampleSpec s;
  s.values = sine_values(3200, 26, 12000);  // 260 Hz at 32000 Hz
  s.sample_rate = 32000;
  s.root_frequency = 260000;
  s.looping = true;
  s.loop_end = 3200;
  s.envelope = true;
  s.envelope_rates = {63, 63, 63, 40, 40, 40};
  GusPatchSpec patch;
  patch.samples.push_back(s);
  ASSERT_TRUE(write_gus_patch_file(patch_path, patch));
  Instrument* ins = load_patch_file(patch_path.c_str(), -1, -1, -1, 0, 0, 0, nullptr);
  std::remove(patch_path.c_str());
  ASSERT_NE(ins, nullptr);
  alloc_instrument_bank(false, 0).tone[0].instrument = ins;

  // 120 bpm, 480 ticks a beat: each note sounds a quarter second and the next
  // starts half a second after it (the second note-off only keeps time).
  const int notes[] = {60, 64, 67, 72};
  SmfBuilder smf(0, 480);
  SmfTrack& t = smf.track();
  t.tempo(0, 500000).program(0, 0, 0);
  for (int n : notes) t.note_on(0, 0, n, 100).note_off(240, 0, n).note_off(240, 0, 127);
  ASSERT_TRUE(write_bytes_file(song_path, smf.build()));
  const int result = play_song_file(song_path);
  std::remove(song_path.c_str());
  EXPECT_EQ(result, CTL_TUNE_END);

  const std::vector<int32_t> left = side(out.values, 0);
  ASSERT_GT(left.size(), 22050u * 2);
  for (int k = 0; k < 4; ++k) {
    // Each note's half second, past its onset and into its release.
    const size_t from = static_cast<size_t>(k) * 11025 + 2000;
    const std::vector<int32_t> piece(left.begin() + from, left.begin() + from + 6000);
    const double expected = 440.0 * std::pow(2.0, (notes[k] - 69) / 12.0);
    EXPECT_NEAR(measured_frequency(piece, 22050), expected, expected * 0.003) << notes[k];
    EXPECT_GT(peak(piece), 1 << 24);
  }
  const std::vector<int32_t> tail(left.end() - 11025, left.end());
  EXPECT_EQ(peak(tail), 0);
}

}  // namespace
}  // namespace ondalyre::test
