#pragma once
// Shared set-up for the reader tests: a fresh synthesizer (built-in settings,
// no song records, instruments or event list); a recording interface; a
// 44100 Hz output mode; and helpers that read SMF bytes from memory into the
// working list (ticks) or through read_song (samples).

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "readers/event_list.h"
#include "readers/read_song.h"
#include "readers/smf_reader.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "streams/file_open.h"
#include "support/fresh_synth.h"
#include "support/null_ctl.h"
#include "support/smf_builder.h"

namespace ondalyre::test {

// An interface that keeps every message it is given.
class CaptureCtl : public NullCtl {
 public:
  CaptureCtl() : NullCtl("Capture interface", 'c') {}
  ~CaptureCtl() override {
    if (installed_) selected_ctl() = previous_;
  }
  void install() {
    if (!installed_) previous_ = selected_ctl();
    installed_ = true;
    selected_ctl() = this;
  }
  std::vector<std::string> messages_containing(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& m : messages) {
      if (m.find(part) != std::string::npos) out.push_back(m);
    }
    return out;
  }
  void clear_calls() { messages.clear(); }

  std::vector<std::string> messages;

 protected:
  void on_message(int, int, const char* text) override { messages.emplace_back(text); }

 private:
  bool installed_ = false;
  CtlInterface* previous_ = nullptr;
};

inline OpenedFilePtr memory_file(const Bytes& bytes) {
  auto file = std::make_unique<OpenedFile>();
  file->stream = open_memory_stream(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  return file;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    selected_play_mode()->rate = 44100;
    ctl.verbosity = LEVEL_DEBUG_DETAIL;
    ctl.install();
  }

  // Reads SMF bytes with read_smf (as read_song would after "MThd") and
  // returns the working list without its ME_NONE head; `result` gets read_smf's.
  std::vector<MidiEvent> read_ticks(const Bytes& smf, int* result = nullptr,
                                    const std::string& name = "test.mid") {
    current_song_info() = get_song_info(name, true);
    OpenedFilePtr file = memory_file(smf);
    char magic[4];
    EXPECT_EQ(file_read(magic, 1, 4, file.get()), 4);
    start_event_list();
    const int r = read_smf(*file);
    if (result != nullptr) *result = r;
    std::vector<MidiEvent> events;
    for_each_working_event([&](MidiEvent& e) { events.push_back(e); });
    events.erase(events.begin());
    return events;
  }

  std::vector<MidiEvent> read_samples(const Bytes& bytes, int32_t* total = nullptr,
                                      const std::string& name = "test.mid") {
    OpenedFilePtr file = memory_file(bytes);
    int32_t count = 0;
    int32_t samples = 0;
    std::vector<MidiEvent> events = read_song(*file, &count, &samples, name);
    EXPECT_EQ(count, static_cast<int32_t>(events.size()));
    if (total != nullptr) *total = samples;
    return events;
  }

  static std::vector<MidiEvent> of_type(const std::vector<MidiEvent>& events, int type) {
    std::vector<MidiEvent> out;
    for (const MidiEvent& e : events) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }

  size_t messages_with(const std::string& part) const {
    return ctl.messages_containing(part).size();
  }

  FreshSynth synth_;
  CaptureCtl ctl;
};

}  // namespace ondalyre::test
