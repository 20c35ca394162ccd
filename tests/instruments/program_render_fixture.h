#pragma once
// Renders songs through the `ondalyre` program with a SoundFont bank written
// for the test, and the sine the rendering tests build their banks from.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instruments/sf2_generators.h"
#include "instruments/soundfont_fixture.h"
#include "support/audio_file_reader.h"
#include "support/sf2_writer.h"
#include "support/smf_builder.h"

namespace ondalyre::test {

// `frames` points of a 100-point sine, 441 Hz at 44100 Hz, keyed as 69 and
// looped over all of them.
inline Sf2SampleSpec sine_441(int frames, int correction = 0) {
  Sf2SampleSpec s;
  s.data = sine(frames, 100);
  s.loop_start = 0;
  s.loop_end = static_cast<uint32_t>(frames);
  s.root_key = 69;
  s.correction = static_cast<int8_t>(correction);
  return s;
}

// The sample behind one preset per zone: preset i plays zone i, looping.
inline Sf2Spec sine_bank(const std::vector<Sf2Zone>& zones,
                         const Sf2SampleSpec& sample = sine_441(10000)) {
  Sf2Spec spec;
  spec.samples.push_back(sample);
  for (size_t i = 0; i < zones.size(); ++i) {
    Sf2Zone zone = zones[i];
    zone.set(SF_SAMPLE_MODES, 1).sample(0);
    spec.instruments.push_back({"i" + std::to_string(i), {zone}});
    spec.presets.push_back({"p" + std::to_string(i),
                            static_cast<uint16_t>(i),
                            0,
                            {Sf2Zone().instrument(static_cast<int>(i))}});
  }
  return spec;
}

// Each test gets a folder of its own; skipped when the program is not built.
class ProgramRender : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::string(ONDALYRE_BINARY_DIR) + "/ondalyre";
    if (!std::filesystem::exists(program_)) GTEST_SKIP() << "the program is not built";
    dir_ = std::filesystem::temp_directory_path() /
           ("sf2render-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Renders `smf` with the bank to a WAVE file (-Ow and `options`); what the
  // file holds, nothing when the program wrote no audio file.
  AudioData render(const Sf2Spec& bank, SmfBuilder& smf, const std::string& options) {
    const std::string name = "r" + std::to_string(renders_++);
    const std::filesystem::path sf2 = dir_ / (name + ".sf2"), cfg = dir_ / (name + ".cfg");
    const std::filesystem::path mid = dir_ / (name + ".mid"), wav = dir_ / (name + ".wav");
    EXPECT_TRUE(write_sf2_file(sf2.string(), bank));
    std::ofstream(cfg.string()) << "soundfont " << sf2.string() << "\n";
    EXPECT_TRUE(smf.write(mid.string()));
    const std::string cmd = "'" + program_ + "' -c '" + cfg.string() + "' -Ow " + options +
                            " -o '" + wav.string() + "' '" + mid.string() +
                            "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto bytes = read_file_bytes(wav.string());
    EXPECT_TRUE(bytes.has_value()) << "no file written";
    if (!bytes) return {};
    const auto audio = parse_audio_file(*bytes);
    EXPECT_TRUE(audio.has_value()) << "not an audio file";
    return audio.value_or(AudioData{});
  }

  std::string program_;
  std::filesystem::path dir_;
  int renders_ = 0;
};

}  // namespace ondalyre::test
