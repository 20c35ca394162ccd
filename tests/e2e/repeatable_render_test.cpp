// The same song renders to the same bytes in every run: nothing the engine
// decides may depend on where the allocator put things (address
// randomisation moves them from run to run).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/gus_patch_writer.h"
#include "support/sf2_writer.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

using RepeatableRenderTest = E2eTest;

// One preset of twelve layers over the whole keyboard, each a sample of its
// own of the same length: every note sounds twelve pairs of equal weight.
Sf2Spec many_layer_bank() {
  Sf2Spec spec;
  Sf2InstrumentSpec instrument{"layers", {}};
  for (int i = 0; i < 12; ++i) {
    Sf2SampleSpec s;
    s.name = "layer" + std::to_string(i);
    s.data = sine_wave(4000, 20 + i, 3000);
    spec.samples.push_back(std::move(s));
    instrument.zones.push_back(Sf2Zone().key_range(0, 127).sample(i));
  }
  spec.instruments.push_back(std::move(instrument));
  spec.presets.push_back({"layers", 0, 0, {Sf2Zone().instrument(0)}});
  return spec;
}

TEST_F(RepeatableRenderTest, ManyLayersWithASmallCacheRenderTheSameInEveryRun) {
  const std::string bank = (dir_ / "layers.sf2").string();
  ASSERT_TRUE(write_sf2_file(bank, many_layer_bank()));
  SmfBuilder smf(0, 96);
  SmfTrack& t = smf.track();
  t.program(0, 0, 0);
  for (int i = 0; i < 24; ++i) t.note_on(i == 0 ? 0 : 12, 0, 40 + i, 100).note_off(24, 0, 40 + i);
  t.end_of_track(0);
  const std::string song = (dir_ / "layers.mid").string();
  ASSERT_TRUE(smf.write(song));
  {
    std::ofstream cfg(dir_ / "layers.cfg");
    cfg << "soundfont " << bank << "\n";
  }

  std::vector<uint8_t> first;
  for (int run_number = 0; run_number < 6; ++run_number) {
    const std::string out = (dir_ / ("run" + std::to_string(run_number) + ".raw")).string();
    // A budget that holds only some of the pairs: which ones is the choice.
    const RunResult r =
        this->run({"-c", (dir_ / "layers.cfg").string(), "-S", "64k", "-Or", "-o", out, song});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto bytes = read_file_bytes(out);
    ASSERT_TRUE(bytes.has_value());
    if (run_number == 0)
      first = *bytes;
    else
      EXPECT_TRUE(*bytes == first) << "run " << run_number << " differs from the first";
  }
  EXPECT_GT(first.size(), 10000u);
}

}  // namespace
}  // namespace ondalyre::test
