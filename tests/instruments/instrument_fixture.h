#pragma once
// Shared fixture of the instrument tests: a fresh synthesizer (built-in
// settings, empty instrument tables), a recording interface, an output mode
// at 44100 Hz, and a scratch directory for patch files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "instruments/instrument_loader.h"
#include "instruments/tone_banks.h"
#include "support/fresh_synth.h"
#include "support/gus_patch_writer.h"
#include "support/script_ctl.h"

namespace ondalyre::test {

class InstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings().control_ratio = 44;
    ctl_.verbosity = 4;
    ctl_.install();
    mode_.install();
    dir_ = std::filesystem::temp_directory_path() /
           ("ondalyre-inst-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Writes the patch under the scratch directory; returns its full path.
  std::string write_patch(const std::string& file, const GusPatchSpec& spec) {
    std::string path = (dir_ / file).string();
    EXPECT_TRUE(write_gus_patch_file(path, spec));
    return path;
  }
  std::string write_raw(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::string path = (dir_ / file).string();
    EXPECT_TRUE(write_bytes_file(path, bytes));
    return path;
  }

  Instrument* load(const std::string& path, int amp = -1, int strip_loop = -1,
                   int strip_envelope = -1, int strip_tail = -1, int note = -1) {
    return load_patch_file(path.c_str(), -1, amp, note, strip_loop, strip_envelope, strip_tail,
                           nullptr);
  }

  bool has_message(const std::string& part) const {
    return !ctl_.messages_containing(part).empty();
  }
  // The first message containing `part` (kind and level in a and b).
  const CtlCall* find_message(const std::string& part) const {
    for (const CtlCall& call : ctl_.calls) {
      if (call.op == "message" && call.text.find(part) != std::string::npos) return &call;
    }
    return nullptr;
  }

  FreshSynth synth_;
  ScriptCtl ctl_;
  RecordingPlayMode mode_{44100};
  std::filesystem::path dir_;
};

}  // namespace ondalyre::test
