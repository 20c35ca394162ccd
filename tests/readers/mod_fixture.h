#pragma once
// Set-up for the module tests: the reader fixture plus loading a built module
// straight into the working list (ticks) and a look at the special patches.

#include <string>
#include <vector>

#include "instruments/special_patch.h"
#include "reader_fixture.h"
#include "readers/mod_format.h"
#include "readers/mod_reader.h"
#include "support/mod_builder.h"

namespace ondalyre::test {

// Periods of the table: C-2 is note 60.
constexpr int kC2 = 428;
constexpr int kCs2 = 404;
constexpr int kD2 = 381;

class ModTest : public ReaderTest {
 protected:
  // Loads the bytes with load_module as read_song would for `name`; the
  // working list without its ME_NONE head.
  std::vector<MidiEvent> load_ticks(const Bytes& bytes, int* result = nullptr,
                                    const std::string& name = "test.mod") {
    current_song_info() = get_song_info(name, true);
    OpenedFilePtr file = memory_file(bytes);
    start_event_list();
    const int r = load_module(*file, mod_type_of(name));
    if (result != nullptr) *result = r;
    std::vector<MidiEvent> events;
    for_each_working_event([&](MidiEvent& e) { events.push_back(e); });
    events.erase(events.begin());
    return events;
  }
  std::vector<MidiEvent> load_ticks(const ModBuilder& mod, int* result = nullptr) {
    return load_ticks(mod.build(), result);
  }

  // Events of one type on one channel.
  static std::vector<MidiEvent> on_channel(const std::vector<MidiEvent>& events, int type,
                                           int channel) {
    std::vector<MidiEvent> out;
    for (const MidiEvent& e : events) {
      if (e.type == type && e.channel == channel) out.push_back(e);
    }
    return out;
  }

  static int wheel(const MidiEvent& e) { return e.b << 7 | e.a; }

  // A module with sample 1 (64 bytes of sine) on `channels` channels.
  static ModBuilder with_sample(int channels = 4) {
    ModBuilder mod(channels);
    mod.sample(1, mod_sine(64, 4)).name = "sine";
    return mod;
  }
};

}  // namespace ondalyre::test
