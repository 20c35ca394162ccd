#pragma once
// Shared fixture of the SoundFont tests, each on a fresh synthesizer: writes
// a bank built with the SoundFont writer to a temporary file, registers and
// indexes it.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "core/settings.h"
#include "instruments/sf2_entry.h"
#include "instruments/soundfont.h"
#include "instruments/tone_banks.h"
#include "support/fresh_synth.h"
#include "support/sf2_banks.h"
#include "support/sf2_writer.h"

namespace ondalyre::test {

class SoundFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sf2test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string write(const Sf2Spec& spec, const std::string& name = "bank.sf2") {
    std::string path = (dir_ / name).string();
    EXPECT_TRUE(write_sf2_file(path, spec));
    return path;
  }
  // Writes, registers and indexes the bank; returns its entry.
  SoundFontEntry* index(const Sf2Spec& spec, int order = -1, int cutoff = -1, int reso = -1) {
    std::string path = write(spec);
    register_soundfont(path.c_str(), order, cutoff, reso, -1);
    init_soundfonts();
    return soundfont_entries().empty() ? nullptr : soundfont_entries().front().get();
  }

  FreshSynth synth_;
  std::filesystem::path dir_;
};

// A sine of `period` points, `count` points long.
inline std::vector<int16_t> sine(int count, double period, double amplitude = 12000) {
  std::vector<int16_t> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    v[static_cast<size_t>(i)] =
        static_cast<int16_t>(amplitude * std::sin(2 * 3.14159265358979 * i / period));
  return v;
}

// 1000 points of a sine of 100 points, looped over points 100..900.
inline Sf2SampleSpec looped_sine_sample() {
  Sf2SampleSpec s;
  s.data = sine(1000, 100);
  s.loop_start = 100;
  s.loop_end = 900;
  return s;
}

// The single-layer bank over that sine (one sample, one instrument using it
// with the given zone, one preset).
inline Sf2Spec single_layer_bank(Sf2Zone instrument_zone, int bank = 0, int preset = 0) {
  return single_layer_bank(std::move(instrument_zone), sine(1000, 100), bank, preset);
}

}  // namespace ondalyre::test
